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

namespace vorn::native::d3d12 {
namespace {

using ::testing::AllOf;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

class D3D12SharedTextureMemoryTest : public D3D12DeviceTestBase {
  protected:
    // The sharing features are experimental.
    D3D12SharedTextureMemoryTest() {
        unsafe_instance_ = true;
        required_features_ = {WGPUFeatureName_SharedTextureMemoryDXGISharedHandle,
                              WGPUFeatureName_SharedFenceDXGISharedHandle};
    }
    struct Shape {
        uint64_t width = 16;
        uint32_t height = 8;
        uint16_t layers = 1;
        D3D12_RESOURCE_FLAGS flags = D3D12_RESOURCE_FLAG_ALLOW_SIMULTANEOUS_ACCESS;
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
        desc.MipLevels = 1;
        desc.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
        desc.SampleDesc = {1, 0};
        desc.Flags = shape.flags;
        ComPtr<ID3D12Resource> resource;
        ID3D12Device* native = GetDevice()->GetD3D12Device();
        EXPECT_EQ(native->CreateCommittedResource(&heap, D3D12_HEAP_FLAG_SHARED, &desc,
                                                  D3D12_RESOURCE_STATE_COMMON, nullptr,
                                                  IID_PPV_ARGS(&resource)),
                  S_OK);
        HANDLE handle = nullptr;
        EXPECT_EQ(
            native->CreateSharedHandle(resource.Get(), nullptr, GENERIC_ALL, nullptr, &handle),
            S_OK);
        resources_.push_back(resource);
        return handle;
    }

    WGPUSharedTextureMemory Import(HANDLE handle) {
        WGPUSharedTextureMemoryDXGISharedHandleDescriptor dxgi = {};
        dxgi.chain.sType = WGPUSType_SharedTextureMemoryDXGISharedHandleDescriptor;
        dxgi.handle = handle;
        WGPUSharedTextureMemoryDescriptor descriptor = {};
        descriptor.nextInChain = &dxgi.chain;
        return wgpuDeviceImportSharedTextureMemory(device_, &descriptor);
    }

    std::vector<ComPtr<ID3D12Resource>> resources_;
};

TEST_F(D3D12SharedTextureMemoryTest, PropertiesFollowTheResourceAndItsFlags) {
    Shape plain;
    Shape renderable;
    // Exactly the device's maxTextureDimension2D, which is the default limit's 8192.
    renderable.width = 8192;
    renderable.height = 2;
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
    layers.width = 8193;
    Shape wide;
    wide.width = 8193;
    Shape tall;
    tall.height = 8193;
    Shape exclusive;
    exclusive.flags = D3D12_RESOURCE_FLAG_NONE;
    for (const Shape& shape : {layers, wide, tall, exclusive}) {
        HANDLE handle = SharedTexture(shape);
        wgpuSharedTextureMemoryRelease(Import(handle));
        d3d::CloseSharedHandle(handle);
    }
    wgpuSharedTextureMemoryRelease(Import(nullptr));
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
    begin.initialized = false;
    ASSERT_TRUE(wgpuSharedTextureMemoryBeginAccess(memory, texture, &begin));

    std::vector<uint8_t> data(16 * 4 * 8);
    for (size_t i = 0; i < data.size(); ++i) {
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
    WGPUBuffer readback = CreateBuffer(WGPUBufferUsage_CopyDst | WGPUBufferUsage_MapRead, 2048);
    WGPUCommandEncoder encoder = wgpuDeviceCreateCommandEncoder(device_, nullptr);
    EncodeCopyTextureToBuffer(encoder, texture, 0, {0, 0, 0}, WGPUTextureAspect_All, readback, 0,
                              256, 8, size);
    WGPUCommandBuffer commands = wgpuCommandEncoderFinish(encoder, nullptr);
    wgpuQueueSubmit(queue_, 1, &commands);
    std::vector<uint8_t> bytes = ReadBack(readback, 2048);
    EXPECT_EQ(TakeErrors(), std::vector<std::string>{});
    ASSERT_EQ(bytes.size(), 2048u);
    auto* shared = static_cast<platform::d3d_standin::Resource*>(resources_[0].Get());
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
    EXPECT_EQ(ReadBack(buffer, texels.size()), texels);
    image->EndAccess(read, &signal);
    wgpuTextureRelease(read);
    wgpuBufferRelease(buffer);
    EXPECT_THAT(TakeErrors(), ::testing::IsEmpty());

    WGPUTextureDescriptor wider = descriptor;
    wider.size.width = 128;
    image_descriptor.cTextureDescriptor = &wider;
    EXPECT_EQ(d3d::ExternalImageDXGI::Create(device_, &image_descriptor), nullptr);
    d3d::TextureImageDescriptor texture_descriptor;
    texture_descriptor.cTextureDescriptor = &descriptor;
    EXPECT_EQ(d3d::ExternalImageDXGI::Create(device_, &texture_descriptor), nullptr);
    std::vector<std::string> errors = TakeErrors();
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_THAT(errors[1],
                HasSubstr("descriptor is not an ExternalImageDescriptorDXGISharedHandle"));
    d3d::CloseSharedHandle(handle);
}

// The whole texts of the uncaptured errors reported since the last call.
std::vector<std::string> TakeMessages(WGPUDevice device,
                                      testing_utils::CallbackRecorder* recorder) {
    wgpuDeviceTick(device);
    std::vector<std::string> messages;
    for (const testing_utils::RecordedError& error : recorder->uncaptured) {
        messages.push_back(error.message);
    }
    recorder->uncaptured.clear();
    return messages;
}

// Imports through the C functions with the chain that `kinds` lists, in order: the DXGI
// descriptors name no handle, so only the chain and the feature checks can pass or fail.
void ImportWithChain(WGPUDevice device, bool fence, const std::vector<WGPUSType>& kinds) {
    std::vector<WGPUChainedStruct> chain(kinds.size());
    for (size_t i = 0; i < kinds.size(); ++i) {
        chain[i].sType = kinds[i];
        chain[i].next = i + 1 < kinds.size() ? &chain[i + 1] : nullptr;
    }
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

struct ImportCase {
    const char* name;
    bool fence;
    std::vector<WGPUSType> chain;
    // The start of the message, and a part of it that must follow.
    std::string first_line;
    std::string detail;
};

constexpr char kBranchMismatch[] =
    "Expected chain root to match one of the following branch types with optional extensions:";

// Imports whose chain is not exactly the one DXGI shared-handle descriptor are refused with the
// branches that are allowed, on a device that has the features or not.
std::vector<ImportCase> ChainCases() {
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
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_THAT(messages[0], ::testing::StartsWith(test.first_line));
        EXPECT_THAT(messages[0], HasSubstr(test.detail));
    }
}

TEST_F(D3D12SharedTextureMemoryTest, ImportsTakeExactlyTheDXGIDescriptor) {
    ExpectRefusals(device_, &recorder_, ChainCases());
}

// A device without the sharing features looks at the chain first, then names the feature.
class D3D12ImportWithoutFeaturesTest : public D3D12DeviceTestBase {};

TEST_F(D3D12ImportWithoutFeaturesTest, ChainsThenFeaturesAreChecked) {
    std::vector<ImportCase> cases = ChainCases();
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
    descriptor.mipLevelCount = 2;
    descriptor.sampleCount = 1;
    d3d::SharedHandleImageDescriptor image_descriptor;
    image_descriptor.sharedHandle = handle;
    image_descriptor.cTextureDescriptor = &descriptor;
    EXPECT_EQ(d3d::ExternalImageDXGI::Create(device_, &image_descriptor), nullptr);
    d3d::CloseSharedHandle(handle);
    EXPECT_THAT(
        TakeMessages(device_, &recorder_),
        ElementsAre(AllOf(::testing::StartsWith("Mip level count (2) is not 1."),
                          HasSubstr("validating that a D3D12 external image can be wrapped with "
                                    "[TextureDescriptor \"shared\"]"))));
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
    std::vector<uint8_t> texels(64 * 2 * 4, 9);
    for (bool swap_chain_texture : {false, true}) {
        SCOPED_TRACE(swap_chain_texture);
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
        image->EndAccess(texture, &signal);
        wgpuTextureRelease(texture);
        std::vector<std::string> log = runtime_->GetCallLog().Take();
        EXPECT_EQ(std::count(log.begin(), log.end(), "ID3D12SharingContract::Present(resource, 0)"),
                  swap_chain_texture ? 1 : 0);
    }
    EXPECT_THAT(TakeErrors(), ::testing::IsEmpty());
    d3d::CloseSharedHandle(handle);
}

}  // namespace
}  // namespace vorn::native::d3d12
