// Tests of the staging memory of uploads: the ring allocator and the dynamic uploader.

#include <cstdint>

#include "gtest/gtest.h"
#include "vorn/common/serial_queue.h"
#include "vorn/native/buffer.h"
#include "vorn/native/device.h"
#include "vorn/native/dynamic_uploader.h"
#include "vorn/native/ring_offset_allocator.h"
#include "vorn/native/test_utils.h"

namespace vorn::native {
namespace {

using testing_utils::NullDevice;

// Checks staging memory from the bottom up: the serial queue, then the ring allocator on bare
// offsets, then the uploader that combines both on a null device. The tests pass serials by hand
// and play the completed work themselves by calling Deallocate or ReleaseUpTo. The uploader tests
// get a fresh device from the fixture, so each starts with one ring that has no buffer yet.
constexpr uint64_t kMiB = 1024 * 1024;
constexpr uint64_t kInvalid = RingOffsetAllocator::kInvalidOffset;

TEST(SerialQueue, LaterValuesNeverLeaveEarlier) {
    SerialQueue<int> queue;
    queue.Enqueue(1, 5);
    queue.Enqueue(2, 3);  // joins the group of 5
    queue.Enqueue(3, 7);
    std::vector<int> released;
    // Value 2 was queued with serial 3 but waits in the group of 5, so serial 4 releases nothing.
    queue.ReleaseUpTo(4, [&](int value) { released.push_back(value); });
    EXPECT_TRUE(released.empty());
    queue.ReleaseUpTo(5, [&](int value) { released.push_back(value); });
    EXPECT_EQ(released, (std::vector<int>{1, 2}));
    queue.RemoveUpTo(100);
    EXPECT_TRUE(queue.Empty());
}

TEST(RingOffsetAllocator, AllocatesForwardAndReleasesBySerial) {
    RingOffsetAllocator ring(64);
    EXPECT_EQ(ring.Allocate(16, 1), 0u);
    // The aligned start leaves a gap that counts as used.
    EXPECT_EQ(ring.Allocate(8, 2, 32), 32u);
    // 16 bytes, a gap of 16 up to offset 32, and 8 bytes make 40.
    EXPECT_EQ(ring.GetUsedSize(), 40u);
    EXPECT_EQ(ring.Allocate(32, 3), kInvalid);  // 24 bytes remain
    ring.Deallocate(1);
    // The gap belongs to request 2, so only the first 16 bytes come back.
    EXPECT_EQ(ring.GetUsedSize(), 24u);
    // A serial older than every request changes nothing.
    ring.Deallocate(0);
    EXPECT_EQ(ring.GetUsedSize(), 24u);
    // 24 bytes are left at the end: a larger request wraps to the front.
    EXPECT_EQ(ring.Allocate(16, 3), 40u);
    // The used region ends at 56, leaving 8 bytes: too few for 12, which fit at the front because
    // bytes 0 to 15 are free.
    EXPECT_EQ(ring.Allocate(12, 4), 0u);
    // The 8 bytes skipped at the end count as used, giving 60 of 64.
    EXPECT_EQ(ring.GetUsedSize(), 24 + 16 + 8 + 12u);
    // The used region wraps now; only the bytes before its start are free.
    EXPECT_EQ(ring.Allocate(8, 5), kInvalid);
    ring.Deallocate(4);
    EXPECT_TRUE(ring.Empty());
    EXPECT_EQ(ring.GetUsedSize(), 0u);
}

TEST(RingOffsetAllocator, AnIdleRingWrapsWhenTheEndIsShort) {
    RingOffsetAllocator ring(4 * kMiB);
    EXPECT_EQ(ring.Allocate(4 * kMiB - 100, 1), 0u);
    ring.Deallocate(1);
    // Only 100 bytes lie behind the last request, yet the ring is empty, so the request starts
    // over at 0.
    EXPECT_EQ(ring.Allocate(kMiB, 2), 0u);
}

class DynamicUploaderTest : public ::testing::Test {
  protected:
    DynamicUploader* Uploader() {
        return reinterpret_cast<DeviceBase*>(null.device)->GetDynamicUploader();
    }

    NullDevice null;
};

TEST_F(DynamicUploaderTest, RingsServeSmallRequestsAndBuffersLargeOnes) {
    DynamicUploader* uploader = Uploader();
    ResultOrError<UploadAllocation> exact = uploader->Allocate(4 * kMiB, 1, 4);
    ASSERT_TRUE(exact.IsSuccess());
    UploadAllocation ring = exact.TakeValue();
    EXPECT_EQ(ring.startOffset, 0u);
    EXPECT_EQ(ring.stagingBuffer->GetSize(), 4 * kMiB);
    EXPECT_NE(ring.mappedPointer, nullptr);
    ring.mappedPointer[4 * kMiB - 1] = 1;  // the whole range is writable

    ResultOrError<UploadAllocation> larger = uploader->Allocate(4 * kMiB + 1, 1, 4);
    ASSERT_TRUE(larger.IsSuccess());
    UploadAllocation own = larger.TakeValue();
    EXPECT_EQ(own.startOffset, 0u);
    // One byte over the ring size selects a dedicated buffer, whose size is rounded up to a
    // multiple of 4.
    EXPECT_EQ(own.stagingBuffer->GetSize(), 4 * kMiB + 4);
    EXPECT_EQ(std::string(own.stagingBuffer->GetLabel()), "Vorn_DynamicUploaderStaging");
    EXPECT_EQ(uploader->GetTotalAllocatedSize(), 8 * kMiB + 4);
    EXPECT_FALSE(uploader->ShouldFlush());
}

TEST_F(DynamicUploaderTest, IdleRingsGoExceptTheLast) {
    DynamicUploader* uploader = Uploader();
    ASSERT_TRUE(uploader->Allocate(3 * kMiB, 1, 4).IsSuccess());
    // The first ring has 1 MiB left, so this request opens a second.
    ASSERT_TRUE(uploader->Allocate(3 * kMiB, 2, 4).IsSuccess());
    EXPECT_EQ(uploader->GetRingCountForTesting(), 2u);
    // Empties the first ring, which goes because it is not the last; serial 2 then empties the
    // remaining one, which stays.
    uploader->Deallocate(1);
    EXPECT_EQ(uploader->GetRingCountForTesting(), 1u);
    uploader->Deallocate(2);
    EXPECT_EQ(uploader->GetRingCountForTesting(), 1u);
}

TEST_F(DynamicUploaderTest, FlushIsAskedPastSixtyFourMebibytes) {
    DynamicUploader* uploader = Uploader();
    // Fifteen 4 MiB rings and a 4 MiB dedicated buffer hold exactly 64 MiB.
    for (int i = 0; i < 15; ++i) {
        ASSERT_TRUE(uploader->Allocate(4 * kMiB, 1, 4).IsSuccess());
    }
    // 4 MiB - 3 bytes is within the ring size, so it opens a sixteenth ring, which makes 64 MiB;
    // the next request opens a seventeenth and passes the threshold.
    ASSERT_TRUE(uploader->Allocate(4 * kMiB - 4 + 1, 1, 4).IsSuccess());
    ASSERT_TRUE(uploader->Allocate(4 * kMiB, 1, 4).IsSuccess());
    EXPECT_EQ(uploader->GetTotalAllocatedSize(), 68 * kMiB);
    EXPECT_TRUE(uploader->ShouldFlush());
}

TEST_F(DynamicUploaderTest, ReleasedStagingBuffersLiveUntilTheirSerial) {
    DynamicUploader* uploader = Uploader();
    WGPUBufferDescriptor descriptor = {};
    descriptor.usage = WGPUBufferUsage_MapWrite | WGPUBufferUsage_CopySrc;
    descriptor.size = 64;
    WGPUBuffer buffer = wgpuDeviceCreateBuffer(null.device, &descriptor);
    BufferBase* base = reinterpret_cast<BufferBase*>(buffer);
    uploader->ReleaseStagingBuffer(Ref<BufferBase>(base));
    EXPECT_EQ(uploader->GetTotalAllocatedSize(), 64u);
    // Drops the creator's reference; the one held by the uploader keeps the buffer alive.
    wgpuBufferRelease(buffer);
    EXPECT_TRUE(base->IsAlive());
    // Nothing was submitted in between, so this is the serial the buffer was queued under.
    uploader->Deallocate(reinterpret_cast<DeviceBase*>(null.device)->GetPendingCommandSerial());
    EXPECT_EQ(uploader->GetTotalAllocatedSize(), 0u);
}

}  // namespace
}  // namespace vorn::native
