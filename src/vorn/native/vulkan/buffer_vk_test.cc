// Tests of Vulkan buffers on lavapipe through the C functions: sizes, writes, mapping, barriers.

#include "vorn/native/vulkan/buffer_vk.h"

#include <cstring>
#include <numeric>
#include <vector>

#include "gtest/gtest.h"
#include "vorn/native/vorn_native.h"
#include "vorn/native/vulkan/vulkan_test_utils.h"

namespace vorn::native::vulkan {
namespace {

// Drives Vulkan buffers through the public C calls and checks the outcome in mapped memory, in
// lazy clear counts, or on the native Buffer behind the handle. The wgpu calls take the handle
// device_, while device is the native object that supplies the recording context. SetUp creates
// the device before asking for its queue, and TearDown releases the queue before the base class
// tears down. Tests that read data back use MapForReading, which turns the asynchronous map into a
// blocking call.
class BufferTest : public testing::VulkanTest {
  protected:
    void SetUp() override {
        VulkanTest::SetUp();
        device = CreateDevice();
        // A failure here leaves SetUp with queue still null; gtest then skips the test body but
        // still runs TearDown, hence the null check there.
        ASSERT_NE(device, nullptr);
        queue = wgpuDeviceGetQueue(device_);
    }
    void TearDown() override {
        if (queue != nullptr) {
            wgpuQueueRelease(queue);
        }
        VulkanTest::TearDown();
    }

    WGPUBuffer MakeBuffer(uint64_t size, WGPUBufferUsageFlags usage, bool mapped = false) {
        WGPUBufferDescriptor descriptor = {};
        descriptor.size = size;
        descriptor.usage = usage;
        descriptor.mappedAtCreation = mapped;
        return wgpuDeviceCreateBuffer(device_, &descriptor);
    }

    // Maps the buffer for reading, ticking the device until the callback has run.
    WGPUBufferMapAsyncStatus MapForReading(WGPUBuffer buffer, size_t size) {
        WGPUBufferMapAsyncStatus status = WGPUBufferMapAsyncStatus_Unknown;
        bool done = false;
        struct Answer {
            WGPUBufferMapAsyncStatus* status;
            bool* done;
        } answer = {&status, &done};
        // The lambda must convert to a plain C function pointer, so it captures nothing and
        // reaches the locals through userdata. They live in this stack frame, so the callback has
        // to run before the function returns.
        wgpuBufferMapAsync(
            buffer, WGPUMapMode_Read, 0, size,
            [](WGPUBufferMapAsyncStatus status, void* userdata) {
                auto* answer = static_cast<Answer*>(userdata);
                *answer->status = status;
                *answer->done = true;
            },
            &answer);
        testing::TickUntil(device_, done);
        return status;
    }

    Device* device = nullptr;
    WGPUQueue queue = nullptr;
};

TEST_F(BufferTest, AllocatedSizesHoldWholeWordsAndAnExtraByteForVertices) {
    struct Case {
        uint64_t size;
        WGPUBufferUsageFlags usage;
        uint64_t allocated;
    };
    // Size 0 still gets one word and 6 rounds up to 8. With Vertex or Index, 4 + 1 = 5 rounds up
    // to 8. Uniform adds no byte: 16 stays 16, where 17 would have become 20.
    const Case cases[] = {
        {0, WGPUBufferUsage_CopyDst, 4},   {4, WGPUBufferUsage_Vertex, 8},
        {4, WGPUBufferUsage_Index, 8},     {6, WGPUBufferUsage_CopyDst, 8},
        {16, WGPUBufferUsage_Uniform, 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        WGPUBuffer buffer = MakeBuffer(c.size, c.usage);
        EXPECT_EQ(GetBufferAllocatedSize(buffer), c.allocated);
        wgpuBufferRelease(buffer);
    }
    EXPECT_TRUE(callbacks_.uncaptured.empty());
}

TEST_F(BufferTest, WrittenBytesAreReadBackThroughAMapping) {
    std::vector<uint32_t> data(1024);
    // The words run from 0xAB000000 to 0xAB0003FF, all different and none zero, so shifted or
    // merely cleared memory fails the comparison.
    std::iota(data.begin(), data.end(), 0xAB000000u);
    WGPUBuffer buffer =
        MakeBuffer(data.size() * 4, WGPUBufferUsage_MapRead | WGPUBufferUsage_CopyDst);
    wgpuQueueWriteBuffer(queue, buffer, 0, data.data(), data.size() * 4);
    // Overwrite a range in the middle with a second write.
    uint32_t patch[4] = {1, 2, 3, 4};
    // Byte offset 400 is word 100, so words 100 to 103 are replaced. The writes must take effect
    // in call order: the other way round, word 100 would read 0xAB000064 instead of 1.
    wgpuQueueWriteBuffer(queue, buffer, 400, patch, sizeof(patch));
    wgpuQueueSubmit(queue, 0, nullptr);
    ASSERT_EQ(MapForReading(buffer, data.size() * 4), WGPUBufferMapAsyncStatus_Success);
    const auto* mapped =
        static_cast<const uint32_t*>(wgpuBufferGetConstMappedRange(buffer, 0, data.size() * 4));
    ASSERT_NE(mapped, nullptr);
    std::memcpy(data.data() + 100, patch, sizeof(patch));
    EXPECT_EQ(std::vector<uint32_t>(mapped, mapped + data.size()), data);
    wgpuBufferUnmap(buffer);
    wgpuBufferRelease(buffer);
    EXPECT_TRUE(callbacks_.uncaptured.empty());
}

TEST_F(BufferTest, AMapWriteBufferIsWrittenInPlaceAtCreation) {
    WGPUBuffer buffer = MakeBuffer(64, WGPUBufferUsage_MapWrite | WGPUBufferUsage_CopySrc, true);
    auto* mapped = static_cast<uint8_t*>(wgpuBufferGetMappedRange(buffer, 0, 64));
    ASSERT_NE(mapped, nullptr);
    // The opaque handle is reinterpreted as the base class first and only then downcast. The
    // result takes no reference of its own, so it is used only before the release.
    Buffer* vulkan = static_cast<Buffer*>(reinterpret_cast<BufferBase*>(buffer));
    // The range starts at offset 0, so equal addresses mean the caller writes straight into the
    // buffer's own mapped memory.
    EXPECT_EQ(mapped, vulkan->GetMappedPointer()) << "no staging buffer in between";
    std::memset(mapped, 0x5A, 64);
    wgpuBufferUnmap(buffer);
    wgpuBufferRelease(buffer);
    EXPECT_TRUE(callbacks_.uncaptured.empty());
}

TEST_F(BufferTest, AMapReadBufferMappedAtCreationReadsBackItsBytes) {
    // There is no MapWrite usage: mapping at creation is enough to make the range writable.
    WGPUBuffer buffer = MakeBuffer(16, WGPUBufferUsage_MapRead | WGPUBufferUsage_CopyDst, true);
    auto* mapped = static_cast<uint32_t*>(wgpuBufferGetMappedRange(buffer, 0, 16));
    ASSERT_NE(mapped, nullptr);
    for (uint32_t i = 0; i < 4; ++i) {
        mapped[i] = 0x1000 + i;
    }
    // The mapping from creation has to end first, as a buffer that is still mapped cannot be
    // mapped again.
    wgpuBufferUnmap(buffer);
    ASSERT_EQ(MapForReading(buffer, 16), WGPUBufferMapAsyncStatus_Success);
    const auto* read = static_cast<const uint32_t*>(wgpuBufferGetConstMappedRange(buffer, 0, 16));
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read[3], 0x1003u);
    wgpuBufferUnmap(buffer);
    wgpuBufferRelease(buffer);
    EXPECT_TRUE(callbacks_.uncaptured.empty());
}

TEST_F(BufferTest, ReadsOfUsagesAlreadySeenNeedNoBarrierAndWritesDo) {
    WGPUBuffer handle =
        MakeBuffer(64, WGPUBufferUsage_CopySrc | WGPUBufferUsage_Uniform | WGPUBufferUsage_Storage);
    Buffer* buffer = static_cast<Buffer*>(reinterpret_cast<BufferBase*>(handle));
    CommandRecordingContext* context = device->GetPendingRecordingContext();
    VkBufferMemoryBarrier barrier;
    VkPipelineStageFlags source = 0;
    VkPipelineStageFlags destination = 0;
    // Each call moves the buffer's last usage on, so the order of the calls below matters. The
    // stages are zeroed because ComputeUsageBarrier ORs into them, and bits of an earlier
    // transition would spoil the comparisons. The barrier is inspected only after calls that
    // return true, since otherwise it need not be filled.
    auto transition = [&](WGPUBufferUsageFlags usage) {
        source = destination = 0;
        return buffer->ComputeUsageBarrier(context, usage, &barrier, &source, &destination);
    };
    // The first use needs none, nor does the same read again.
    EXPECT_FALSE(transition(WGPUBufferUsage_CopySrc));
    EXPECT_FALSE(transition(WGPUBufferUsage_CopySrc));
    // A read by another stage waits for the earlier one.
    EXPECT_TRUE(transition(WGPUBufferUsage_Uniform));
    // The source side describes the usage being left, CopySrc, and the destination side the one
    // being entered.
    EXPECT_EQ(source, VkPipelineStageFlags{VK_PIPELINE_STAGE_TRANSFER_BIT});
    EXPECT_EQ(barrier.srcAccessMask, VkAccessFlags{VK_ACCESS_TRANSFER_READ_BIT});
    EXPECT_EQ(barrier.dstAccessMask, VkAccessFlags{VK_ACCESS_UNIFORM_READ_BIT});
    EXPECT_TRUE(transition(WGPUBufferUsage_Storage));
    EXPECT_EQ(source, VkPipelineStageFlags{VK_PIPELINE_STAGE_VERTEX_SHADER_BIT |
                                           VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT |
                                           VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT});
    EXPECT_EQ(barrier.dstAccessMask,
              VkAccessFlags{VK_ACCESS_SHADER_READ_BIT | VK_ACCESS_SHADER_WRITE_BIT});
    EXPECT_EQ(barrier.size, 64u);
    // After a write even the same usage waits.
    EXPECT_TRUE(transition(WGPUBufferUsage_Storage));
    wgpuBufferRelease(handle);
}

TEST_F(BufferTest, LazyClearsZeroAPartlyWrittenBuffer) {
    // A whole write initialises a buffer without a clear; the uploader's staging memory counts
    // clears of its own, the same for both writes.
    WGPUBuffer whole = MakeBuffer(64, WGPUBufferUsage_CopyDst);
    std::vector<uint8_t> bytes(64, 1);
    uint64_t before_whole = GetLazyClearCount(device_);
    wgpuQueueWriteBuffer(queue, whole, 0, bytes.data(), bytes.size());
    uint64_t whole_clears = GetLazyClearCount(device_) - before_whole;
    wgpuBufferRelease(whole);

    WGPUBuffer buffer = MakeBuffer(64, WGPUBufferUsage_MapRead | WGPUBufferUsage_CopyDst);
    uint32_t word = 0xFFFFFFFF;
    uint64_t before_part = GetLazyClearCount(device_);
    // Offset 8 with 4 bytes covers word 2 only. The clear for the other 60 bytes must come before
    // the write, or it would wipe the new word.
    wgpuQueueWriteBuffer(queue, buffer, 8, &word, 4);
    // If the whole write counted n clears, this one must count n + 1, the extra one being the
    // buffer's own.
    EXPECT_EQ(GetLazyClearCount(device_) - before_part, whole_clears + 1);
    uint64_t clears = GetLazyClearCount(device_);
    ASSERT_EQ(MapForReading(buffer, 64), WGPUBufferMapAsyncStatus_Success);
    const auto* read = static_cast<const uint32_t*>(wgpuBufferGetConstMappedRange(buffer, 0, 64));
    ASSERT_NE(read, nullptr);
    for (uint32_t i = 0; i < 16; ++i) {
        EXPECT_EQ(read[i], i == 2 ? 0xFFFFFFFFu : 0u) << i;
    }
    // Mapping an initialised buffer clears nothing.
    EXPECT_EQ(GetLazyClearCount(device_), clears);
    wgpuBufferUnmap(buffer);
    wgpuBufferRelease(buffer);
}

}  // namespace
}  // namespace vorn::native::vulkan
