// Tests of the queue through the C functions on the null backend: buffer writes read back through
// mapping, their validation with its context, and the work-done notification in both forms
// around submissions and device loss.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "vorn/native/encoder_test_utils.h"
#include "vorn/native/instance.h"
#include "vorn/platform/platform.h"
#include "vorn/platform/tracing.h"
#include "vorn/platform/tracing_for_testing.h"

namespace vorn::native {
namespace {

using ::testing::ElementsAre;
using testing_utils::EncoderTest;

// Drives the queue through the C entry points and compares what comes back: bytes read through a
// mapping, error texts and callback statuses. MapAnswer and WorkDone collect statuses through the
// userdata pointer, so an empty vector means nothing was delivered yet and a second entry would
// show a repeated call. These recorders are locals and must outlive the delivery, which Flush,
// ProcessEvents and WaitAny are used to bring about. QueueTest adds the helpers for reading a
// buffer and requesting a future. The tracing scenario stands outside that fixture, builds its own
// device and reports through its exit code.
struct MapAnswer {
    std::vector<WGPUBufferMapAsyncStatus> statuses;
    static void On(WGPUBufferMapAsyncStatus status, void* userdata) {
        static_cast<MapAnswer*>(userdata)->statuses.push_back(status);
    }
};

// Separate from MapAnswer because the callback signature carries another status type. The tests
// give each request its own instance, so one entry is the right outcome for a request.
struct WorkDone {
    std::vector<WGPUQueueWorkDoneStatus> statuses;
    static void On(WGPUQueueWorkDoneStatus status, void* userdata) {
        static_cast<WorkDone*>(userdata)->statuses.push_back(status);
    }
};

class QueueTest : public EncoderTest {
  protected:
    /// The buffer's bytes, read through a mapping.
    std::vector<uint8_t> ReadBack(WGPUBuffer buffer, size_t size) {
        MapAnswer answer;
        // The callback gets a pointer to a local, so its answer has to arrive before this function
        // returns.
        wgpuBufferMapAsync(buffer, WGPUMapMode_Read, 0, size, &MapAnswer::On, &answer);
        null().Flush();
        // A non-fatal check, since the fatal GoogleTest assertions can't be used in a function
        // that returns a value; execution goes on even if mapping failed.
        EXPECT_THAT(answer.statuses, ElementsAre(WGPUBufferMapAsyncStatus_Success));
        const auto* bytes =
            static_cast<const uint8_t*>(wgpuBufferGetConstMappedRange(buffer, 0, size));
        std::vector<uint8_t> copy;
        // Without a mapped range the result is an empty vector, so callers that index into it must
        // check its size first.
        if (bytes != nullptr) {
            copy.assign(bytes, bytes + size);
        }
        // Unmapping comes after the copy because it ends the life of the mapped range; it also
        // lets the same buffer be mapped again.
        wgpuBufferUnmap(buffer);
        return copy;
    }

    // The mode decides which call may run the callback: WaitAnyOnly leaves it to
    // wgpuInstanceWaitAny, while AllowProcessEvents also lets wgpuInstanceProcessEvents run it.
    // `into` is stored as a raw pointer and must live until then.
    WGPUFuture WorkDoneFuture(WGPUCallbackMode mode, WorkDone* into) {
        WGPUQueueWorkDoneCallbackInfo info = {};
        info.mode = mode;
        info.callback = &WorkDone::On;
        info.userdata = into;
        return wgpuQueueOnSubmittedWorkDoneF(queue, info);
    }
};

TEST_F(QueueTest, WrittenBytesAreReadBackThroughMapping) {
    WGPUBuffer buffer = Buffer(32, WGPUBufferUsage_CopyDst | WGPUBufferUsage_MapRead);
    const uint8_t first[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    const uint8_t second[4] = {0xA0, 0xB0, 0xC0, 0xD0};
    wgpuQueueWriteBuffer(queue, buffer, 4, first, sizeof(first));
    // This overlaps the first write: bytes 4 to 11 hold 1 to 8, then bytes 8 to 11 become A0 B0 C0
    // D0, which leaves 1 to 4 in front of them. The result therefore shows that writes take effect
    // in call order.
    wgpuQueueWriteBuffer(queue, buffer, 8, second, sizeof(second));
    // Nothing is written for 0 bytes, even without data.
    wgpuQueueWriteBuffer(queue, buffer, 32, nullptr, 0);
    // Also covers the empty write above, whose offset of 32 is exactly the buffer's size: an empty
    // range at the end is accepted.
    ASSERT_EQ(Error(), "");
    // Bytes that no write touched are expected to read as zero. The two copies below repeat the
    // writes in the same order, as the overlap requires.
    std::vector<uint8_t> expected(32, 0);
    std::memcpy(expected.data() + 4, first, sizeof(first));
    std::memcpy(expected.data() + 8, second, sizeof(second));
    EXPECT_EQ(ReadBack(buffer, 32), expected);
}

TEST_F(QueueTest, BytesWrittenAtCreationAreReadBack) {
    WGPUBufferDescriptor descriptor = {};
    descriptor.size = 16;
    // Without CopyDst the queue could not write this buffer, so the bytes can come only from the
    // mapping made at creation.
    descriptor.usage = WGPUBufferUsage_MapRead;
    descriptor.mappedAtCreation = true;
    WGPUBuffer buffer = wgpuDeviceCreateBuffer(device, &descriptor);
    ReleaseLater([buffer] { wgpuBufferRelease(buffer); });
    auto* bytes = static_cast<uint8_t*>(wgpuBufferGetMappedRange(buffer, 0, 16));
    ASSERT_NE(bytes, nullptr);
    for (uint8_t i = 0; i < 16; ++i) {
        bytes[i] = static_cast<uint8_t>(i * 3);
    }
    // The creation mapping has to end before ReadBack can ask for a new one.
    wgpuBufferUnmap(buffer);
    std::vector<uint8_t> read = ReadBack(buffer, 16);
    // Fatal, because ReadBack returns an empty vector on failure and the loop below would index
    // past its end.
    ASSERT_EQ(read.size(), 16u);
    for (uint8_t i = 0; i < 16; ++i) {
        EXPECT_EQ(read[i], i * 3) << int{i};
    }
}

TEST_F(QueueTest, WritesAreCheckedWithTheirContext) {
    WGPUBuffer buffer = Buffer(16, WGPUBufferUsage_CopyDst | WGPUBufferUsage_MapRead, "b");
    WGPUBuffer no_copy = Buffer(16, WGPUBufferUsage_MapRead, "r");
    const uint8_t data[16] = {};
    struct Case {
        WGPUBuffer buffer;
        uint64_t offset;
        size_t size;
        const char* expected;
    };
    for (const Case& c : {
             // Each case breaks one rule. The range 12 + 8 = 20 passes the end at 16. The largest
             // offset, 2^64 - 4, is a multiple of 4 and so gets past the alignment check; adding 8
             // would wrap around to 4 and seem to fit, so the case catches a range check done with
             // a plain sum.
             Case{buffer, 2, 4,
                  "BufferOffset (2) is not a multiple of 4.\n"
                  " - While calling [Queue].WriteBuffer([Buffer \"b\"], (2 bytes), data, (4 "
                  "bytes))\n"},
             Case{buffer, 0, 6,
                  "Size (6) is not a multiple of 4.\n"
                  " - While calling [Queue].WriteBuffer([Buffer \"b\"], (0 bytes), data, (6 "
                  "bytes))\n"},
             Case{buffer, 12, 8,
                  "Write range (bufferOffset: 12, size: 8) does not fit in [Buffer \"b\"] size "
                  "(16).\n"
                  " - While calling [Queue].WriteBuffer([Buffer \"b\"], (12 bytes), data, (8 "
                  "bytes))\n"},
             Case{buffer, std::numeric_limits<uint64_t>::max() - 3, 8,
                  "Write range (bufferOffset: 18446744073709551612, size: 8) does not fit in "
                  "[Buffer \"b\"] size (16).\n"
                  " - While calling [Queue].WriteBuffer([Buffer \"b\"], (18446744073709551612 "
                  "bytes), data, (8 "
                  "bytes))\n"},
             Case{no_copy, 0, 4,
                  "[Buffer \"r\"] usage (BufferUsage::MapRead) doesn't include "
                  "BufferUsage::CopyDst.\n"
                  " - While calling [Queue].WriteBuffer([Buffer \"r\"], (0 bytes), data, (4 "
                  "bytes))\n"},
         }) {
        SCOPED_TRACE(c.offset);
        wgpuQueueWriteBuffer(queue, c.buffer, c.offset, data, c.size);
        // The full text includes the "While calling" line, which the messages compared through
        // Error() in the other tests leave out.
        EXPECT_EQ(FullError(), c.expected);
    }
    // A failed write writes nothing.
    EXPECT_EQ(ReadBack(buffer, 16), std::vector<uint8_t>(16, 0));
}

// A write of some bytes without them is refused, and nothing is written; the device goes on.
TEST_F(QueueTest, AMissingDataPointerWithASizeIsRefused) {
    WGPUBuffer buffer = Buffer(16, WGPUBufferUsage_CopyDst | WGPUBufferUsage_MapRead, "b");
    // Offset 0 and size 8 are aligned and fit in the 16 bytes, so the null pointer is all that can
    // be refused.
    wgpuQueueWriteBuffer(queue, buffer, 0, nullptr, 8);
    EXPECT_EQ(Error(), "The data to write is missing.");
    WGPUTexture texture = Texture(WGPUTextureFormat_RGBA8Unorm, WGPUTextureUsage_CopyDst, 4, 4);
    WGPUImageCopyTexture destination = {};
    destination.texture = texture;
    destination.aspect = WGPUTextureAspect_All;
    WGPUTextureDataLayout layout = {};
    // The layout matches the texture exactly: 4 texels of 4 bytes make 16 bytes a row, and 4 rows
    // make the 64 bytes passed as the data size. Again only the pointer is wrong.
    layout.bytesPerRow = 16;
    layout.rowsPerImage = 4;
    WGPUExtent3D size = {4, 4, 1};
    wgpuQueueWriteTexture(queue, &destination, nullptr, 64, &layout, &size);
    EXPECT_EQ(Error(), "The data to write is missing.");
    EXPECT_EQ(ReadBack(buffer, 16), std::vector<uint8_t>(16, 0));
    EXPECT_TRUE(null().recorder.lost.empty());
}

TEST_F(QueueTest, AMappedBufferCannotBeWritten) {
    WGPUBuffer buffer = Buffer(16, WGPUBufferUsage_CopyDst | WGPUBufferUsage_MapRead, "b");
    MapAnswer answer;
    // There is deliberately no Flush before the first write, which must find the map request still
    // pending. By the second write, after Error() has run, the mapping is expected to be complete,
    // so the order of these calls is part of the test.
    wgpuBufferMapAsync(buffer, WGPUMapMode_Read, 0, 16, &MapAnswer::On, &answer);
    const uint8_t data[4] = {1, 2, 3, 4};
    wgpuQueueWriteBuffer(queue, buffer, 0, data, 4);
    EXPECT_EQ(Error(), "[Buffer \"b\"] used in submit while pending map.");
    wgpuQueueWriteBuffer(queue, buffer, 0, data, 4);
    EXPECT_EQ(Error(), "[Buffer \"b\"] used in submit while mapped.");
    wgpuBufferUnmap(buffer);
    // Destroying ends the buffer's use but keeps the handle valid, so the last write still reaches
    // validation and gets its own message.
    wgpuBufferDestroy(buffer);
    wgpuQueueWriteBuffer(queue, buffer, 0, data, 4);
    EXPECT_EQ(Error(), "[Buffer \"b\"] used in submit while destroyed.");
}

TEST_F(QueueTest, WorkDoneFollowsTheSubmissions) {
    WGPUCommandEncoder encoder = Encoder();
    FinishAndSubmit(encoder);
    WorkDone callback;
    WorkDone future;
    wgpuQueueOnSubmittedWorkDone(queue, 0, &WorkDone::On, &callback);
    // The second member is the `completed` flag, which starts at 0 and is set by the wait.
    WGPUFutureWaitInfo wait = {WorkDoneFuture(WGPUCallbackMode_WaitAnyOnly, &future), 0};
    // Neither runs inside its call.
    EXPECT_TRUE(callback.statuses.empty());
    EXPECT_TRUE(future.statuses.empty());
    // A timeout of 0 polls without blocking, so success means the submitted work was already
    // finished or was completed during this call.
    EXPECT_EQ(wgpuInstanceWaitAny(null().instance, 1, &wait, 0), WGPUWaitStatus_Success);
    EXPECT_EQ(wait.completed, 1u);
    EXPECT_THAT(future.statuses, ElementsAre(WGPUQueueWorkDoneStatus_Success));
    // The callback form has no future to wait on, so its delivery has to be driven by a flush.
    null().Flush();
    EXPECT_THAT(callback.statuses, ElementsAre(WGPUQueueWorkDoneStatus_Success));
}

TEST_F(QueueTest, PendingWritesAreWaitedFor) {
    // A write not yet submitted is work that the notification waits for: the serial waited for is
    // one past the last submitted, which a tick then completes.
    WGPUBuffer buffer = Buffer(16, WGPUBufferUsage_CopyDst | WGPUBufferUsage_MapRead);
    const uint32_t word = 7;
    wgpuQueueWriteBuffer(queue, buffer, 0, &word, sizeof(word));
    WorkDone future;
    WGPUFutureWaitInfo wait = {WorkDoneFuture(WGPUCallbackMode_AllowProcessEvents, &future), 0};
    wgpuInstanceProcessEvents(null().instance);
    EXPECT_THAT(future.statuses, ElementsAre(WGPUQueueWorkDoneStatus_Success));
    // The callback already ran in ProcessEvents. Waiting on the completed future still succeeds,
    // and the size check below shows that it doesn't run the callback again.
    EXPECT_EQ(wgpuInstanceWaitAny(null().instance, 1, &wait, 0), WGPUWaitStatus_Success);
    EXPECT_EQ(future.statuses.size(), 1u);
}

// A lost device is reported as DeviceLost by both forms, whether the request came before the
// loss or after it.
TEST_F(QueueTest, BothFormsReportALostDeviceAsDeviceLost) {
    WorkDone callback_before;
    WorkDone future_before;
    const uint32_t word = 7;
    // Pending work, so that the requests wait.
    wgpuQueueWriteBuffer(queue, Buffer(16, WGPUBufferUsage_CopyDst), 0, &word, sizeof(word));
    wgpuQueueOnSubmittedWorkDone(queue, 0, &WorkDone::On, &callback_before);
    WGPUFutureWaitInfo wait_before = {WorkDoneFuture(WGPUCallbackMode_WaitAnyOnly, &future_before),
                                      0};
    wgpuDeviceForceLoss(device, WGPUDeviceLostReason_Undefined, "gone");
    WorkDone callback_after;
    WorkDone future_after;
    wgpuQueueOnSubmittedWorkDone(queue, 0, &WorkDone::On, &callback_after);
    WGPUFutureWaitInfo wait_after = {WorkDoneFuture(WGPUCallbackMode_WaitAnyOnly, &future_after),
                                     0};
    null().Flush();
    // The wait itself succeeds although the device is gone: its status says that the future
    // completed, while the loss is told by the status the callback receives.
    EXPECT_EQ(wgpuInstanceWaitAny(null().instance, 1, &wait_before, 0), WGPUWaitStatus_Success);
    EXPECT_EQ(wgpuInstanceWaitAny(null().instance, 1, &wait_after, 0), WGPUWaitStatus_Success);
    EXPECT_THAT(callback_before.statuses, ElementsAre(WGPUQueueWorkDoneStatus_DeviceLost));
    EXPECT_THAT(future_before.statuses, ElementsAre(WGPUQueueWorkDoneStatus_DeviceLost));
    EXPECT_THAT(callback_after.statuses, ElementsAre(WGPUQueueWorkDoneStatus_DeviceLost));
    EXPECT_THAT(future_after.statuses, ElementsAre(WGPUQueueWorkDoneStatus_DeviceLost));
    Errors();
}

// Asks for a work-done notification and maps a buffer under a tracing platform; ends the process
// with 0 when the traced events are the expected ones, and prints them.
[[noreturn]] void TraceWorkDoneAndMapping() {
    platform::tracing::TraceRecordingPlatform tracing;
    testing_utils::NullDevice null;
    // The recording platform is installed before the queue is used, so that the call sites find it
    // when they first ask for their category flag.
    reinterpret_cast<InstanceBase*>(null.instance)->SetPlatformForTesting(&tracing);
    WGPUQueue queue = wgpuDeviceGetQueue(null.device);
    WorkDone done;
    wgpuQueueOnSubmittedWorkDone(queue, 0, &WorkDone::On, &done);
    // Flushing here completes the notification before the mapping begins, which fixes the order of
    // the events compared below.
    null.Flush();
    WGPUBufferDescriptor descriptor = {};
    descriptor.usage = WGPUBufferUsage_MapRead;
    descriptor.size = 16;
    WGPUBuffer buffer = wgpuDeviceCreateBuffer(null.device, &descriptor);
    MapAnswer mapped;
    wgpuBufferMapAsync(buffer, WGPUMapMode_Read, 0, 16, &MapAnswer::On, &mapped);
    null.Flush();
    const std::vector<std::string> wanted = {
        "Queue::APIOnSubmittedWorkDone serial=1",
        "Queue::SubmittedWorkDone::Finished serial=0",
        "Buffer::TaskInFlight::Finished serial=0",
    };
    std::vector<std::string> found;
    for (const std::string& event : tracing.Events(platform::tracing::kPhaseBegin)) {
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test. Events of other call sites are dropped, and the remaining ones must equal `wanted`
        // in order and number.
        if (event.rfind("Queue::APIOnSubmittedWorkDone", 0) == 0 ||
            event.rfind("Queue::SubmittedWorkDone", 0) == 0 ||
            event.rfind("Buffer::TaskInFlight", 0) == 0) {
            found.push_back(event);
            std::fprintf(stderr, "%s\n", event.c_str());
        }
    }
    // Besides the events, each callback must have run exactly once.
    bool ok = found == wanted && done.statuses.size() == 1 && mapped.statuses.size() == 1;
    wgpuBufferRelease(buffer);
    wgpuQueueRelease(queue);
    std::fflush(stderr);
    // Ends the process without running destructors or exit handlers, hence the explicit releases
    // and flush before it. The exit code is what carries the verdict to the parent process.
    std::_Exit(ok ? 0 : 1);
}

// The events of work-done notifications and of buffer mapping, with their serials. A call site
// asks for its category flag once per process, so the scenario runs in a process of its own.
TEST(QueueTracing, WorkDoneAndMappingAreTracedWithTheirSerials) {
    // The "threadsafe" style starts the test binary afresh for the child, whereas a plain fork
    // would inherit category flags already cached by earlier tests.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(TraceWorkDoneAndMapping(), testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace vorn::native
