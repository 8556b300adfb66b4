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
constexpr WGPUTextureUsageFlags kCopies = WGPUTextureUsage_CopySrc | WGPUTextureUsage_CopyDst;
const std::vector<uint8_t> kSequence = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
const std::vector<uint8_t> kBlue = {0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255, 255};

// The device under test has the sharing features; the "other" device is a plain stand-in
// Direct3D 11 device, as another component of the program would make it.
class D3D11SharedTextureTest : public D3D11DeviceTestBase {
  protected:
    struct Shape {
        UINT width = 2;
        UINT height = 2;
        UINT layers = 1;
        UINT mips = 1;
        DXGI_FORMAT format = DXGI_FORMAT_R8G8B8A8_UNORM;
        UINT bind = D3D11_BIND_RENDER_TARGET | D3D11_BIND_SHADER_RESOURCE;
        UINT misc = kShared;
    };

    void SetUp() override {
        // The tests read the keyed-mutex calls and waits from the call log.
        runtime_->GetCallLog().SetEnabled(true);
        instance_ = testing_utils::CreateTestInstance(testing_utils::UnsafeInstanceDescriptor());
        WGPURequestAdapterOptions options = {};
        options.backendType = WGPUBackendType_D3D11;
        adapter_ = testing_utils::RequestAdapter(instance_, &options);
        ASSERT_NE(adapter_, nullptr);
        const std::vector<WGPUFeatureName> features = {
            WGPUFeatureName_SharedTextureMemoryDXGISharedHandle,
            WGPUFeatureName_SharedTextureMemoryD3D11Texture2D,
            WGPUFeatureName_SharedFenceDXGISharedHandle};
        WGPUDeviceDescriptor descriptor = testing_utils::DeviceWithFeatures(features);
        device_ = wgpuAdapterCreateDevice(adapter_, &descriptor);
        ASSERT_NE(device_, nullptr);
        wgpuDeviceSetUncapturedErrorCallback(
            device_, &testing_utils::CallbackRecorder::OnUncaptured, &recorder_);
        queue_ = wgpuDeviceGetQueue(device_);

        ASSERT_TRUE(d3d11_.Open(platform::d3d_standin::kD3D11LibraryName));
        auto create =
            reinterpret_cast<PFN_D3D11_CREATE_DEVICE>(d3d11_.GetProc("D3D11CreateDevice"));
        ASSERT_NE(create, nullptr);
        const D3D_FEATURE_LEVEL levels[] = {D3D_FEATURE_LEVEL_11_1};
        ASSERT_EQ(
            create(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, levels, 1, D3D11_SDK_VERSION,
                   other_.GetAddressOf(), nullptr, other_context_.GetAddressOf()),
            S_OK);
    }

    void TearDown() override {
        for (HANDLE handle : handles_) {
            d3d::CloseSharedHandle(handle);
        }
        D3D11DeviceTestBase::TearDown();
    }

    ComPtr<ID3D11Texture2D> MakeTexture(ID3D11Device* device, const Shape& shape) {
        D3D11_TEXTURE2D_DESC desc = {
            shape.width,         shape.height, shape.mips, shape.layers, shape.format, {1, 0},
            D3D11_USAGE_DEFAULT, shape.bind,   0,          shape.misc};
        ComPtr<ID3D11Texture2D> texture;
        EXPECT_EQ(device->CreateTexture2D(&desc, nullptr, &texture), S_OK);
        return texture;
    }

    // A handle to a texture of the other device; the test closes it.
    HANDLE Share(ID3D11Texture2D* texture) {
        ComPtr<IDXGIResource1> resource;
        EXPECT_EQ(texture->QueryInterface(IID_PPV_ARGS(&resource)), S_OK);
        HANDLE handle = nullptr;
        EXPECT_EQ(resource->CreateSharedHandle(nullptr, GENERIC_ALL, nullptr, &handle), S_OK);
        handles_.push_back(handle);
        return handle;
    }

    WGPUSharedTextureMemory ImportHandle(HANDLE handle) {
        WGPUSharedTextureMemoryDXGISharedHandleDescriptor dxgi = {};
        dxgi.chain.sType = WGPUSType_SharedTextureMemoryDXGISharedHandleDescriptor;
        dxgi.handle = handle;
        WGPUSharedTextureMemoryDescriptor descriptor = {};
        descriptor.nextInChain = &dxgi.chain;
        return wgpuDeviceImportSharedTextureMemory(device_, &descriptor);
    }

    WGPUSharedTextureMemory ImportTexture(ID3D11Texture2D* texture) {
        SharedTextureMemoryD3D11Texture2DDescriptor d3d11;
        d3d11.texture = texture;
        WGPUSharedTextureMemoryDescriptor descriptor = {};
        descriptor.nextInChain = &d3d11.chain;
        return wgpuDeviceImportSharedTextureMemory(device_, &descriptor);
    }

    // What the other device sees of its texture, row after row.
    std::vector<uint8_t> ReadOnOther(ID3D11Texture2D* texture, UINT row_bytes, UINT rows) {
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
            if (call.find("IDXGIKeyedMutex::") == 0 ||
                call.find("ID3D11DeviceContext4::Wait") == 0) {
                calls.push_back(call.substr(0, call.find('(') + 1) +
                                call.substr(call.rfind(' ') + 1));
            }
        }
        return calls;
    }

    // A fence of the other device at `value`, kept by the test, and a handle to it that the test
    // closes.
    HANDLE SharedFenceAt(uint64_t value) {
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

    DynamicLib d3d11_;
    ComPtr<ID3D11Device> other_;
    ComPtr<ID3D11DeviceContext> other_context_;
    std::vector<HANDLE> handles_;
    // A shared handle names its fence only while the fence lives.
    std::vector<ComPtr<ID3D11Fence>> fences_;
};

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
        ComPtr<ID3D11Texture2D> texture = MakeTexture(other_.Get(), Shape{});
        WGPUSharedTextureMemory memory = ImportHandle(Share(texture.Get()));
        ASSERT_NE(memory, nullptr) << test.name;
        WGPUSharedTextureMemoryProperties properties = {};
        wgpuSharedTextureMemoryGetProperties(memory, &properties);
        EXPECT_EQ(properties.format, WGPUTextureFormat_RGBA8Unorm) << test.name;
        EXPECT_EQ(properties.size.width, 2u) << test.name;
        EXPECT_EQ(properties.size.depthOrArrayLayers, 1u) << test.name;
        EXPECT_EQ(properties.usage,
                  kCopies | WGPUTextureUsage_TextureBinding | WGPUTextureUsage_RenderAttachment)
            << test.name;

        WGPUTexture shared = wgpuSharedTextureMemoryCreateTexture(memory, nullptr);
        runtime_->GetCallLog().Clear();
        WGPUSharedTextureMemoryBeginAccessDescriptor begin = {};
        ASSERT_TRUE(wgpuSharedTextureMemoryBeginAccess(memory, shared, &begin)) << test.name;
        test.write(shared);
        WGPUSharedTextureMemoryEndAccessState state = {};
        ASSERT_TRUE(wgpuSharedTextureMemoryEndAccess(memory, shared, &state)) << test.name;
        EXPECT_EQ(SharingCalls(), (std::vector<std::string>{"IDXGIKeyedMutex::AcquireSync(0)",
                                                            "IDXGIKeyedMutex::ReleaseSync(0)"}))
            << test.name;
        EXPECT_TRUE(TakeErrors().empty()) << test.name;

        // The fence handed back is already past its value: the write was signalled.
        ASSERT_EQ(state.fenceCount, 1u) << test.name;
        EXPECT_GT(state.signaledValues[0], 0u) << test.name;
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
        wgpuSharedTextureMemoryEndAccessStateFreeMembers(state);

        // The other side takes the mutex back and reads what was written.
        ComPtr<IDXGIKeyedMutex> mutex;
        ASSERT_EQ(texture.As(&mutex), S_OK);
        EXPECT_EQ(mutex->AcquireSync(0, 0), S_OK) << test.name;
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
    ASSERT_EQ(mutex->AcquireSync(0, 0), S_OK);
    WGPUSharedTextureMemoryBeginAccessDescriptor begin = {};
    EXPECT_FALSE(wgpuSharedTextureMemoryBeginAccess(memory, shared, &begin));
    mutex->ReleaseSync(0);
    wgpuTextureRelease(shared);
    wgpuSharedTextureMemoryRelease(memory);
}

TEST_F(D3D11SharedTextureTest, AFenceOfTheBeginOfAccessIsWaitedOnBeforeTheWrite) {
    ComPtr<ID3D11Texture2D> texture = MakeTexture(other_.Get(), Shape{});
    WGPUSharedTextureMemory memory = ImportHandle(Share(texture.Get()));
    WGPUTexture shared = wgpuSharedTextureMemoryCreateTexture(memory, nullptr);
    WGPUSharedFenceDXGISharedHandleDescriptor fence_dxgi = {};
    fence_dxgi.chain.sType = WGPUSType_SharedFenceDXGISharedHandleDescriptor;
    fence_dxgi.handle = SharedFenceAt(7);
    WGPUSharedFenceDescriptor fence_descriptor = {};
    fence_descriptor.nextInChain = &fence_dxgi.chain;
    WGPUSharedFence shared_fence = wgpuDeviceImportSharedFence(device_, &fence_descriptor);
    // The import keeps its own duplicate.
    d3d::CloseSharedHandle(fence_dxgi.handle);
    handles_.pop_back();
    ASSERT_NE(shared_fence, nullptr);

    WGPUSharedTextureMemoryBeginAccessDescriptor begin = {};
    uint64_t value = 7;
    begin.fenceCount = 1;
    begin.fences = &shared_fence;
    begin.signaledValues = &value;
    ASSERT_TRUE(wgpuSharedTextureMemoryBeginAccess(memory, shared, &begin));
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

TEST_F(D3D11SharedTextureTest, ImportsOfTexturesItCannotUseAreRefused) {
    struct Case {
        const char* name;
        Shape shape;
        const char* message;
    };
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
        ASSERT_EQ(errors.size(), 1u) << test.name;
        EXPECT_THAT(errors[0], HasSubstr(test.message)) << test.name;
        wgpuSharedTextureMemoryRelease(memory);
    }

    // A descriptor names one kind of import, never two.
    ComPtr<ID3D11Texture2D> both_texture = MakeTexture(other_.Get(), Shape{});
    SharedTextureMemoryD3D11Texture2DDescriptor both_d3d11;
    both_d3d11.texture = both_texture.Get();
    WGPUSharedTextureMemoryDXGISharedHandleDescriptor both_dxgi = {};
    both_dxgi.chain.sType = WGPUSType_SharedTextureMemoryDXGISharedHandleDescriptor;
    both_dxgi.chain.next = &both_d3d11.chain;
    both_dxgi.handle = Share(both_texture.Get());
    WGPUSharedTextureMemoryDescriptor both_descriptor = {};
    both_descriptor.nextInChain = &both_dxgi.chain;
    WGPUSharedTextureMemory both = wgpuDeviceImportSharedTextureMemory(device_, &both_descriptor);
    EXPECT_THAT(TakeErrors(), testing::ElementsAre(
                                  HasSubstr("Expected chain root to match one of the following")));
    wgpuSharedTextureMemoryRelease(both);

    WGPUSharedTextureMemory missing = ImportHandle(nullptr);
    EXPECT_THAT(TakeErrors(), testing::ElementsAre(HasSubstr("shared HANDLE is missing.")));
    wgpuSharedTextureMemoryRelease(missing);

    // A texture object is imported only from the device's own Direct3D 11 device.
    ComPtr<ID3D11Texture2D> foreign = MakeTexture(other_.Get(), Shape{});
    WGPUSharedTextureMemory refused = ImportTexture(foreign.Get());
    EXPECT_THAT(
        TakeErrors(),
        testing::ElementsAre(HasSubstr("The D3D11 device of the texture and the D3D11 device of")));
    wgpuSharedTextureMemoryRelease(refused);
    Shape unshared;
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
    EXPECT_EQ(signal.fenceHandle, GetDevice()->GetFenceHandle());
    EXPECT_GT(signal.fenceValue, 0u);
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
    size_case.descriptor.size.width = 4;
    Case format_case = {"format", descriptor,
                        "D3D11 texture format (1c) is not compatible with Vorn descriptor format"};
    format_case.descriptor.format = WGPUTextureFormat_BGRA8Unorm;
    Case layers_case = {"layers", descriptor, "Array layer count (2) is not 1."};
    layers_case.descriptor.size.depthOrArrayLayers = 2;
    for (const Case& test : {size_case, format_case, layers_case}) {
        d3d::SharedHandleImageDescriptor wrong;
        wrong.sharedHandle = image_descriptor.sharedHandle;
        wrong.cTextureDescriptor = &test.descriptor;
        EXPECT_EQ(d3d::ExternalImageDXGI::Create(device_, &wrong), nullptr) << test.name;
        std::vector<std::string> errors = TakeErrors();
        ASSERT_EQ(errors.size(), 1u) << test.name;
        EXPECT_THAT(errors[0], HasSubstr(test.message)) << test.name;
    }

    // A texture object of another Direct3D 11 device is refused.
    d3d::TextureImageDescriptor foreign;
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
    for (bool initialized : {false, true}) {
        d3d::ExternalImageBeginAccessDesc access;
        access.usage = WGPUTextureUsage_CopySrc;
        access.isInitialized = initialized;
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

// Only the two video formats are shared across APIs, and only on devices of tier 2 or above.
TEST(D3D11VideoTextureSharing, NeedsAVideoFormatAndTheSecondTier) {
    struct Case {
        int32_t tier;
        DXGI_FORMAT format;
        bool shared;
    };
    const Case cases[] = {
        {2, DXGI_FORMAT_NV12, true},
        {3, DXGI_FORMAT_P010, true},
        {2, DXGI_FORMAT_R8G8B8A8_UNORM, false},
        {1, DXGI_FORMAT_NV12, false},
        {0, DXGI_FORMAT_P010, false},
    };
    for (const Case& test : cases) {
        platform::d3d_standin::ScopedRuntime runtime;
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
        MaybeError result = ValidateVideoTextureCanBeShared(
            static_cast<Device*>(reinterpret_cast<DeviceBase*>(device)), test.format);
        EXPECT_EQ(result.IsSuccess(), test.shared) << test.tier << " " << test.format;
        if (result.IsError()) {
            EXPECT_THAT(result.TakeError()->GetMessage(),
                        HasSubstr("DXGI format does not support cross-API sharing."));
        }
        wgpuDeviceRelease(device);
        wgpuAdapterRelease(adapter);
        wgpuInstanceRelease(instance);
    }
}

}  // namespace
}  // namespace vorn::native::d3d11
