// Tests of the resource allocator: heap categories, the extra array layers of tiled 2D arrays,
// and placed and committed buffers on the stand-in, through the C functions.

#include "vorn/native/d3d12/resource_allocator_manager.h"

#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "vorn/native/d3d12/buffer_d3d12.h"
#include "vorn/native/d3d12/device_d3d12.h"
#include "vorn/native/d3d12/test_device_d3d12.h"
#include "vorn/platform/d3d_standin/runtime.h"

namespace vorn::native::d3d12 {
namespace {

namespace standin = vorn::platform::d3d_standin;
using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::Not;

struct LayersCase {
    uint64_t width;
    uint32_t height;
    uint16_t layers;
    uint16_t mips;
    uint32_t samples;
    uint32_t bytes_per_block;
    uint32_t extra;
};

TEST(D3D12ExtraArrayLayers, OnlyLayoutsWhoseTiledSizeIsLargerGetMore) {
    const LayersCase kCases[] = {
        // Tiled 8 x 16 x 65536 = 8388608, linear 8388608: no extra layer.
        {1024, 1024, 2, 1, 1, 4, 0},
        // Chain height 1000, row bytes 4000: tiled 8 x 47 x 65536 = 24641536, linear
        // 4014080 x 6 = 24084480; compared as 98304 against 94208, one layer more.
        {1000, 1000, 6, 1, 1, 4, 1},
        // A single layer never needs any.
        {1000, 1000, 1, 1, 1, 4, 0},
    };
    for (const LayersCase& test : kCases) {
        SCOPED_TRACE(testing::Message() << test.width << "x" << test.height << "x" << test.layers);
        D3D12_RESOURCE_DESC desc = {};
        desc.Dimension = D3D12_RESOURCE_DIMENSION_TEXTURE2D;
        desc.Width = test.width;
        desc.Height = test.height;
        desc.DepthOrArraySize = test.layers;
        desc.MipLevels = test.mips;
        desc.SampleDesc = {test.samples, 0};
        EXPECT_EQ(ExtraArrayLayersForTiledLayout(desc, test.bytes_per_block), test.extra);
    }
}

TEST(D3D12HeapCategory, TierOneSeparatesBuffersPlainTexturesAndAttachments) {
    constexpr D3D12_RESOURCE_DIMENSION kBuffer = D3D12_RESOURCE_DIMENSION_BUFFER;
    constexpr D3D12_RESOURCE_DIMENSION kTexture = D3D12_RESOURCE_DIMENSION_TEXTURE2D;
    EXPECT_EQ(CategoryFor(kBuffer, D3D12_HEAP_TYPE_READBACK, D3D12_RESOURCE_FLAG_NONE, 2),
              ResourceHeapCategory::ReadbackAny);
    EXPECT_EQ(CategoryFor(kTexture, D3D12_HEAP_TYPE_DEFAULT, D3D12_RESOURCE_FLAG_NONE, 2),
              ResourceHeapCategory::DefaultAny);
    EXPECT_EQ(CategoryFor(kBuffer, D3D12_HEAP_TYPE_UPLOAD, D3D12_RESOURCE_FLAG_NONE, 1),
              ResourceHeapCategory::UploadBuffers);
    EXPECT_EQ(CategoryFor(kBuffer, D3D12_HEAP_TYPE_DEFAULT,
                          D3D12_RESOURCE_FLAG_ALLOW_UNORDERED_ACCESS, 1),
              ResourceHeapCategory::DefaultBuffers);
    EXPECT_EQ(CategoryFor(kTexture, D3D12_HEAP_TYPE_DEFAULT, D3D12_RESOURCE_FLAG_NONE, 1),
              ResourceHeapCategory::DefaultPlainTextures);
    EXPECT_EQ(
        CategoryFor(kTexture, D3D12_HEAP_TYPE_DEFAULT, D3D12_RESOURCE_FLAG_ALLOW_DEPTH_STENCIL, 1),
        ResourceHeapCategory::DefaultAttachmentTextures);
}

class D3D12AllocatorTest : public D3D12DeviceTestBase {
  protected:
    // The tests read the allocations from the call log.
    void SetUp() override {
        runtime_->GetCallLog().SetEnabled(true);
        D3D12DeviceTestBase::SetUp();
    }

    WGPUBuffer Buffer(uint64_t size) {
        WGPUBufferDescriptor descriptor = {};
        descriptor.usage = WGPUBufferUsage_Storage | WGPUBufferUsage_CopyDst;
        descriptor.size = size;
        return wgpuDeviceCreateBuffer(device_, &descriptor);
    }

    std::vector<std::string> AllocationCalls() {
        std::vector<std::string> calls;
        for (const std::string& call : runtime_->GetCallLog().Take()) {
            if (call.find("CreateHeap") != std::string::npos ||
                call.find("CreateCommittedResource") != std::string::npos) {
                calls.push_back(call);
            }
        }
        return calls;
    }

    ResourceAllocatorManager* Manager() { return GetDevice()->GetResourceAllocatorManager(); }
};

// On this adapter (resource heap tier 2) buffers share the heaps of any resource.
TEST_F(D3D12AllocatorTest, FourMebibytesArePlacedAndMoreIsCommitted) {
    runtime_->GetCallLog().Clear();
    WGPUBuffer placed = Buffer(4 << 20);
    EXPECT_THAT(AllocationCalls(), Contains("ID3D12Device::CreateHeap(4194304)"));
    EXPECT_EQ(Manager()->CountPlacedHeapsInUseForTesting(ResourceHeapCategory::DefaultAny), 2u);
    WGPUBuffer committed = Buffer((4 << 20) + 1);
    EXPECT_THAT(AllocationCalls(),
                Contains(HasSubstr("ID3D12Device::CreateCommittedResource(buffer, 4194305)")));
    WGPUBuffer small = Buffer(256);
    // A small buffer takes a block of a new heap: the zero buffer and the first fill theirs.
    EXPECT_EQ(Manager()->CountPlacedHeapsInUseForTesting(ResourceHeapCategory::DefaultAny), 3u);

    // Destroyed placed memory keeps its block until its serial has completed; the heap then
    // goes to the pool.
    wgpuBufferDestroy(placed);
    EXPECT_EQ(Manager()->CountPlacedHeapsInUseForTesting(ResourceHeapCategory::DefaultAny), 3u);
    wgpuQueueSubmit(queue_, 0, nullptr);
    wgpuDeviceTick(device_);
    wgpuDeviceTick(device_);
    EXPECT_EQ(Manager()->CountPlacedHeapsInUseForTesting(ResourceHeapCategory::DefaultAny), 2u);
    EXPECT_EQ(Manager()->GetPoolSizeForTesting(ResourceHeapCategory::DefaultAny), 1u);
    // The next heap of the category is the pooled one.
    runtime_->GetCallLog().Clear();
    WGPUBuffer again = Buffer(4 << 20);
    EXPECT_THAT(AllocationCalls(), Not(Contains(HasSubstr("CreateHeap"))));
    EXPECT_EQ(Manager()->GetPoolSizeForTesting(ResourceHeapCategory::DefaultAny), 0u);
    for (WGPUBuffer buffer : {placed, committed, small, again}) {
        wgpuBufferRelease(buffer);
    }
}

// Past 32 GiB neither way serves a request, and no resource is asked of the platform.
TEST_F(D3D12AllocatorTest, MoreThanThirtyTwoGibibytesIsAnAllocationFailure) {
    D3D12_RESOURCE_DESC desc = {};
    desc.Dimension = D3D12_RESOURCE_DIMENSION_BUFFER;
    desc.Width = (32ull << 30) + 65536;
    desc.Height = 1;
    desc.DepthOrArraySize = 1;
    desc.MipLevels = 1;
    desc.SampleDesc = {1, 0};
    desc.Layout = D3D12_TEXTURE_LAYOUT_ROW_MAJOR;
    runtime_->GetCallLog().Clear();
    ResultOrError<ResourceHeapAllocation> allocation = Manager()->AllocateMemory(
        D3D12_HEAP_TYPE_DEFAULT, desc, D3D12_RESOURCE_STATE_COMMON, 0, false);
    ASSERT_TRUE(allocation.IsError());
    EXPECT_EQ(allocation.TakeError()->GetMessage(), "Allocation failed");
    EXPECT_THAT(AllocationCalls(), ::testing::IsEmpty());
}

// A placed resource that the platform refuses leaves its heap unlocked, back in the residency
// list, and its block free, so the memory serves the next buffer.
TEST_F(D3D12AllocatorTest, ARefusedPlacedResourceGivesItsBlockBack) {
    uint64_t in_use = Manager()->CountPlacedHeapsInUseForTesting(ResourceHeapCategory::DefaultAny);
    runtime_->UpdateSettings([](standin::Settings* settings) {
        settings->create_placed_resource_result = static_cast<int32_t>(E_OUTOFMEMORY);
    });
    wgpuDevicePushErrorScope(device_, WGPUErrorFilter_OutOfMemory);
    WGPUBuffer refused = Buffer(4 << 20);
    struct Popped {
        WGPUErrorType type = WGPUErrorType_NoError;
        std::string message;
    } popped;
    wgpuDevicePopErrorScope(
        device_,
        [](WGPUErrorType type, const char* message, void* userdata) {
            auto* into = static_cast<Popped*>(userdata);
            into->type = type;
            into->message = message != nullptr ? message : "";
        },
        &popped);
    wgpuDeviceTick(device_);
    EXPECT_EQ(popped.type, WGPUErrorType_OutOfMemory);
    EXPECT_THAT(popped.message, ::testing::StartsWith("ID3D12Device::CreatePlacedResource"));
    EXPECT_EQ(Manager()->CountPlacedHeapsInUseForTesting(ResourceHeapCategory::DefaultAny), in_use);
    EXPECT_EQ(Manager()->GetPoolSizeForTesting(ResourceHeapCategory::DefaultAny), 1u);

    runtime_->UpdateSettings(
        [](standin::Settings* settings) { settings->create_placed_resource_result = 0; });
    runtime_->GetCallLog().Clear();
    WGPUBuffer made = Buffer(4 << 20);
    EXPECT_THAT(AllocationCalls(), Not(Contains(HasSubstr("CreateHeap"))));
    auto* buffer = static_cast<d3d12::Buffer*>(reinterpret_cast<BufferBase*>(made));
    ASSERT_NE(buffer->GetHeap(), nullptr);
    EXPECT_TRUE(buffer->GetHeap()->IsInLRU());
    EXPECT_FALSE(buffer->GetHeap()->IsResidencyLocked());
    wgpuBufferRelease(made);
    wgpuBufferRelease(refused);
}

}  // namespace
}  // namespace vorn::native::d3d12
