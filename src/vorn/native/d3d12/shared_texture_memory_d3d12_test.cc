// Tests of shared texture memory imported from the stand-in's shared resources through the C
// functions: the properties it reports and the resources it refuses.

#include "vorn/native/d3d12/shared_texture_memory_d3d12.h"

#include <algorithm>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "vorn/native/d3d/d3d_interop.h"
#include "vorn/native/d3d/shared_handle_d3d.h"
#include "vorn/native/d3d12/device_d3d12.h"
#include "vorn/native/d3d12/test_device_d3d12.h"
#include "vorn/platform/d3d_standin/d3d12_objects.h"
#include "vorn/platform/d3d_standin/runtime.h"

namespace vorn::native::d3d12 {
namespace {

namespace standin = vorn::platform::d3d_standin;
using ::testing::AllOf;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

class D3D12SharedTextureMemoryTest : public D3D12DeviceTestBase {
  protected:
    // The sharing features are experimental.
    D3D12SharedTextureMemoryTest() {
        unsafe_instance_ = true;
        // This assignment replaces whatever was listed before. A derived fixture's constructor
        // runs after this one, so it has to append to the list to keep the two sharing features.
        required_features_ = {WGPUFeatureName_SharedTextureMemoryDXGISharedHandle,
                              WGPUFeatureName_SharedFenceDXGISharedHandle};
    }
    // The defaults describe a resource that the import accepts: 16 by 8 texels, one layer, RGBA8
    // and simultaneous access. A test changes only the fields it is about.
    struct Shape {
        uint64_t width = 16;
        uint32_t height = 8;
        uint16_t layers = 1;
        D3D12_RESOURCE_FLAGS flags = D3D12_RESOURCE_FLAG_ALLOW_SIMULTANEOUS_ACCESS;
        DXGI_FORMAT format = DXGI_FORMAT_R8G8B8A8_UNORM;
    };

    // A stand-in texture shared through a handle, which the caller closes.
    HANDLE SharedTexture(const Shape& shape) {
        D3D12_HEAP_PROPERTIES heap = {};
        heap.Type = D3D12_HEAP_TYPE_DEFAULT;
        D3D12_RESOURCE_DESC desc = {};
        desc.Dimension = D3D12_RESOURCE_DIMENSION_TEXTURE2D;
        desc.Width = shape.width;
        desc.Height = shape.height;
        desc.DepthOrArraySize = shape.layers;
        // The mip and sample counts are not part of Shape; they are fixed at the one value that
        // the import accepts.
        desc.MipLevels = 1;
        desc.Format = shape.format;
        desc.SampleDesc = {1, 0};
        desc.Flags = shape.flags;
        ComPtr<ID3D12Resource> resource;
        ID3D12Device* native = GetDevice()->GetD3D12Device();
        // EXPECT is used because the ASSERT macros return without a value, which a function
        // returning a HANDLE does not allow. After a failure the test goes on with whatever handle
        // it got.
        EXPECT_EQ(native->CreateCommittedResource(&heap, D3D12_HEAP_FLAG_SHARED, &desc,
                                                  D3D12_RESOURCE_STATE_COMMON, nullptr,
                                                  IID_PPV_ARGS(&resource)),
                  S_OK);
        HANDLE handle = nullptr;
        EXPECT_EQ(
            native->CreateSharedHandle(resource.Get(), nullptr, GENERIC_ALL, nullptr, &handle),
            S_OK);
        // The extra reference keeps the resource alive after its handle is closed and gives tests
        // a way to its bytes.
        resources_.push_back(resource);
        return handle;
    }

    // The DXGI descriptor is chained by address, so both structs have to live until the call
    // returns, as these locals do. A null handle is passed on unchanged, which the refusal test
    // relies on.
    WGPUSharedTextureMemory Import(HANDLE handle) {
        WGPUSharedTextureMemoryDXGISharedHandleDescriptor dxgi = {};
        dxgi.chain.sType = WGPUSType_SharedTextureMemoryDXGISharedHandleDescriptor;
        dxgi.handle = handle;
        WGPUSharedTextureMemoryDescriptor descriptor = {};
        descriptor.nextInChain = &dxgi.chain;
        return wgpuDeviceImportSharedTextureMemory(device_, &descriptor);
    }

    // Held in the order they were made: the first is at index 0 and the latest at the back.
    std::vector<ComPtr<ID3D12Resource>> resources_;
};

// The two shapes differ in size and in the render-target flag, and that flag must add
// RenderAttachment and nothing else. Storage is expected for neither, since neither resource
// allows unordered access.
TEST_F(D3D12SharedTextureMemoryTest, PropertiesFollowTheResourceAndItsFlags) {
    Shape plain;
    Shape renderable;
    // Exactly the device's maxTextureDimension2D, which is the default limit's 8192.
    renderable.width = 8192;
    renderable.height = 2;
    // The flag is added to the default rather than set in its place, because without simultaneous
    // access the import would be refused.
    renderable.flags |= D3D12_RESOURCE_FLAG_ALLOW_RENDER_TARGET;
    struct Case {
        Shape shape;
        WGPUTextureUsageFlags usage;
    };
    const WGPUTextureUsageFlags kBasic =
        WGPUTextureUsage_CopySrc | WGPUTextureUsage_CopyDst | WGPUTextureUsage_TextureBinding;
    const Case kCases[] = {{plain, kBasic},
                           {renderable, kBasic | WGPUTextureUsage_RenderAttachment}};
    for (const Case& test : kCases) {
        HANDLE handle = SharedTexture(test.shape);
        WGPUSharedTextureMemory memory = Import(handle);
        ASSERT_NE(memory, nullptr);
        // Checked before the properties are read, so that a refused import shows its message and
        // not just a row of wrong values.
        EXPECT_THAT(TakeErrors(), ::testing::IsEmpty());
        WGPUSharedTextureMemoryProperties properties = {};
        wgpuSharedTextureMemoryGetProperties(memory, &properties);
        EXPECT_EQ(properties.usage, test.usage);
        EXPECT_EQ(properties.size.width, test.shape.width);
        EXPECT_EQ(properties.size.height, test.shape.height);
        EXPECT_EQ(properties.size.depthOrArrayLayers, 1u);
        EXPECT_EQ(properties.format, WGPUTextureFormat_RGBA8Unorm);
        wgpuSharedTextureMemoryRelease(memory);
        d3d::CloseSharedHandle(handle);
    }
}

// Each refusal names what is wrong; the array size is looked at before the width. The device
// has the default limits, 8192 texels.
TEST_F(D3D12SharedTextureMemoryTest, UnsuitableResourcesAreRefused) {
    Shape layers;
    layers.layers = 2;
    // One texel too wide as well, so this resource breaks two rules at once; the single message
    // expected for it shows which check comes first.
    layers.width = 8193;
    Shape wide;
    wide.width = 8193;
    Shape tall;
    tall.height = 8193;
    Shape exclusive;
    // With no flags at all the simultaneous-access flag is missing too, while the size and the
    // layers stay acceptable.
    exclusive.flags = D3D12_RESOURCE_FLAG_NONE;
    for (const Shape& shape : {layers, wide, tall, exclusive}) {
        HANDLE handle = SharedTexture(shape);
        // Only the error matters here, so the result of the import is released at once.
        wgpuSharedTextureMemoryRelease(Import(handle));
        d3d::CloseSharedHandle(handle);
    }
    wgpuSharedTextureMemoryRelease(Import(nullptr));
    // Five imports and five messages in the same order: ElementsAre also fails on an extra one, so
    // each import has to report exactly one error.
    EXPECT_THAT(
        TakeErrors(),
        ElementsAre(HasSubstr("Resource DepthOrArraySize (2) was not 1"),
                    HasSubstr("Resource Width (8193) exceeds maxTextureDimension2D (8192)."),
                    HasSubstr("Resource Height (8193) exceeds maxTextureDimension2D (8192)."),
                    HasSubstr("Resource did not have "
                              "D3D12_RESOURCE_FLAG_ALLOW_SIMULTANEOUS_ACCESS flag"),
                    HasSubstr("shared HANDLE is missing.")));
}

// A texture made from the memory writes into the shared resource itself, once its access began.
TEST_F(D3D12SharedTextureMemoryTest, TexturesWriteIntoTheSharedResource) {
    HANDLE handle = SharedTexture({});
    WGPUSharedTextureMemory memory = Import(handle);
    // The memory holds the resource it opened and not the handle, so the handle can be closed
    // before the memory is used.
    d3d::CloseSharedHandle(handle);
    WGPUTextureDescriptor descriptor = {};
    descriptor.usage = WGPUTextureUsage_CopyDst | WGPUTextureUsage_CopySrc;
    descriptor.dimension = WGPUTextureDimension_2D;
    descriptor.size = {16, 8, 1};
    descriptor.format = WGPUTextureFormat_RGBA8Unorm;
    descriptor.mipLevelCount = 1;
    descriptor.sampleCount = 1;
    WGPUTexture texture = wgpuSharedTextureMemoryCreateTexture(memory, &descriptor);
    WGPUSharedTextureMemoryBeginAccessDescriptor begin = {};
    // The contents are declared unset. The write below covers the full 16 by 8 texels, so the copy
    // that follows reads nothing that was not written.
    begin.initialized = false;
    ASSERT_TRUE(wgpuSharedTextureMemoryBeginAccess(memory, texture, &begin));

    std::vector<uint8_t> data(16 * 4 * 8);
    for (size_t i = 0; i < data.size(); ++i) {
        // The values wrap at 256, but neighbouring rows still differ: row 0 starts with 1 and row
        // 1, at byte 64, with 321 - 256 = 65. A row written to its neighbour's place would be
        // noticed.
        data[i] = static_cast<uint8_t>(i * 5 + 1);
    }
    WGPUImageCopyTexture destination = {};
    destination.texture = texture;
    destination.aspect = WGPUTextureAspect_All;
    WGPUTextureDataLayout layout = {};
    layout.bytesPerRow = 64;
    layout.rowsPerImage = 8;
    WGPUExtent3D size = {16, 8, 1};
    wgpuQueueWriteTexture(queue_, &destination, data.data(), data.size(), &layout, &size);
    // A copy from a texture to a buffer needs rows at multiples of 256 bytes, so the 64 bytes of
    // each row take up 256 and eight rows take 2048.
    WGPUBuffer readback = CreateBuffer(WGPUBufferUsage_CopyDst | WGPUBufferUsage_MapRead, 2048);
    WGPUCommandEncoder encoder = wgpuDeviceCreateCommandEncoder(device_, nullptr);
    EncodeCopyTextureToBuffer(encoder, texture, 0, {0, 0, 0}, WGPUTextureAspect_All, readback, 0,
                              256, 8, size);
    WGPUCommandBuffer commands = wgpuCommandEncoderFinish(encoder, nullptr);
    wgpuQueueSubmit(queue_, 1, &commands);
    // Reading back comes before the look at the resource itself: once the copy's result has
    // arrived, the write queued ahead of it has been carried out too.
    std::vector<uint8_t> bytes = ReadBack(readback, 2048);
    EXPECT_EQ(TakeErrors(), std::vector<std::string>{});
    ASSERT_EQ(bytes.size(), 2048u);
    auto* shared = static_cast<platform::d3d_standin::Resource*>(resources_[0].Get());
    // The source is packed at 64 bytes a row, while the buffer and the resource hold a row every
    // 256. Row 3 is therefore bytes 192 to 255 of data and bytes 768 to 831 of the other two.
    for (uint32_t row = 0; row < 8; ++row) {
        std::vector<uint8_t> expected(data.begin() + row * 64, data.begin() + (row + 1) * 64);
        EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + row * 256, bytes.begin() + row * 256 + 64),
                  expected)
            << "row " << row;
        EXPECT_EQ(
            std::vector<uint8_t>(shared->Bytes() + row * 256, shared->Bytes() + row * 256 + 64),
            expected)
            << "row " << row;
    }
    wgpuCommandBufferRelease(commands);
    wgpuCommandEncoderRelease(encoder);
    wgpuBufferRelease(readback);
    wgpuTextureRelease(texture);
    wgpuSharedTextureMemoryRelease(memory);
}

// An external image over a shared resource: bytes written in one access are read back in the
// next, through the same resource; an image whose descriptor the resource does not match, or
// one of another kind, is not made.
TEST_F(D3D12SharedTextureMemoryTest, ExternalImagesKeepWhatAnAccessWrote) {
    // 64 texels of 4 bytes: a row is one 256-byte row of a buffer copy.
    Shape shape;
    shape.width = 64;
    shape.height = 2;
    HANDLE handle = SharedTexture(shape);
    WGPUTextureDescriptor descriptor = {};
    descriptor.usage = WGPUTextureUsage_CopySrc | WGPUTextureUsage_CopyDst;
    descriptor.dimension = WGPUTextureDimension_2D;
    descriptor.size = {64, 2, 1};
    descriptor.format = WGPUTextureFormat_RGBA8Unorm;
    descriptor.mipLevelCount = 1;
    descriptor.sampleCount = 1;
    d3d::SharedHandleImageDescriptor image_descriptor;
    image_descriptor.sharedHandle = handle;
    image_descriptor.cTextureDescriptor = &descriptor;
    std::unique_ptr<d3d::ExternalImageDXGI> image =
        d3d::ExternalImageDXGI::Create(device_, &image_descriptor);
    ASSERT_NE(image, nullptr);

    std::vector<uint8_t> texels(64 * 2 * 4);
    for (size_t i = 0; i < texels.size(); i++) {
        texels[i] = static_cast<uint8_t>(i * 7 + 1);
    }
    d3d::ExternalImageBeginAccessDesc begin;
    // Each access names its own usage, here a part of what the texture descriptor lists: this one
    // writes and the next one reads.
    begin.usage = WGPUTextureUsage_CopyDst;
    WGPUTexture written = image->BeginAccess(&begin);
    ASSERT_NE(written, nullptr);
    WGPUImageCopyTexture destination = {};
    destination.texture = written;
    WGPUTextureDataLayout layout = {};
    layout.bytesPerRow = 64 * 4;
    layout.rowsPerImage = 2;
    WGPUExtent3D size = {64, 2, 1};
    wgpuQueueWriteTexture(queue_, &destination, texels.data(), texels.size(), &layout, &size);
    d3d::ExternalImageFenceDesc signal;
    image->EndAccess(written, &signal);
    // Ending the access does not release the test's reference to the texture, so that is done
    // separately.
    wgpuTextureRelease(written);

    // What the first access wrote is there: the second takes the image as initialised.
    begin.usage = WGPUTextureUsage_CopySrc;
    begin.isInitialized = true;
    WGPUTexture read = image->BeginAccess(&begin);
    ASSERT_NE(read, nullptr);
    WGPUBuffer buffer =
        CreateBuffer(WGPUBufferUsage_CopyDst | WGPUBufferUsage_MapRead, texels.size());
    WGPUCommandEncoder encoder = wgpuDeviceCreateCommandEncoder(device_, nullptr);
    EncodeCopyTextureToBuffer(encoder, read, 0, {0, 0, 0}, WGPUTextureAspect_All, buffer, 0, 64 * 4,
                              2, size);
    WGPUCommandBuffer commands = wgpuCommandEncoderFinish(encoder, nullptr);
    wgpuQueueSubmit(queue_, 1, &commands);
    wgpuCommandBufferRelease(commands);
    wgpuCommandEncoderRelease(encoder);
    // A row is exactly 256 bytes, so the copy leaves no padding and the whole buffer can be
    // compared with the source in one step.
    EXPECT_EQ(ReadBack(buffer, texels.size()), texels);
    image->EndAccess(read, &signal);
    wgpuTextureRelease(read);
    wgpuBufferRelease(buffer);
    EXPECT_THAT(TakeErrors(), ::testing::IsEmpty());

    WGPUTextureDescriptor wider = descriptor;
    // The resource is 64 texels wide, so a descriptor asking for 128 does not match it. The handle
    // is the same one as before and still open.
    wider.size.width = 128;
    image_descriptor.cTextureDescriptor = &wider;
    EXPECT_EQ(d3d::ExternalImageDXGI::Create(device_, &image_descriptor), nullptr);
    // This descriptor is a different kind of image descriptor, so it is refused for its type
    // although the texture description in it is the one that worked above.
    d3d::TextureImageDescriptor texture_descriptor;
    texture_descriptor.cTextureDescriptor = &descriptor;
    EXPECT_EQ(d3d::ExternalImageDXGI::Create(device_, &texture_descriptor), nullptr);
    std::vector<std::string> errors = TakeErrors();
    // The messages come in the order of the two refusals, so index 1 belongs to the descriptor of
    // the other kind.
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_THAT(errors[1],
                HasSubstr("descriptor is not an ExternalImageDescriptorDXGISharedHandle"));
    // Closed only now, because the refused attempt with the wider size was given the handle again.
    d3d::CloseSharedHandle(handle);
}

// The whole texts of the uncaptured errors reported since the last call.
std::vector<std::string> TakeMessages(WGPUDevice device,
                                      testing_utils::CallbackRecorder* recorder) {
    // The tick gives error callbacks that are still waiting a chance to run before the recorder is
    // read.
    wgpuDeviceTick(device);
    std::vector<std::string> messages;
    for (const testing_utils::RecordedError& error : recorder->uncaptured) {
        messages.push_back(error.message);
    }
    // Emptied so that the next call returns only newer errors; ExpectRefusals counts on this to
    // match one message to one case.
    recorder->uncaptured.clear();
    return messages;
}

// Imports through the C functions with the chain that `kinds` lists, in order: the DXGI
// descriptors name no handle, so only the chain and the feature checks can pass or fail.
void ImportWithChain(WGPUDevice device, bool fence, const std::vector<WGPUSType>& kinds) {
    // The vector gets its full size before any links are made, because growing it later could move
    // the elements and leave the next pointers dangling.
    std::vector<WGPUChainedStruct> chain(kinds.size());
    for (size_t i = 0; i < kinds.size(); ++i) {
        // Each element is a bare header without the fields that follow it in a full descriptor.
        // The chains given here must therefore be ones that are refused before such fields are
        // read.
        chain[i].sType = kinds[i];
        // Two kinds give first to second to null, and a single kind points straight to null.
        chain[i].next = i + 1 < kinds.size() ? &chain[i + 1] : nullptr;
    }
    // An empty vector's data() need not be null, so the empty chain is passed as an explicit null
    // pointer.
    const WGPUChainedStruct* first = chain.empty() ? nullptr : chain.data();
    if (fence) {
        WGPUSharedFenceDescriptor descriptor = {};
        descriptor.nextInChain = first;
        wgpuSharedFenceRelease(wgpuDeviceImportSharedFence(device, &descriptor));
    } else {
        WGPUSharedTextureMemoryDescriptor descriptor = {};
        descriptor.nextInChain = first;
        wgpuSharedTextureMemoryRelease(wgpuDeviceImportSharedTextureMemory(device, &descriptor));
    }
}

constexpr WGPUSType kMemoryDXGI = WGPUSType_SharedTextureMemoryDXGISharedHandleDescriptor;
constexpr WGPUSType kFenceDXGI = WGPUSType_SharedFenceDXGISharedHandleDescriptor;

// One import that must be refused: name labels the trace of a failure, fence chooses the fence
// import over the memory import, and chain is passed to ImportWithChain.
struct ImportCase {
    const char* name;
    bool fence;
    std::vector<WGPUSType> chain;
    // The start of the message, and a part of it that must follow.
    std::string first_line;
    std::string detail;
};

// The opening of each chain refusal. It is matched as a prefix, and the case's detail is then
// looked for anywhere in the same message.
constexpr char kBranchMismatch[] =
    "Expected chain root to match one of the following branch types with optional extensions:";

// Imports whose chain is not exactly the one DXGI shared-handle descriptor are refused with the
// branches that are allowed, on a device that has the features or not.
std::vector<ImportCase> ChainCases() {
    // The extra descriptor comes after the DXGI one in the memory case and before it in the fence
    // case, so a refusal cannot depend on which is first. Each call builds a new vector, so a test
    // can append cases of its own.
    return {
        {"EmptyMemoryChain",
         false,
         {},
         kBranchMismatch,
         "  - [ SType::SharedTextureMemoryDXGISharedHandleDescriptor ]\nInstead found: (  )"},
        {"MemoryChainWithAnExtraDescriptor",
         false,
         {kMemoryDXGI, WGPUSType_SharedTextureMemoryDmaBufDescriptor},
         kBranchMismatch,
         "  - [ SType::SharedTextureMemoryDXGISharedHandleDescriptor ]\nInstead found:"},
        {"MemoryChainOfAnotherKind",
         false,
         {WGPUSType_SharedTextureMemoryDmaBufDescriptor},
         kBranchMismatch,
         "SType::SharedTextureMemoryDmaBufDescriptor"},
        {"EmptyFenceChain",
         true,
         {},
         kBranchMismatch,
         "  - [ SType::SharedFenceDXGISharedHandleDescriptor ]\nInstead found: (  )"},
        {"FenceChainWithAnExtraDescriptor",
         true,
         {WGPUSType_SharedFenceVkSemaphoreSyncFDDescriptor, kFenceDXGI},
         kBranchMismatch,
         "SType::SharedFenceVkSemaphoreSyncFDDescriptor"},
    };
}

void ExpectRefusals(WGPUDevice device,
                    testing_utils::CallbackRecorder* recorder,
                    const std::vector<ImportCase>& cases) {
    for (const ImportCase& test : cases) {
        SCOPED_TRACE(test.name);
        ImportWithChain(device, test.fence, test.chain);
        std::vector<std::string> messages = TakeMessages(device, recorder);
        // A failed ASSERT leaves this helper, so the remaining cases are skipped, but the calling
        // test carries on after the call. The trace names the case it stopped at.
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_THAT(messages[0], ::testing::StartsWith(test.first_line));
        EXPECT_THAT(messages[0], HasSubstr(test.detail));
    }
}

TEST_F(D3D12SharedTextureMemoryTest, ImportsTakeExactlyTheDXGIDescriptor) {
    // This device was asked for both sharing features, so the chain is the only reason left for
    // these refusals.
    ExpectRefusals(device_, &recorder_, ChainCases());
}

// A device without the sharing features looks at the chain first, then names the feature.
class D3D12ImportWithoutFeaturesTest : public D3D12DeviceTestBase {};

TEST_F(D3D12ImportWithoutFeaturesTest, ChainsThenFeaturesAreChecked) {
    // The cases expect the same texts as on a device with the features. A device that looked at
    // the feature first would give another message and fail them.
    std::vector<ImportCase> cases = ChainCases();
    // The chain is right in this case and the next, so the missing feature is what refuses them.
    // They stay out of ChainCases because a device with the features would go on to read the
    // descriptor's handle.
    cases.push_back({"MemoryWithoutItsFeature",
                     false,
                     {kMemoryDXGI},
                     "FeatureName::SharedTextureMemoryDXGISharedHandle is not enabled.",
                     "While calling [Device].ImportSharedTextureMemory("});
    cases.push_back({"FenceWithoutItsFeature",
                     true,
                     {kFenceDXGI},
                     "FeatureName::SharedFenceDXGISharedHandle is not enabled.",
                     "While calling [Device].ImportSharedFence("});
    ExpectRefusals(device_, &recorder_, cases);
}

// The context of a refused external image prints the texture descriptor by its label.
TEST_F(D3D12SharedTextureMemoryTest, ExternalImageRefusalsNameTheDescriptor) {
    HANDLE handle = SharedTexture({});
    WGPUTextureDescriptor descriptor = {};
    descriptor.label = "shared";
    descriptor.usage = WGPUTextureUsage_CopySrc;
    descriptor.dimension = WGPUTextureDimension_2D;
    descriptor.size = {16, 8, 1};
    descriptor.format = WGPUTextureFormat_RGBA8Unorm;
    // The only mismatch: size, format and the rest agree with the default shape, whose resource
    // has a single mip level.
    descriptor.mipLevelCount = 2;
    descriptor.sampleCount = 1;
    d3d::SharedHandleImageDescriptor image_descriptor;
    image_descriptor.sharedHandle = handle;
    image_descriptor.cTextureDescriptor = &descriptor;
    EXPECT_EQ(d3d::ExternalImageDXGI::Create(device_, &image_descriptor), nullptr);
    d3d::CloseSharedHandle(handle);
    // ElementsAre with one matcher asks for exactly one message, and AllOf asks that this same
    // message has both the cause at its start and the context with the label.
    EXPECT_THAT(
        TakeMessages(device_, &recorder_),
        ElementsAre(AllOf(::testing::StartsWith("Mip level count (2) is not 1."),
                          HasSubstr("validating that a D3D12 external image can be wrapped with "
                                    "[TextureDescriptor \"shared\"]"))));
}

// On an adapter whose small budget has evicted a heap that a submit uses, the submit's waits on
// an external image's fences reach the queue before the heap is made resident again, and both
// before the list executes.
class D3D12SubmitOrderTest : public D3D12SharedTextureMemoryTest {
  protected:
    // Sixty-four bits wide, so the sizes built from it are computed without a narrower
    // intermediate.
    static constexpr uint64_t kMiB = 1 << 20;
    D3D12SubmitOrderTest() {
        // 95% of it, 19 MiB, is the residency budget: four heaps of 4 MiB and a little more.
        runtime_->UpdateSettings(
            [](standin::Settings* settings) { settings->adapters[0].local_budget = 20 * kMiB; });
    }
};

TEST_F(D3D12SubmitOrderTest, WaitsComeBeforeResidencyAndExecution) {
    Shape shape;
    shape.width = 64;
    shape.height = 2;
    HANDLE handle = SharedTexture(shape);
    WGPUTextureDescriptor descriptor = {};
    descriptor.usage = WGPUTextureUsage_CopySrc | WGPUTextureUsage_CopyDst;
    descriptor.dimension = WGPUTextureDimension_2D;
    descriptor.size = {64, 2, 1};
    descriptor.format = WGPUTextureFormat_RGBA8Unorm;
    descriptor.mipLevelCount = 1;
    descriptor.sampleCount = 1;
    d3d::SharedHandleImageDescriptor image_descriptor;
    image_descriptor.sharedHandle = handle;
    image_descriptor.cTextureDescriptor = &descriptor;
    std::unique_ptr<d3d::ExternalImageDXGI> image =
        d3d::ExternalImageDXGI::Create(device_, &image_descriptor);
    ASSERT_NE(image, nullptr);
    // A first access gives a fence for the second to wait on.
    d3d::ExternalImageBeginAccessDesc begin;
    begin.usage = WGPUTextureUsage_CopyDst;
    WGPUTexture first_access = image->BeginAccess(&begin);
    ASSERT_NE(first_access, nullptr);
    d3d::ExternalImageFenceDesc signal;
    // Fills signal with the fence that the second access is given to wait on. The access itself
    // did no work; only its fence is wanted.
    image->EndAccess(first_access, &signal);
    wgpuTextureRelease(first_access);
    begin.usage = WGPUTextureUsage_CopySrc;
    // Declared initialised although the first access wrote nothing, so that the copy below can
    // read the texture without a clear of it first.
    begin.isInitialized = true;
    begin.waitFences = {signal};
    WGPUTexture texture = image->BeginAccess(&begin);
    ASSERT_NE(texture, nullptr);

    // Five heaps of 4 MiB with the zero buffer's go over the budget and evict the first's.
    std::vector<WGPUBuffer> buffers;
    // Five times 4 MiB is 20 MiB, more than the 19 MiB budget. The buffer made first has gone
    // unused the longest, which makes its heap the one to be evicted.
    for (int i = 0; i < 5; ++i) {
        buffers.push_back(CreateBuffer(
            WGPUBufferUsage_Storage | WGPUBufferUsage_CopyDst | WGPUBufferUsage_CopySrc, 4 * kMiB));
    }
    WGPUBuffer readback = CreateBuffer(WGPUBufferUsage_MapRead | WGPUBufferUsage_CopyDst, 4 * kMiB);
    // Two rows of 64 texels at 4 bytes are 512 bytes, and each row of 256 already meets the row
    // alignment of a copy.
    WGPUBuffer texels = CreateBuffer(WGPUBufferUsage_CopyDst, 64 * 4 * 2);
    WGPUCommandEncoder encoder = wgpuDeviceCreateCommandEncoder(device_, nullptr);
    // Reading the first buffer brings its evicted heap back into use. Together with the texture
    // copy in the same encoder, one submit has both a fence to wait on and heaps to make resident.
    wgpuCommandEncoderCopyBufferToBuffer(encoder, buffers[0], 0, readback, 0, 4 * kMiB);
    EncodeCopyTextureToBuffer(encoder, texture, 0, {0, 0, 0}, WGPUTextureAspect_All, texels, 0,
                              64 * 4, 2, {64, 2, 1});
    // Only calls with these names are compared, in the order in which they were recorded, so other
    // calls made by the submit do not disturb the check.
    std::vector<std::string> calls =
        SubmitAndTake(encoder, {"ID3D12CommandQueue::Wait", "ID3D12Device::MakeResident",
                                "ID3D12CommandQueue::ExecuteCommandLists"});
    // The first buffer's heap and the zero buffer's, which its lazy clear reads.
    EXPECT_THAT(calls, ElementsAre(::testing::StartsWith("ID3D12CommandQueue::Wait("),
                                   "ID3D12Device::MakeResident(2)",
                                   "ID3D12CommandQueue::ExecuteCommandLists(1)"));
    d3d::ExternalImageFenceDesc end;
    // The access is ended only after the submit that uses the texture, and before the test gives
    // up its reference to it.
    image->EndAccess(texture, &end);
    wgpuTextureRelease(texture);
    for (WGPUBuffer buffer : buffers) {
        wgpuBufferRelease(buffer);
    }
    wgpuBufferRelease(readback);
    wgpuBufferRelease(texels);
    image.reset();
    d3d::CloseSharedHandle(handle);
}

// Under a runtime whose queues have a sharing contract, as under a capture tool, an external
// image used as a swap-chain texture is reported to it once the work on it is submitted; an
// image that is not one is not.
class D3D12SharingContractTest : public D3D12SharedTextureMemoryTest {
  protected:
    D3D12SharingContractTest() {
        runtime_->UpdateSettings(
            [](platform::d3d_standin::Settings* settings) { settings->sharing_contract = true; });
    }
};

TEST_F(D3D12SharingContractTest, SwapChainTexturesOfExternalImagesReachIt) {
    runtime_->GetCallLog().SetEnabled(true);
    // Stops here if the device found no contract, so that its absence is not taken for a missing
    // report, nor a count of zero in the first round for a success.
    ASSERT_NE(GetDevice()->GetSharingContract(), nullptr);
    Shape shape;
    shape.width = 64;
    shape.height = 2;
    HANDLE handle = SharedTexture(shape);
    WGPUTextureDescriptor descriptor = {};
    descriptor.usage = WGPUTextureUsage_CopyDst;
    descriptor.dimension = WGPUTextureDimension_2D;
    descriptor.size = {64, 2, 1};
    descriptor.format = WGPUTextureFormat_RGBA8Unorm;
    descriptor.mipLevelCount = 1;
    descriptor.sampleCount = 1;
    d3d::SharedHandleImageDescriptor image_descriptor;
    image_descriptor.sharedHandle = handle;
    image_descriptor.cTextureDescriptor = &descriptor;
    std::unique_ptr<d3d::ExternalImageDXGI> image =
        d3d::ExternalImageDXGI::Create(device_, &image_descriptor);
    ASSERT_NE(image, nullptr);
    // The value of the bytes does not matter; they are there to give each access some work on the
    // texture.
    std::vector<uint8_t> texels(64 * 2 * 4, 9);
    // The same image is used in both rounds and only the swap-chain mark differs, so a change in
    // the count can come from nothing else.
    for (bool swap_chain_texture : {false, true}) {
        SCOPED_TRACE(swap_chain_texture);
        // Cleared in each round, so that the count covers one access only.
        runtime_->GetCallLog().Clear();
        d3d::ExternalImageBeginAccessDesc begin;
        begin.usage = WGPUTextureUsage_CopyDst;
        begin.isSwapChainTexture = swap_chain_texture;
        WGPUTexture texture = image->BeginAccess(&begin);
        ASSERT_NE(texture, nullptr);
        WGPUImageCopyTexture destination = {};
        destination.texture = texture;
        WGPUTextureDataLayout layout = {};
        layout.bytesPerRow = 64 * 4;
        layout.rowsPerImage = 2;
        WGPUExtent3D size = {64, 2, 1};
        wgpuQueueWriteTexture(queue_, &destination, texels.data(), texels.size(), &layout, &size);
        d3d::ExternalImageFenceDesc signal;
        // No submit is called by the test itself. The log is read after the access has ended, by
        // which point the write has to be submitted for the report to be there.
        image->EndAccess(texture, &signal);
        wgpuTextureRelease(texture);
        std::vector<std::string> log = runtime_->GetCallLog().Take();
        // The count must be exact: one report for the marked access, however many calls it made,
        // and none for the other.
        EXPECT_EQ(std::count(log.begin(), log.end(), "ID3D12SharingContract::Present(resource, 0)"),
                  swap_chain_texture ? 1 : 0);
    }
    EXPECT_THAT(TakeErrors(), ::testing::IsEmpty());
    d3d::CloseSharedHandle(handle);
}

// A shared NV12 resource imports as a multi-planar texture, which is sampled through views of
// its two plane slices, each in its plane's format, and copied out one plane at a time.
class D3D12MultiPlanarTest : public D3D12SharedTextureMemoryTest {
  protected:
    D3D12MultiPlanarTest() { required_features_.push_back(WGPUFeatureName_VornMultiPlanarFormats); }
};

TEST_F(D3D12MultiPlanarTest, PlanesAreSampledAndCopiedOnTheirOwn) {
    runtime_->GetCallLog().SetEnabled(true);
    ASSERT_TRUE(wgpuDeviceHasFeature(device_, WGPUFeatureName_VornMultiPlanarFormats));
    Shape shape;
    // NV12 stores one chroma pair for every 2 by 2 texels, so width and height have to be even; 8
    // by 4 gives a chroma plane of 4 by 2.
    shape.width = 8;
    shape.height = 4;
    shape.format = DXGI_FORMAT_NV12;
    HANDLE handle = SharedTexture(shape);
    // A borrowed pointer to the resource just made; the fixture's list holds the reference that
    // keeps it valid.
    ID3D12Resource* resource = resources_.back().Get();
    // Luma 8 × 4 bytes, chroma 4 × 2 pairs, where the resource's footprints put them.
    D3D12_RESOURCE_DESC desc = resource->GetDesc();
    D3D12_PLACED_SUBRESOURCE_FOOTPRINT layouts[2] = {};
    // With one mip level and one layer, the subresource index equals the plane index, so
    // layouts[0] describes luma and layouts[1] chroma.
    GetDevice()->GetD3D12Device()->GetCopyableFootprints(&desc, 0, 2, 0, layouts, nullptr, nullptr,
                                                         nullptr);
    // What the test expects of one plane. A row has 8 bytes in both: eight luma texels of one
    // byte, or four chroma pairs of two. The bytes vector starts empty and is filled below, row
    // after row without padding.
    struct Plane {
        WGPUTextureAspect aspect;
        WGPUTextureFormat format;
        WGPUExtent3D size;
        uint32_t row_bytes;
        DXGI_FORMAT dxgi;
        std::vector<uint8_t> bytes;
    };
    std::vector<Plane> planes = {
        {WGPUTextureAspect_Plane0Only,
         WGPUTextureFormat_R8Unorm,
         {8, 4, 1},
         8,
         DXGI_FORMAT_R8_UNORM,
         {}},
        {WGPUTextureAspect_Plane1Only,
         WGPUTextureFormat_RG8Unorm,
         {4, 2, 1},
         8,
         DXGI_FORMAT_R8G8_UNORM,
         {}},
    };
    auto* bytes = static_cast<platform::d3d_standin::Resource*>(resource)->Bytes();
    for (uint32_t index = 0; index < 2; ++index) {
        Plane& plane = planes[index];
        for (uint32_t y = 0; y < plane.size.height; ++y) {
            for (uint32_t x = 0; x < plane.row_bytes; ++x) {
                // Every byte gets a different value other than zero: luma runs from 1 to 3 * 16 +
                // 7 + 1 = 56 and chroma from 101 to 124. A mix-up of planes, rows or columns would
                // therefore show.
                const auto value = static_cast<uint8_t>(index * 100 + y * 16 + x + 1);
                // The resource keeps its rows RowPitch apart from the plane's own offset, while
                // the expected bytes are collected without gaps.
                bytes[layouts[index].Offset + y * layouts[index].Footprint.RowPitch + x] = value;
                plane.bytes.push_back(value);
            }
        }
    }

    WGPUSharedTextureMemory memory = Import(handle);
    d3d::CloseSharedHandle(handle);
    ASSERT_NE(memory, nullptr);
    ASSERT_THAT(TakeErrors(), ::testing::IsEmpty());
    WGPUSharedTextureMemoryProperties properties = {};
    wgpuSharedTextureMemoryGetProperties(memory, &properties);
    EXPECT_EQ(properties.format, WGPUTextureFormat_R8BG8Biplanar420Unorm);
    // CopyDst is not among the usages of a multi-planar format, which is why the planes were
    // filled through the resource's memory and not by a queue write.
    EXPECT_EQ(properties.usage, WGPUTextureUsage_CopySrc | WGPUTextureUsage_TextureBinding);
    // No descriptor is given, so the texture takes its shape from the memory's own properties.
    WGPUTexture texture = wgpuSharedTextureMemoryCreateTexture(memory, nullptr);
    WGPUSharedTextureMemoryBeginAccessDescriptor begin = {};
    // The planes were filled before the import, so the access has to keep what is there; otherwise
    // the copies at the end could not find the bytes.
    begin.initialized = true;
    ASSERT_TRUE(wgpuSharedTextureMemoryBeginAccess(memory, texture, &begin));

    // Both planes sampled by one dispatch.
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
    WGPUBindGroupLayout layout = wgpuComputePipelineGetBindGroupLayout(pipeline, 0);
    WGPUTextureView views[2] = {};
    for (uint32_t index = 0; index < 2; ++index) {
        WGPUTextureViewDescriptor view_descriptor = {};
        view_descriptor.format = planes[index].format;
        view_descriptor.dimension = WGPUTextureViewDimension_2D;
        view_descriptor.mipLevelCount = 1;
        view_descriptor.arrayLayerCount = 1;
        // The aspect picks the plane and the format has to be that plane's own: one channel for
        // luma, two for chroma.
        view_descriptor.aspect = planes[index].aspect;
        views[index] = wgpuTextureCreateView(texture, &view_descriptor);
    }
    // Two floats of 4 bytes. The buffer has storage usage only, so the shader's results are not
    // read back; the test looks at the views and the dispatch, and checks the bytes through the
    // copies.
    WGPUBuffer result = CreateBuffer(WGPUBufferUsage_Storage, 8);
    WGPUBindGroupEntry entries[3] = {};
    entries[0].binding = 0;
    entries[0].textureView = views[0];
    entries[1].binding = 1;
    entries[1].textureView = views[1];
    entries[2].binding = 2;
    entries[2].buffer = result;
    entries[2].size = 8;
    WGPUBindGroupDescriptor group_descriptor = {};
    group_descriptor.layout = layout;
    group_descriptor.entryCount = 3;
    group_descriptor.entries = entries;
    runtime_->GetCallLog().SetEnabled(true);
    // Cleared just before the bind group is made, so the calls taken next are the ones its
    // creation caused.
    runtime_->GetCallLog().Clear();
    WGPUBindGroup group = wgpuDeviceCreateBindGroup(device_, &group_descriptor);
    std::vector<std::string> views_made;
    for (const std::string& call : runtime_->GetCallLog().Take()) {
        // Entries with the word invalid are kept as well, so that a complaint from the runtime
        // would appear in the list and fail the exact match below.
        if (call.find("CreateShaderResourceView") != std::string::npos ||
            call.find("invalid") != std::string::npos) {
            views_made.push_back(call);
        }
    }
    // One view for each binding, in binding order, and each with its own plane slice and format
    // number.
    EXPECT_THAT(views_made,
                ElementsAre("ID3D12Device::CreateShaderResourceView(plane 0, format 61)",
                            "ID3D12Device::CreateShaderResourceView(plane 1, format 49)"));
    WGPUCommandEncoder encoder = wgpuDeviceCreateCommandEncoder(device_, nullptr);
    WGPUComputePassEncoder pass = wgpuCommandEncoderBeginComputePass(encoder, nullptr);
    wgpuComputePassEncoderSetPipeline(pass, pipeline);
    wgpuComputePassEncoderSetBindGroup(pass, 0, group, 0, nullptr);
    wgpuComputePassEncoderDispatchWorkgroups(pass, 1, 1, 1);
    wgpuComputePassEncoderEnd(pass);
    wgpuComputePassEncoderRelease(pass);
    // One dispatch reads both planes. The second filter brings any invalid entry into the result,
    // where it would break the match on a single element.
    EXPECT_THAT(SubmitAndTake(encoder, {"Dispatch(", "invalid"}),
                ElementsAre(HasSubstr("Dispatch(1, 1, 1)")));

    // Each plane copied out in its own format and extent.
    for (const Plane& plane : planes) {
        SCOPED_TRACE(plane.aspect);
        // Rows are 256 bytes apart in the buffer, so luma with four rows needs 1024 bytes and
        // chroma with two needs 512.
        const uint64_t size = 256 * plane.size.height;
        WGPUBuffer buffer = CreateBuffer(WGPUBufferUsage_CopyDst | WGPUBufferUsage_MapRead, size);
        WGPUCommandEncoder copy = wgpuDeviceCreateCommandEncoder(device_, nullptr);
        EncodeCopyTextureToBuffer(copy, texture, 0, {0, 0, 0}, plane.aspect, buffer, 0, 256,
                                  plane.size.height, plane.size);
        // The only filter is the word invalid, so an empty result means that the runtime raised no
        // complaint about the copy.
        EXPECT_THAT(SubmitAndTake(copy, {"invalid"}), ::testing::IsEmpty());
        std::vector<uint8_t> read = ReadBack(buffer, size);
        ASSERT_EQ(read.size(), size);
        std::vector<uint8_t> rows;
        for (uint32_t y = 0; y < plane.size.height; ++y) {
            // Keeps the first 8 of each 256 bytes, dropping the padding, so that the result is
            // packed like plane.bytes.
            rows.insert(rows.end(), read.begin() + y * 256,
                        read.begin() + y * 256 + plane.row_bytes);
        }
        EXPECT_EQ(rows, plane.bytes);
        wgpuBufferRelease(buffer);
    }
    WGPUSharedTextureMemoryEndAccessState state = {};
    // The access is ended while both the texture and the memory are still held; their releases
    // follow below.
    EXPECT_TRUE(wgpuSharedTextureMemoryEndAccess(memory, texture, &state));
    // Ending the access fills state with members that the caller owns, and they are freed here
    // once the result has been checked.
    wgpuSharedTextureMemoryEndAccessStateFreeMembers(state);
    EXPECT_THAT(TakeErrors(), ::testing::IsEmpty());
    wgpuBindGroupRelease(group);
    wgpuBufferRelease(result);
    for (WGPUTextureView view : views) {
        wgpuTextureViewRelease(view);
    }
    wgpuBindGroupLayoutRelease(layout);
    wgpuComputePipelineRelease(pipeline);
    wgpuShaderModuleRelease(module);
    wgpuTextureRelease(texture);
    wgpuSharedTextureMemoryRelease(memory);
}

}  // namespace
}  // namespace vorn::native::d3d12
