// Tests of textures shared with another Direct3D 11 device of the stand-in, through the C
// functions: shared texture memory and external images written here and read there, the keyed
// mutex around each access, and the imports that are refused.

#include "vorn/native/d3d11/shared_texture_memory_d3d11.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "vorn/common/dynamic_lib.h"
#include "vorn/native/d3d/d3d_interop.h"
#include "vorn/native/d3d/shared_handle_d3d.h"
#include "vorn/native/d3d11/device_d3d11.h"
#include "vorn/native/d3d11/test_device_d3d11.h"
#include "vorn/native/d3d11/texture_d3d11.h"
#include "vorn/native/error_data.h"
#include "vorn/native/vorn_native.h"

namespace vorn::native::d3d11 {
namespace {

using ::testing::HasSubstr;

constexpr UINT kShared =
    D3D11_RESOURCE_MISC_SHARED_NTHANDLE | D3D11_RESOURCE_MISC_SHARED_KEYEDMUTEX;
// Copy usages that a single-plane import reports whatever its bind flags are.
constexpr WGPUTextureUsageFlags kCopies = WGPUTextureUsage_CopySrc | WGPUTextureUsage_CopyDst;
// Sixteen bytes fill a 2x2 RGBA8 texture: 4 texels of 4 bytes. All differ, so a swapped row or
// channel shows up.
const std::vector<uint8_t> kSequence = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
// What a clear to (0, 0, 1, 1) leaves in RGBA8: 0, 0, 255, 255 for each of the 4 texels.
const std::vector<uint8_t> kBlue = {0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255, 255};

// The device under test has the sharing features; the "other" device is a plain stand-in
// Direct3D 11 device, as another component of the program would make it.
class D3D11SharedTextureTest : public D3D11DeviceTestBase {
  protected:
    // The defaults describe a texture that imports without error, so a test changes just the
    // fields it is about.
    struct Shape {
        UINT width = 2;
        UINT height = 2;
        UINT layers = 1;
        UINT mips = 1;
        DXGI_FORMAT format = DXGI_FORMAT_R8G8B8A8_UNORM;
        UINT bind = D3D11_BIND_RENDER_TARGET | D3D11_BIND_SHADER_RESOURCE;
        UINT misc = kShared;
    };

    // The fixture's features are appended to the sharing ones here, so extra_features_ has to be
    // filled before SetUp runs. The error callback is set before any import, since the refusal
    // tests count the errors that arrive.
    void SetUp() override {
        // The tests read the keyed-mutex calls and waits from the call log.
        runtime_->GetCallLog().SetEnabled(true);
        instance_ = testing_utils::CreateTestInstance(testing_utils::UnsafeInstanceDescriptor());
        WGPURequestAdapterOptions options = {};
        options.backendType = WGPUBackendType_D3D11;
        adapter_ = testing_utils::RequestAdapter(instance_, &options);
        ASSERT_NE(adapter_, nullptr);
        std::vector<WGPUFeatureName> features = {
            WGPUFeatureName_SharedTextureMemoryDXGISharedHandle,
            WGPUFeatureName_SharedTextureMemoryD3D11Texture2D,
            WGPUFeatureName_SharedFenceDXGISharedHandle};
        features.insert(features.end(), extra_features_.begin(), extra_features_.end());
        WGPUDeviceDescriptor descriptor = testing_utils::DeviceWithFeatures(features);
        device_ = wgpuAdapterCreateDevice(adapter_, &descriptor);
        ASSERT_NE(device_, nullptr);
        wgpuDeviceSetUncapturedErrorCallback(
            device_, &testing_utils::CallbackRecorder::OnUncaptured, &recorder_);
        queue_ = wgpuDeviceGetQueue(device_);

        ASSERT_TRUE(d3d11_.Open(platform::d3d_standin::kD3D11LibraryName));
        // The other device is created through the library's exported function, not through the
        // code under test, so the two share no device object and meet only through shared handles.
        auto create =
            reinterpret_cast<PFN_D3D11_CREATE_DEVICE>(d3d11_.GetProc("D3D11CreateDevice"));
        ASSERT_NE(create, nullptr);
        const D3D_FEATURE_LEVEL levels[] = {D3D_FEATURE_LEVEL_11_1};
        ASSERT_EQ(
            create(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, levels, 1, D3D11_SDK_VERSION,
                   other_.GetAddressOf(), nullptr, other_context_.GetAddressOf()),
            S_OK);
    }

    // Closes what Share and SharedFenceAt collected. A test that closes one of these handles
    // itself must also take it out of handles_, or it would be closed twice.
    void TearDown() override {
        for (HANDLE handle : handles_) {
            d3d::CloseSharedHandle(handle);
        }
        D3D11DeviceTestBase::TearDown();
    }

    ComPtr<ID3D11Texture2D> MakeTexture(ID3D11Device* device, const Shape& shape) {
        // The values go in the order of the D3D11 struct, where the mip count comes before the
        // array size, while Shape lists layers first. Both are UINT, so swapping them would
        // compile silently. The {1, 0} is one sample at quality 0.
        D3D11_TEXTURE2D_DESC desc = {
            shape.width,         shape.height, shape.mips, shape.layers, shape.format, {1, 0},
            D3D11_USAGE_DEFAULT, shape.bind,   0,          shape.misc};
        ComPtr<ID3D11Texture2D> texture;
        EXPECT_EQ(device->CreateTexture2D(&desc, nullptr, &texture), S_OK);
        return texture;
    }

    // A handle to a texture of the other device; the test closes it.
    HANDLE Share(ID3D11Texture2D* texture) {
        // CreateSharedHandle belongs to IDXGIResource1 and works on textures made with the
        // NT-handle flag, which kShared includes.
        ComPtr<IDXGIResource1> resource;
        EXPECT_EQ(texture->QueryInterface(IID_PPV_ARGS(&resource)), S_OK);
        HANDLE handle = nullptr;
        EXPECT_EQ(resource->CreateSharedHandle(nullptr, GENERIC_ALL, nullptr, &handle), S_OK);
        handles_.push_back(handle);
        return handle;
    }

    // The chained struct lives on the stack, which is enough as it is needed during the call
    // alone. A null handle is passed on unchanged, for the test of that refusal.
    WGPUSharedTextureMemory ImportHandle(HANDLE handle) {
        WGPUSharedTextureMemoryDXGISharedHandleDescriptor dxgi = {};
        dxgi.chain.sType = WGPUSType_SharedTextureMemoryDXGISharedHandleDescriptor;
        dxgi.handle = handle;
        WGPUSharedTextureMemoryDescriptor descriptor = {};
        descriptor.nextInChain = &dxgi.chain;
        return wgpuDeviceImportSharedTextureMemory(device_, &descriptor);
    }

    // Unlike the handle version, no sType is set here, because the struct's own default member
    // initialiser fills it in.
    WGPUSharedTextureMemory ImportTexture(ID3D11Texture2D* texture) {
        SharedTextureMemoryD3D11Texture2DDescriptor d3d11;
        d3d11.texture = texture;
        WGPUSharedTextureMemoryDescriptor descriptor = {};
        descriptor.nextInChain = &d3d11.chain;
        return wgpuDeviceImportSharedTextureMemory(device_, &descriptor);
    }

    // What the other device sees of its texture, row after row.
    std::vector<uint8_t> ReadOnOther(ID3D11Texture2D* texture, UINT row_bytes, UINT rows) {
        // A default-usage texture can't be mapped for reading, so its contents go through a
        // staging copy. Size, format, mips and layers stay equal, as CopyResource demands, while
        // the bind and sharing flags are cleared because a staging texture can't have them.
        D3D11_TEXTURE2D_DESC desc = {};
        texture->GetDesc(&desc);
        desc.Usage = D3D11_USAGE_STAGING;
        desc.BindFlags = 0;
        desc.CPUAccessFlags = D3D11_CPU_ACCESS_READ;
        desc.MiscFlags = 0;
        ComPtr<ID3D11Texture2D> staging;
        EXPECT_EQ(other_->CreateTexture2D(&desc, nullptr, &staging), S_OK);
        other_context_->CopyResource(staging.Get(), texture);
        D3D11_MAPPED_SUBRESOURCE mapped = {};
        EXPECT_EQ(other_context_->Map(staging.Get(), 0, D3D11_MAP_READ, 0, &mapped), S_OK);
        std::vector<uint8_t> bytes;
        for (UINT row = 0; row < rows; ++row) {
            // RowPitch may be larger than the row's own bytes, so each row is located by the pitch
            // and only row_bytes are kept. With 8 bytes and 2 rows the result is 16 bytes, the
            // length of kSequence.
            const auto* start = static_cast<const uint8_t*>(mapped.pData) + row * mapped.RowPitch;
            bytes.insert(bytes.end(), start, start + row_bytes);
        }
        other_context_->Unmap(staging.Get(), 0);
        return bytes;
    }

    // The keyed-mutex calls and context waits of the call log since the last take, each with
    // its last argument (the key or the fence value) and without the object's name.
    std::vector<std::string> SharingCalls() {
        std::vector<std::string> calls;
        for (const std::string& call : runtime_->GetCallLog().Take()) {
            // Comparing the position with 0 accepts the name only at the start of the entry, so a
            // call that merely mentions a mutex among its arguments is left out.
            if (call.find("IDXGIKeyedMutex::") == 0 ||
                call.find("ID3D11DeviceContext4::Wait") == 0) {
                // Joins the text up to and including the bracket with the text after the last
                // space. "IDXGIKeyedMutex::AcquireSync(" and "0)" give
                // "IDXGIKeyedMutex::AcquireSync(0)", which no longer depends on how the object was
                // named.
                calls.push_back(call.substr(0, call.find('(') + 1) +
                                call.substr(call.rfind(' ') + 1));
            }
        }
        return calls;
    }

    // A fence of the other device at `value`, kept by the test, and a handle to it that the test
    // closes.
    HANDLE SharedFenceAt(uint64_t value) {
        // The fence starts at the given value, so a wait for that same value is already met and
        // the tests never block. CreateFence needs the ID3D11Device5 interface, hence the query.
        ComPtr<ID3D11Device5> other5;
        EXPECT_EQ(other_.As(&other5), S_OK);
        ComPtr<ID3D11Fence> fence;
        EXPECT_EQ(other5->CreateFence(value, D3D11_FENCE_FLAG_SHARED, IID_PPV_ARGS(&fence)), S_OK);
        HANDLE handle = nullptr;
        EXPECT_EQ(fence->CreateSharedHandle(nullptr, GENERIC_ALL, nullptr, &handle), S_OK);
        handles_.push_back(handle);
        fences_.push_back(fence);
        return handle;
    }

    // Features the device requires besides the sharing ones, set by a fixture's constructor.
    std::vector<WGPUFeatureName> extra_features_;
    // Declared before the COM pointers obtained through it. Members are destroyed in reverse
    // order, so those references are dropped before the library object goes.
    DynamicLib d3d11_;
    ComPtr<ID3D11Device> other_;
    ComPtr<ID3D11DeviceContext> other_context_;
    std::vector<HANDLE> handles_;
    // A shared handle names its fence only while the fence lives.
    std::vector<ComPtr<ID3D11Fence>> fences_;
};

// Covers the whole round trip for two kinds of write, an upload and a render-pass clear, which
// reach the texture by different paths but must both be finished and visible to the other device
// once the access has ended.
TEST_F(D3D11SharedTextureTest, SharedMemoryWrittenHereIsReadOnTheOtherDevice) {
    struct Case {
        const char* name;
        std::function<void(WGPUTexture)> write;
        std::vector<uint8_t> expected;
    };
    const Case cases[] = {
        {"queue write",
         [this](WGPUTexture texture) {
             WriteTexels(texture, {0, 0, 0}, {2, 2, 1}, kSequence);
         },
         kSequence},
        {"render-pass clear",
         [this](WGPUTexture texture) {
             ClearColorAttachment(texture, {0.0, 0.0, 1.0, 1.0});
         },
         kBlue},
    };
    for (const Case& test : cases) {
        // A new texture for each case, so bytes left by the previous case can't make this one
        // pass.
        ComPtr<ID3D11Texture2D> texture = MakeTexture(other_.Get(), Shape{});
        WGPUSharedTextureMemory memory = ImportHandle(Share(texture.Get()));
        ASSERT_NE(memory, nullptr) << test.name;
        WGPUSharedTextureMemoryProperties properties = {};
        wgpuSharedTextureMemoryGetProperties(memory, &properties);
        EXPECT_EQ(properties.format, WGPUTextureFormat_RGBA8Unorm) << test.name;
        EXPECT_EQ(properties.size.width, 2u) << test.name;
        EXPECT_EQ(properties.size.depthOrArrayLayers, 1u) << test.name;
        // Derived from the default bind flags: shader resource gives TextureBinding and render
        // target gives RenderAttachment. Storage is missing as the texture has no unordered-access
        // flag.
        EXPECT_EQ(properties.usage,
                  kCopies | WGPUTextureUsage_TextureBinding | WGPUTextureUsage_RenderAttachment)
            << test.name;

        WGPUTexture shared = wgpuSharedTextureMemoryCreateTexture(memory, nullptr);
        // Drops whatever the import and the texture creation logged, so the comparison below sees
        // the calls of this one access.
        runtime_->GetCallLog().Clear();
        WGPUSharedTextureMemoryBeginAccessDescriptor begin = {};
        ASSERT_TRUE(wgpuSharedTextureMemoryBeginAccess(memory, shared, &begin)) << test.name;
        test.write(shared);
        WGPUSharedTextureMemoryEndAccessState state = {};
        ASSERT_TRUE(wgpuSharedTextureMemoryEndAccess(memory, shared, &state)) << test.name;
        // The list must match exactly: one acquire and one release, both with key 0, and no
        // context wait, because the begin descriptor names no fence.
        EXPECT_EQ(SharingCalls(), (std::vector<std::string>{"IDXGIKeyedMutex::AcquireSync(0)",
                                                            "IDXGIKeyedMutex::ReleaseSync(0)"}))
            << test.name;
        EXPECT_TRUE(TakeErrors().empty()) << test.name;

        // The fence handed back is already past its value: the write was signalled.
        ASSERT_EQ(state.fenceCount, 1u) << test.name;
        EXPECT_GT(state.signaledValues[0], 0u) << test.name;
        // The fence is opened on the other device through its exported handle, which shows that
        // the value can be observed from outside and not just by the device that signalled it.
        WGPUSharedFenceDXGISharedHandleExportInfo handle_info = {};
        handle_info.chain.sType = WGPUSType_SharedFenceDXGISharedHandleExportInfo;
        WGPUSharedFenceExportInfo info = {};
        info.nextInChain = &handle_info.chain;
        wgpuSharedFenceExportInfo(state.fences[0], &info);
        ComPtr<ID3D11Device5> other5;
        ASSERT_EQ(other_.As(&other5), S_OK);
        ComPtr<ID3D11Fence> fence;
        ASSERT_EQ(other5->OpenSharedFence(handle_info.handle, IID_PPV_ARGS(&fence)), S_OK);
        EXPECT_GE(fence->GetCompletedValue(), state.signaledValues[0]) << test.name;
        // Frees the fences and values in the state, so it comes after their last use. The fence
        // opened above holds its own reference.
        wgpuSharedTextureMemoryEndAccessStateFreeMembers(state);

        // The other side takes the mutex back and reads what was written.
        ComPtr<IDXGIKeyedMutex> mutex;
        ASSERT_EQ(texture.As(&mutex), S_OK);
        // The timeout is 0, so this succeeds at once or not at all, which proves that the end of
        // access gave the mutex up with key 0.
        EXPECT_EQ(mutex->AcquireSync(0, 0), S_OK) << test.name;
        // A row is 2 texels of 4 bytes, so 8 bytes, and there are 2 rows.
        EXPECT_EQ(ReadOnOther(texture.Get(), 8, 2), test.expected) << test.name;
        mutex->ReleaseSync(0);
        wgpuTextureRelease(shared);
        wgpuSharedTextureMemoryRelease(memory);
    }
}

// While the other side holds the keyed mutex, a begin of access fails rather than go ahead
// without it.
TEST_F(D3D11SharedTextureTest, ABeginOfAccessWithoutTheMutexFails) {
    ComPtr<ID3D11Texture2D> texture = MakeTexture(other_.Get(), Shape{});
    WGPUSharedTextureMemory memory = ImportHandle(Share(texture.Get()));
    ASSERT_NE(memory, nullptr);
    WGPUTexture shared = wgpuSharedTextureMemoryCreateTexture(memory, nullptr);
    ComPtr<IDXGIKeyedMutex> mutex;
    ASSERT_EQ(texture.As(&mutex), S_OK);
    // Takes the same key, 0, that a begin of access asks for. The import and the texture creation
    // were done earlier, so it is the begin alone that meets the held mutex.
    ASSERT_EQ(mutex->AcquireSync(0, 0), S_OK);
    WGPUSharedTextureMemoryBeginAccessDescriptor begin = {};
    EXPECT_FALSE(wgpuSharedTextureMemoryBeginAccess(memory, shared, &begin));
    // The mutex is given back before the shared objects are released, so nothing is held when they
    // go away.
    mutex->ReleaseSync(0);
    wgpuTextureRelease(shared);
    wgpuSharedTextureMemoryRelease(memory);
}

// Shows when a fence passed to a begin of access is waited on: not during the begin, but at the
// first use of the texture, and a single time.
TEST_F(D3D11SharedTextureTest, AFenceOfTheBeginOfAccessIsWaitedOnBeforeTheWrite) {
    ComPtr<ID3D11Texture2D> texture = MakeTexture(other_.Get(), Shape{});
    WGPUSharedTextureMemory memory = ImportHandle(Share(texture.Get()));
    WGPUTexture shared = wgpuSharedTextureMemoryCreateTexture(memory, nullptr);
    WGPUSharedFenceDXGISharedHandleDescriptor fence_dxgi = {};
    fence_dxgi.chain.sType = WGPUSType_SharedFenceDXGISharedHandleDescriptor;
    // The fence already stands at 7 and the access waits for 7, so the wait is recorded in the log
    // without holding anything up.
    fence_dxgi.handle = SharedFenceAt(7);
    WGPUSharedFenceDescriptor fence_descriptor = {};
    fence_descriptor.nextInChain = &fence_dxgi.chain;
    WGPUSharedFence shared_fence = wgpuDeviceImportSharedFence(device_, &fence_descriptor);
    // The import keeps its own duplicate.
    d3d::CloseSharedHandle(fence_dxgi.handle);
    // The handle was closed just above, so it must leave the list that TearDown closes.
    // SharedFenceAt pushed it last, which is why pop_back removes the right one.
    handles_.pop_back();
    ASSERT_NE(shared_fence, nullptr);

    WGPUSharedTextureMemoryBeginAccessDescriptor begin = {};
    uint64_t value = 7;
    begin.fenceCount = 1;
    begin.fences = &shared_fence;
    begin.signaledValues = &value;
    ASSERT_TRUE(wgpuSharedTextureMemoryBeginAccess(memory, shared, &begin));
    // Cleared after the begin, so its mutex acquire isn't in the list. A wait made during the
    // begin would be lost here too and fail the expectation, which is how the test pins the wait
    // to the first write.
    runtime_->GetCallLog().Clear();
    WriteTexels(shared, {0, 0, 0}, {2, 2, 1}, kSequence);
    WriteTexels(shared, {0, 0, 0}, {2, 2, 1}, kSequence);
    // Waited once, on the value the access named; the second write finds nothing pending.
    EXPECT_EQ(SharingCalls(), std::vector<std::string>{"ID3D11DeviceContext4::Wait(7)"});
    WGPUSharedTextureMemoryEndAccessState state = {};
    ASSERT_TRUE(wgpuSharedTextureMemoryEndAccess(memory, shared, &state));
    wgpuSharedTextureMemoryEndAccessStateFreeMembers(state);
    EXPECT_TRUE(TakeErrors().empty());
    EXPECT_EQ(ReadOnOther(texture.Get(), 8, 2), kSequence);
    wgpuSharedFenceRelease(shared_fence);
    wgpuTextureRelease(shared);
    wgpuSharedTextureMemoryRelease(memory);
}

// Goes through the refusals one rule at a time, then accepts one texture of the device's own and
// checks the rules for textures created from that memory.
TEST_F(D3D11SharedTextureTest, ImportsOfTexturesItCannotUseAreRefused) {
    struct Case {
        const char* name;
        Shape shape;
        const char* message;
    };
    // Each shape breaks a single rule, since the checks stop at the first that fails and a second
    // fault would never be reported. The oversized ones are 8193 by 1 and 1 by 8193, one past the
    // limit of 8192 in one direction only.
    Shape layers;
    layers.layers = 2;
    Shape mips;
    mips.mips = 2;
    Shape wide;
    wide.width = 8193;
    wide.height = 1;
    Shape tall;
    tall.width = 1;
    tall.height = 8193;
    Shape float3;
    // A three-channel format has no WebGPU counterpart, so the import fails at the format
    // conversion, after the layer, mip and size checks have passed.
    float3.format = DXGI_FORMAT_R32G32B32_FLOAT;
    float3.bind = D3D11_BIND_SHADER_RESOURCE;
    const Case cases[] = {
        {"two layers", layers, "Resource ArraySize (2) was not 1"},
        {"two mips", mips, "Resource MipLevels (2) was not 1"},
        {"too wide", wide, "Resource Width (8193) exceeds maxTextureDimension2D (8192)."},
        {"too tall", tall, "Resource Height (8193) exceeds maxTextureDimension2D (8192)."},
        {"no WebGPU format", float3, "Unsupported DXGI format"},
    };
    for (const Case& test : cases) {
        ComPtr<ID3D11Texture2D> texture = MakeTexture(other_.Get(), test.shape);
        WGPUSharedTextureMemory memory = ImportHandle(Share(texture.Get()));
        std::vector<std::string> errors = TakeErrors();
        // Exactly one error per import: none would mean the texture was accepted, and two that the
        // failure was reported twice.
        ASSERT_EQ(errors.size(), 1u) << test.name;
        EXPECT_THAT(errors[0], HasSubstr(test.message)) << test.name;
        // The import returns an object even when it is refused, and the test releases it like a
        // valid one.
        wgpuSharedTextureMemoryRelease(memory);
    }

    // A descriptor names one kind of import, never two.
    ComPtr<ID3D11Texture2D> both_texture = MakeTexture(other_.Get(), Shape{});
    SharedTextureMemoryD3D11Texture2DDescriptor both_d3d11;
    both_d3d11.texture = both_texture.Get();
    WGPUSharedTextureMemoryDXGISharedHandleDescriptor both_dxgi = {};
    both_dxgi.chain.sType = WGPUSType_SharedTextureMemoryDXGISharedHandleDescriptor;
    // Links the two import structs into one chain. Each is valid by itself, with a live texture
    // and a real handle, so the combination is what gets refused.
    both_dxgi.chain.next = &both_d3d11.chain;
    both_dxgi.handle = Share(both_texture.Get());
    WGPUSharedTextureMemoryDescriptor both_descriptor = {};
    both_descriptor.nextInChain = &both_dxgi.chain;
    WGPUSharedTextureMemory both = wgpuDeviceImportSharedTextureMemory(device_, &both_descriptor);
    EXPECT_THAT(TakeErrors(), testing::ElementsAre(
                                  HasSubstr("Expected chain root to match one of the following")));
    wgpuSharedTextureMemoryRelease(both);

    // The null check comes before the handle is opened, so the message is about the missing handle
    // and not about a failed Direct3D call.
    WGPUSharedTextureMemory missing = ImportHandle(nullptr);
    EXPECT_THAT(TakeErrors(), testing::ElementsAre(HasSubstr("shared HANDLE is missing.")));
    wgpuSharedTextureMemoryRelease(missing);

    // A texture object is imported only from the device's own Direct3D 11 device.
    ComPtr<ID3D11Texture2D> foreign = MakeTexture(other_.Get(), Shape{});
    // This texture has the same shape as those that import well by handle. It is refused because
    // its owner is the other device, which the pointer comparison in Create detects.
    WGPUSharedTextureMemory refused = ImportTexture(foreign.Get());
    EXPECT_THAT(
        TakeErrors(),
        testing::ElementsAre(HasSubstr("The D3D11 device of the texture and the D3D11 device of")));
    wgpuSharedTextureMemoryRelease(refused);
    Shape unshared;
    // A texture of the same device crosses no device border, so it needs no sharing flags. Its
    // only bind flag is shader resource, so the usage expected below has no RenderAttachment.
    unshared.misc = 0;
    unshared.bind = D3D11_BIND_SHADER_RESOURCE;
    ComPtr<ID3D11Texture2D> own = MakeTexture(GetDevice()->GetD3D11Device(), unshared);
    WGPUSharedTextureMemory accepted = ImportTexture(own.Get());
    EXPECT_TRUE(TakeErrors().empty());
    WGPUSharedTextureMemoryProperties properties = {};
    wgpuSharedTextureMemoryGetProperties(accepted, &properties);
    EXPECT_EQ(properties.usage, kCopies | WGPUTextureUsage_TextureBinding);

    // Textures of the memory keep to its size, format and usage.
    WGPUTextureDescriptor descriptor = {};
    // Agrees with the accepted memory in every respect that is checked. Each case below copies it
    // and alters one field, so the message can be traced to that field.
    descriptor.usage = WGPUTextureUsage_TextureBinding;
    descriptor.dimension = WGPUTextureDimension_2D;
    descriptor.size = {2, 2, 1};
    descriptor.format = WGPUTextureFormat_RGBA8Unorm;
    descriptor.mipLevelCount = 1;
    descriptor.sampleCount = 1;
    struct TextureCase {
        const char* name;
        WGPUTextureDescriptor descriptor;
        const char* message;
    };
    TextureCase size_case = {"size", descriptor, "doesn't match descriptor size"};
    size_case.descriptor.size.width = 4;
    TextureCase format_case = {"format", descriptor, "doesn't match descriptor format"};
    format_case.descriptor.format = WGPUTextureFormat_BGRA8Unorm;
    TextureCase usage_case = {"usage", descriptor,
                              "is not a subset of the shared texture memory usage"};
    // The memory offers CopySrc, CopyDst and TextureBinding. RenderAttachment isn't among them, so
    // the request is no subset.
    usage_case.descriptor.usage = WGPUTextureUsage_RenderAttachment;
    for (const TextureCase& test : {size_case, format_case, usage_case}) {
        WGPUTexture texture = wgpuSharedTextureMemoryCreateTexture(accepted, &test.descriptor);
        std::vector<std::string> errors = TakeErrors();
        ASSERT_EQ(errors.size(), 1u) << test.name;
        EXPECT_THAT(errors[0], HasSubstr(test.message)) << test.name;
        wgpuTextureRelease(texture);
    }
    wgpuSharedTextureMemoryRelease(accepted);
}

// Exercises external images, the second way to share a texture: a write with a fence to wait on,
// the mismatches that Create refuses, and an image made from a texture object instead of a handle.
TEST_F(D3D11SharedTextureTest, ExternalImagesAreWrittenHereAndReadThere) {
    ComPtr<ID3D11Texture2D> texture = MakeTexture(other_.Get(), Shape{});
    WGPUTextureDescriptor descriptor = {};
    descriptor.usage = kCopies;
    descriptor.dimension = WGPUTextureDimension_2D;
    descriptor.size = {2, 2, 1};
    descriptor.format = WGPUTextureFormat_RGBA8Unorm;
    descriptor.mipLevelCount = 1;
    descriptor.sampleCount = 1;
    d3d::SharedHandleImageDescriptor image_descriptor;
    image_descriptor.sharedHandle = Share(texture.Get());
    image_descriptor.cTextureDescriptor = &descriptor;
    std::unique_ptr<d3d::ExternalImageDXGI> image =
        d3d::ExternalImageDXGI::Create(device_, &image_descriptor);
    ASSERT_NE(image, nullptr);

    runtime_->GetCallLog().Clear();
    d3d::ExternalImageBeginAccessDesc begin;
    begin.usage = WGPUTextureUsage_CopyDst;
    // The pair is a fence handle and the value to wait for. The fence is created at 3, so waiting
    // for 3 is met straight away.
    begin.waitFences.push_back({SharedFenceAt(3), 3});
    WGPUTexture borrowed = image->BeginAccess(&begin);
    ASSERT_NE(borrowed, nullptr);
    WriteTexels(borrowed, {0, 0, 0}, {2, 2, 1}, kSequence);
    d3d::ExternalImageFenceDesc signal;
    image->EndAccess(borrowed, &signal);
    // The producer's fence is waited on before the image is taken.
    EXPECT_EQ(SharingCalls(), (std::vector<std::string>{"ID3D11DeviceContext4::Wait(3)",
                                                        "IDXGIKeyedMutex::AcquireSync(0)",
                                                        "IDXGIKeyedMutex::ReleaseSync(0)"}));
    // The fence handed back is the device's own, with its own handle, so the test doesn't add it
    // to the handles it closes.
    EXPECT_EQ(signal.fenceHandle, GetDevice()->GetFenceHandle());
    EXPECT_GT(signal.fenceValue, 0u);
    // The value is already reached when EndAccess returns, so the write was submitted and
    // signalled and the read on the other device needs no further wait.
    EXPECT_GE(GetDevice()->GetFence()->GetCompletedValue(), signal.fenceValue);
    EXPECT_TRUE(TakeErrors().empty());
    EXPECT_EQ(ReadOnOther(texture.Get(), 8, 2), kSequence);
    wgpuTextureRelease(borrowed);

    // An image whose texture does not match the descriptor is not made.
    struct Case {
        const char* name;
        WGPUTextureDescriptor descriptor;
        const char* message;
    };
    Case size_case = {"size", descriptor,
                      "D3D11 texture size (Width: 2, Height: 2, DepthOrArraySize: 1) doesn't "
                      "match Vorn descriptor size (width: 4, height: 2, depthOrArrayLayers: 1)."};
    // The texture is 2 wide and the descriptor now says 4, and the expected message quotes both
    // sizes.
    size_case.descriptor.size.width = 4;
    Case format_case = {"format", descriptor,
                        "D3D11 texture format (1c) is not compatible with Vorn descriptor format"};
    // The 1c in the message is hexadecimal for 28, the number of DXGI_FORMAT_R8G8B8A8_UNORM, the
    // format the texture was made with.
    format_case.descriptor.format = WGPUTextureFormat_BGRA8Unorm;
    Case layers_case = {"layers", descriptor, "Array layer count (2) is not 1."};
    layers_case.descriptor.size.depthOrArrayLayers = 2;
    for (const Case& test : {size_case, format_case, layers_case}) {
        d3d::SharedHandleImageDescriptor wrong;
        // The handle already used for the first image is used again: opening it doesn't use it up,
        // and TearDown still closes it once.
        wrong.sharedHandle = image_descriptor.sharedHandle;
        wrong.cTextureDescriptor = &test.descriptor;
        // Failure shows in two ways, a null pointer from Create and one error on the device. The
        // test asks for both.
        EXPECT_EQ(d3d::ExternalImageDXGI::Create(device_, &wrong), nullptr) << test.name;
        std::vector<std::string> errors = TakeErrors();
        ASSERT_EQ(errors.size(), 1u) << test.name;
        EXPECT_THAT(errors[0], HasSubstr(test.message)) << test.name;
    }

    // A texture object of another Direct3D 11 device is refused.
    d3d::TextureImageDescriptor foreign;
    // Compare with the shared handle above: the very same texture is accepted by handle, yet
    // refused as an object, because the object belongs to the other device.
    foreign.texture = texture.Get();
    foreign.cTextureDescriptor = &descriptor;
    EXPECT_EQ(d3d::ExternalImageDXGI::Create(device_, &foreign), nullptr);
    EXPECT_THAT(TakeErrors(), testing::ElementsAre(HasSubstr("must be same.")));

    // One of the device's own is taken, and its contents count as initialised only when the
    // access says so.
    Shape unshared;
    unshared.misc = 0;
    ComPtr<ID3D11Texture2D> own = MakeTexture(GetDevice()->GetD3D11Device(), unshared);
    d3d::TextureImageDescriptor own_descriptor;
    own_descriptor.texture = own.Get();
    own_descriptor.cTextureDescriptor = &descriptor;
    std::unique_ptr<d3d::ExternalImageDXGI> own_image =
        d3d::ExternalImageDXGI::Create(device_, &own_descriptor);
    ASSERT_NE(own_image, nullptr);
    // Both values are tried on one image, so the state must follow the flag of each access rather
    // than stay as the image's first access left it.
    for (bool initialized : {false, true}) {
        d3d::ExternalImageBeginAccessDesc access;
        access.usage = WGPUTextureUsage_CopySrc;
        access.isInitialized = initialized;
        // This texture hides the outer one of the same name inside the loop. It is a WebGPU
        // texture, the outer one a Direct3D texture.
        WGPUTexture texture = own_image->BeginAccess(&access);
        ASSERT_NE(texture, nullptr);
        EXPECT_EQ(IsTextureRangeInitialized(texture, 0, 1, 0, 1, WGPUTextureAspect_All),
                  initialized);
        d3d::ExternalImageFenceDesc ended;
        own_image->EndAccess(texture, &ended);
        wgpuTextureRelease(texture);
    }
    EXPECT_TRUE(TakeErrors().empty());
}

// A begin of access holds the image's keyed mutex only when AcquireSync answers S_OK: a wait
// that timed out (the other side holds it) or was abandoned is no failure code, yet nothing is
// held, so the access fails and no end of access releases a mutex it never took.
TEST_F(D3D11SharedTextureTest, AnExternalImageAccessGoesAheadOnlyWithTheKeyedMutex) {
    ComPtr<ID3D11Texture2D> texture = MakeTexture(other_.Get(), Shape{});
    // The other side's view of the mutex, used to block an access and later to check that it was
    // handed back.
    ComPtr<IDXGIKeyedMutex> theirs;
    ASSERT_EQ(texture.As(&theirs), S_OK);
    WGPUTextureDescriptor descriptor = {};
    descriptor.usage = kCopies;
    descriptor.dimension = WGPUTextureDimension_2D;
    descriptor.size = {2, 2, 1};
    descriptor.format = WGPUTextureFormat_RGBA8Unorm;
    descriptor.mipLevelCount = 1;
    descriptor.sampleCount = 1;
    d3d::SharedHandleImageDescriptor image_descriptor;
    image_descriptor.sharedHandle = Share(texture.Get());
    image_descriptor.cTextureDescriptor = &descriptor;
    std::unique_ptr<d3d::ExternalImageDXGI> image =
        d3d::ExternalImageDXGI::Create(device_, &image_descriptor);
    ASSERT_NE(image, nullptr);

    struct Case {
        const char* name;
        bool other_holds_it;
        int32_t answer;
    };
    // In the first case the other side really holds the mutex, and the setting stays at 0, its
    // neutral value. The other two force the answer. 0x00000080 has no sign bit, so a plain test
    // for failure would let it through, while 0x80004005 has it and counts as a failure.
    const Case cases[] = {
        {"timed out: the other side holds it", true, 0},
        {"abandoned", false, 0x00000080},
        {"failed", false, static_cast<int32_t>(0x80004005)},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        if (test.other_holds_it) {
            ASSERT_EQ(theirs->AcquireSync(0, 0), S_OK);
        }
        runtime_->UpdateSettings([&](platform::d3d_standin::Settings* settings) {
            settings->acquire_sync_result = test.answer;
        });
        runtime_->GetCallLog().Clear();
        d3d::ExternalImageBeginAccessDesc begin;
        begin.usage = WGPUTextureUsage_CopyDst;
        // The refusal is reported in the log on stderr and not as a device error, so stderr is
        // captured around this one call. The check for no errors at the end of the loop covers the
        // refused access as well.
        testing::internal::CaptureStderr();
        WGPUTexture refused = image->BeginAccess(&begin);
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_EQ(refused, nullptr);
        EXPECT_THAT(log, HasSubstr("Failed to acquire keyed mutex for external image"));
        // One attempt and nothing after it: a ReleaseSync here would mean that a mutex never
        // obtained was being released.
        EXPECT_EQ(SharingCalls(), std::vector<std::string>{"IDXGIKeyedMutex::AcquireSync(0)"});
        // Runs only if the access was wrongly granted. It ends that access, so the cases that
        // follow still start from a free mutex.
        if (refused != nullptr) {
            d3d::ExternalImageFenceDesc signal;
            image->EndAccess(refused, &signal);
            wgpuTextureRelease(refused);
        }

        // Once the mutex is free, an access takes it and its end hands it back with key 0.
        runtime_->UpdateSettings(
            [](platform::d3d_standin::Settings* settings) { settings->acquire_sync_result = 0; });
        // Frees the mutex taken at the top of this case. In the other cases nobody holds it, and
        // releasing it would fail.
        if (test.other_holds_it) {
            ASSERT_EQ(theirs->ReleaseSync(0), S_OK);
        }
        runtime_->GetCallLog().Clear();
        // The same image and begin descriptor serve again, which shows that a refused access
        // leaves the image usable.
        WGPUTexture borrowed = image->BeginAccess(&begin);
        ASSERT_NE(borrowed, nullptr);
        WriteTexels(borrowed, {0, 0, 0}, {2, 2, 1}, kSequence);
        d3d::ExternalImageFenceDesc signal;
        image->EndAccess(borrowed, &signal);
        wgpuTextureRelease(borrowed);
        EXPECT_EQ(SharingCalls(), (std::vector<std::string>{"IDXGIKeyedMutex::AcquireSync(0)",
                                                            "IDXGIKeyedMutex::ReleaseSync(0)"}));
        // With a timeout of 0 and key 0 this succeeds only if the image's end of access really let
        // go.
        EXPECT_EQ(theirs->AcquireSync(0, 0), S_OK);
        EXPECT_EQ(ReadOnOther(texture.Get(), 8, 2), kSequence);
        // Hands the mutex back so the next case begins with it free.
        ASSERT_EQ(theirs->ReleaseSync(0), S_OK);
        EXPECT_TRUE(TakeErrors().empty());
    }
}

// At shared-resource tier 2 a video texture of the other device imports as a multi-planar
// texture, sampled through a view of each plane in the plane's format and copied out one plane
// at a time.
class D3D11MultiPlanarTest : public D3D11SharedTextureTest {
  protected:
    // The constructor runs before SetUp, which adds these features to the device request.
    D3D11MultiPlanarTest() {
        extra_features_ = {WGPUFeatureName_VornMultiPlanarFormats,
                           WGPUFeatureName_MultiPlanarFormatP010,
                           WGPUFeatureName_Norm16TextureFormats};
    }
};

// Fills both planes of a video texture on the other device with known bytes, then checks on this
// device that a view is created per plane and that each plane copies out unchanged.
TEST_F(D3D11MultiPlanarTest, PlanesAreSampledAndCopiedOnTheirOwn) {
    // The size is in the plane's own texels and row_bytes is its width times the bytes per texel.
    // For NV12 that is 8 x 1 and 4 x 2, both 8. For P010 it is 8 x 2 and 4 x 4, both 16.
    struct Plane {
        WGPUTextureAspect aspect;
        WGPUTextureFormat format;
        WGPUExtent3D size;
        uint32_t row_bytes;
    };
    struct Case {
        const char* name;
        DXGI_FORMAT dxgi;
        WGPUTextureFormat format;
        Plane planes[2];
    };
    const Case cases[] = {
        {"NV12",
         DXGI_FORMAT_NV12,
         WGPUTextureFormat_R8BG8Biplanar420Unorm,
         {{WGPUTextureAspect_Plane0Only, WGPUTextureFormat_R8Unorm, {8, 4, 1}, 8},
          {WGPUTextureAspect_Plane1Only, WGPUTextureFormat_RG8Unorm, {4, 2, 1}, 8}}},
        {"P010",
         DXGI_FORMAT_P010,
         WGPUTextureFormat_R10X6BG10X6Biplanar420Unorm,
         {{WGPUTextureAspect_Plane0Only, WGPUTextureFormat_R16Unorm, {8, 4, 1}, 16},
          {WGPUTextureAspect_Plane1Only, WGPUTextureFormat_RG16Unorm, {4, 2, 1}, 16}}},
    };
    // Loads from both textures, so the dispatch needs a resource view of each plane. The checks
    // further down are about which views are created.
    WGPUShaderModule module = CreateShaderModule(device_, R"(
@group(0) @binding(0) var luma : texture_2d<f32>;
@group(0) @binding(1) var chroma : texture_2d<f32>;
@group(0) @binding(2) var<storage, read_write> result : array<f32, 2>;
@compute @workgroup_size(1) fn main() {
  result[0] = textureLoad(luma, vec2i(1, 1), 0).r;
  result[1] = textureLoad(chroma, vec2i(1, 1), 0).g;
}
)");
    WGPUComputePipelineDescriptor pipeline_descriptor = {};
    pipeline_descriptor.compute.module = module;
    pipeline_descriptor.compute.entryPoint = "main";
    WGPUComputePipeline pipeline = wgpuDeviceCreateComputePipeline(device_, &pipeline_descriptor);
    ASSERT_NE(pipeline, nullptr);
    // The pipeline was given no layout, so the bind group must use the one derived from the
    // shader.
    WGPUBindGroupLayout layout = wgpuComputePipelineGetBindGroupLayout(pipeline, 0);
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        Shape shape;
        // With both chroma directions halved, 8 by 4 gives a second plane of 4 by 2, as the case
        // table says.
        shape.width = 8;
        shape.height = 4;
        shape.format = test.dxgi;
        shape.bind = D3D11_BIND_SHADER_RESOURCE;
        ComPtr<ID3D11Texture2D> video = MakeTexture(other_.Get(), shape);
        ASSERT_NE(video, nullptr);
        std::vector<std::vector<uint8_t>> contents(2);
        for (UINT index = 0; index < 2; ++index) {
            const Plane& plane = test.planes[index];
            for (uint32_t i = 0; i < plane.row_bytes * plane.size.height; ++i) {
                // Gives each byte a value that tells plane and position. The NV12 planes hold 1 to
                // 32 and 101 to 116, the P010 planes 1 to 64 and 101 to 132. Nothing passes 255
                // and the planes don't overlap, so mixed-up planes can't compare equal.
                contents[index].push_back(static_cast<uint8_t>(index * 100 + i + 1));
            }
            // The texture has one mip and one layer, so the subresource index is simply the plane
            // index.
            other_context_->UpdateSubresource(video.Get(), index, nullptr, contents[index].data(),
                                              plane.row_bytes, 0);
        }

        WGPUSharedTextureMemory memory = ImportHandle(Share(video.Get()));
        ASSERT_NE(memory, nullptr);
        ASSERT_TRUE(TakeErrors().empty());
        WGPUSharedTextureMemoryProperties properties = {};
        wgpuSharedTextureMemoryGetProperties(memory, &properties);
        EXPECT_EQ(properties.format, test.format);
        // Multi-planar imports get no CopyDst, so this usage is smaller than that of an RGBA8
        // texture with the same bind flag.
        EXPECT_EQ(properties.usage, WGPUTextureUsage_CopySrc | WGPUTextureUsage_TextureBinding);
        WGPUTexture texture = wgpuSharedTextureMemoryCreateTexture(memory, nullptr);
        WGPUSharedTextureMemoryBeginAccessDescriptor begin = {};
        // Declares that the texture already has contents. The bytes uploaded by the other device
        // are expected to survive and are compared after the copies.
        begin.initialized = true;
        ASSERT_TRUE(wgpuSharedTextureMemoryBeginAccess(memory, texture, &begin));

        WGPUTextureView views[2] = {};
        for (uint32_t index = 0; index < 2; ++index) {
            WGPUTextureViewDescriptor view_descriptor = {};
            // The view takes the format of its plane, such as R8Unorm, and not the two-plane
            // format of the texture. The aspect selects which plane it covers.
            view_descriptor.format = test.planes[index].format;
            view_descriptor.dimension = WGPUTextureViewDimension_2D;
            view_descriptor.mipLevelCount = 1;
            view_descriptor.arrayLayerCount = 1;
            view_descriptor.aspect = test.planes[index].aspect;
            views[index] = wgpuTextureCreateView(texture, &view_descriptor);
        }
        WGPUBuffer result = CreateBuffer(WGPUBufferUsage_Storage, 8);
        WGPUBindGroupEntry entries[3] = {};
        entries[0].binding = 0;
        entries[0].textureView = views[0];
        entries[1].binding = 1;
        entries[1].textureView = views[1];
        entries[2].binding = 2;
        entries[2].buffer = result;
        // Two f32 values of 4 bytes each.
        entries[2].size = 8;
        WGPUBindGroupDescriptor group_descriptor = {};
        group_descriptor.layout = layout;
        group_descriptor.entryCount = 3;
        group_descriptor.entries = entries;
        WGPUBindGroup group = wgpuDeviceCreateBindGroup(device_, &group_descriptor);
        WGPUCommandEncoder encoder = wgpuDeviceCreateCommandEncoder(device_, nullptr);
        WGPUComputePassEncoder pass = wgpuCommandEncoderBeginComputePass(encoder, nullptr);
        wgpuComputePassEncoderSetPipeline(pass, pipeline);
        wgpuComputePassEncoderSetBindGroup(pass, 0, group, 0, nullptr);
        wgpuComputePassEncoderDispatchWorkgroups(pass, 1, 1, 1);
        wgpuComputePassEncoderEnd(pass);
        wgpuComputePassEncoderRelease(pass);
        // Cleared just before the submit, so the views found in the log are those created while
        // the commands are executed.
        runtime_->GetCallLog().Clear();
        Submit(encoder);
        std::vector<std::string> calls;
        for (const std::string& call : runtime_->GetCallLog().Take()) {
            // Without the object's name.
            const size_t plane = call.find(", plane");
            if (plane != std::string::npos) {
                // Keeps the function's name and the plane number, giving for instance
                // "ID3D11Device::CreateShaderResourceView, plane 0)".
                calls.push_back(call.substr(0, call.find('(')) + call.substr(plane));
            } else if (call.find("invalid") != std::string::npos) {
                // Entries containing "invalid" are kept whole. They make the exact comparison
                // below fail and show the offending call in the failure message.
                calls.push_back(call);
            }
        }
        EXPECT_EQ(calls,
                  (std::vector<std::string>{"ID3D11Device::CreateShaderResourceView, plane 0)",
                                            "ID3D11Device::CreateShaderResourceView, plane 1)"}));

        for (uint32_t index = 0; index < 2; ++index) {
            const Plane& plane = test.planes[index];
            SCOPED_TRACE(index);
            // WebGPU wants the rows of a texture-to-buffer copy 256 bytes apart. Four rows take
            // 1024 bytes and two rows take 512, though only 8 or 16 bytes of each row are used.
            const uint64_t size = 256 * plane.size.height;
            WGPUBuffer buffer =
                CreateBuffer(WGPUBufferUsage_CopyDst | WGPUBufferUsage_MapRead, size);
            WGPUCommandEncoder copy = wgpuDeviceCreateCommandEncoder(device_, nullptr);
            WGPUImageCopyTexture source = {};
            source.texture = texture;
            source.aspect = plane.aspect;
            WGPUImageCopyBuffer destination = {};
            destination.buffer = buffer;
            destination.layout.bytesPerRow = 256;
            destination.layout.rowsPerImage = plane.size.height;
            // The extent counts texels of the chosen plane, so the second plane is copied as 4 by
            // 2 and not 8 by 4.
            wgpuCommandEncoderCopyTextureToBuffer(copy, &source, &destination, &plane.size);
            runtime_->GetCallLog().Clear();
            Submit(copy);
            std::vector<uint8_t> read = ReadBack(buffer, size);
            EXPECT_THAT(runtime_->GetCallLog().Take(),
                        ::testing::Not(::testing::Contains(HasSubstr("invalid"))));
            ASSERT_EQ(read.size(), size);
            std::vector<uint8_t> rows;
            for (uint32_t y = 0; y < plane.size.height; ++y) {
                // Removes the padding between rows. For NV12, row 1 is bytes 256 to 263 of the
                // buffer. What remains is packed like the uploaded contents.
                rows.insert(rows.end(), read.begin() + y * 256,
                            read.begin() + y * 256 + plane.row_bytes);
            }
            EXPECT_EQ(rows, contents[index]);
            wgpuBufferRelease(buffer);
        }
        WGPUSharedTextureMemoryEndAccessState state = {};
        EXPECT_TRUE(wgpuSharedTextureMemoryEndAccess(memory, texture, &state));
        wgpuSharedTextureMemoryEndAccessStateFreeMembers(state);
        EXPECT_TRUE(TakeErrors().empty());
        wgpuBindGroupRelease(group);
        wgpuBufferRelease(result);
        for (WGPUTextureView view : views) {
            wgpuTextureViewRelease(view);
        }
        wgpuTextureRelease(texture);
        wgpuSharedTextureMemoryRelease(memory);
    }
    wgpuBindGroupLayoutRelease(layout);
    wgpuComputePipelineRelease(pipeline);
    wgpuShaderModuleRelease(module);
}

// Only the two video formats are shared across APIs, and only on devices of tier 2 or above.
TEST(D3D11VideoTextureSharing, NeedsAVideoFormatAndTheSecondTier) {
    struct Case {
        int32_t tier;
        DXGI_FORMAT format;
        bool shared;
    };
    // Each refused case misses one condition only: RGBA8 at tier 2 has the wrong format, and NV12
    // at tier 1 and P010 at tier 0 have too low a tier. The case of tier 3 shows that 2 is a
    // minimum and not an exact match.
    const Case cases[] = {
        {2, DXGI_FORMAT_NV12, true},
        {3, DXGI_FORMAT_P010, true},
        {2, DXGI_FORMAT_R8G8B8A8_UNORM, false},
        {1, DXGI_FORMAT_NV12, false},
        {0, DXGI_FORMAT_P010, false},
    };
    for (const Case& test : cases) {
        platform::d3d_standin::CheckedRuntime runtime;
        // The tier is set before the instance and adapter are created, so the device is made from
        // an adapter that already has it. A new runtime per case keeps one tier from carrying over
        // to the next.
        runtime->UpdateSettings([&](platform::d3d_standin::Settings* settings) {
            settings->adapters[0].shared_resource_tier = test.tier;
        });
        WGPUInstance instance = testing_utils::CreateTestInstance();
        WGPURequestAdapterOptions options = {};
        options.backendType = WGPUBackendType_D3D11;
        WGPUAdapter adapter = testing_utils::RequestAdapter(instance, &options);
        ASSERT_NE(adapter, nullptr);
        WGPUDevice device = wgpuAdapterCreateDevice(adapter, nullptr);
        ASSERT_NE(device, nullptr);
        // The C handle is first read as DeviceBase and then cast down to Device, so the compiler
        // can adjust the pointer if the two addresses differ.
        MaybeError result = ValidateVideoTextureCanBeShared(
            static_cast<Device*>(reinterpret_cast<DeviceBase*>(device)), test.format);
        EXPECT_EQ(result.IsSuccess(), test.shared) << test.tier << " " << test.format;
        // The error is taken out only when there is one, as a success has none to give.
        if (result.IsError()) {
            EXPECT_THAT(result.TakeError()->GetMessage(),
                        HasSubstr("DXGI format does not support cross-API sharing."));
        }
        // Device, adapter and instance are released in this iteration, before the runtime declared
        // at its top is destroyed.
        wgpuDeviceRelease(device);
        wgpuAdapterRelease(adapter);
        wgpuInstanceRelease(instance);
    }
}

}  // namespace
}  // namespace vorn::native::d3d11
