// Tests of SerialFence over a fake fence: completed serials, waits, signals and removed devices.

#include "vorn/native/d3d/serial_fence_d3d.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "gtest/gtest.h"
#include "vorn/native/error_data.h"
#include "vorn/platform/d3d_standin/fence_timeline.h"
#include "vorn/platform/platform.h"
#include "vorn/platform/tracing_for_testing.h"

namespace vorn::native::d3d {
namespace {

namespace standin = vorn::platform::d3d_standin;

// Runs SerialFence on fakes in place of the Direct3D fence, queue and device, so that the GPU's
// progress is a number the test sets. A Rig ties the fakes together: its queue asks the
// SerialFence for completed serials, which reads the fake fence, and WaitForSerial in turn calls
// back into the queue. Tests build a Rig with given submitted and completed serials, then change
// the fence behind the queue's back and compare answers, recorded calls and errors. Tracing is
// tested in a process of its own.
constexpr uint64_t kRemoved = std::numeric_limits<uint64_t>::max();
constexpr HRESULT kFail = static_cast<HRESULT>(0x80004005);
constexpr HRESULT kDeviceRemoved = static_cast<HRESULT>(0x887A0005);
// Unlike kDeviceRemoved, this code comes out of the HRESULT check as an Internal error, not as a
// lost device; the completed-serial cases rely on the difference.
constexpr HRESULT kDeviceHung = static_cast<HRESULT>(0x887A0006);

// --- Fakes ---------------------------------------------------------------------------------------

// Lives on the test's stack; the references that ComPtr counts are not its owners.
struct Uncounted {
    // ComPtr calls these when it takes and drops a reference. They keep no count and free nothing,
    // so the fake lives exactly as long as the object that holds it.
    ULONG AddRef() { return 1; }
    ULONG Release() { return 1; }
};

// Stands for both the fence and the GPU behind it. SetEventOnCompletion moves the value on and
// sets the event before it returns, so the wait that follows finds the event set and no second
// thread is needed.
struct FakeFence : Uncounted {
    uint64_t completed = 0;
    // The value the fence reaches while a thread waits on it: the GPU's progress meanwhile.
    uint64_t completed_after_wait = 0;
    HRESULT set_event_result = S_OK;
    std::vector<uint64_t> waited_values;

    UINT64 GetCompletedValue() { return completed; }
    HRESULT SetEventOnCompletion(UINT64 value, HANDLE event) {
        // Recorded before the failure check, so a call that fails is listed too.
        waited_values.push_back(value);
        if (FAILED(set_event_result)) {
            return set_event_result;
        }
        // A value already reached leaves the fence alone; otherwise completed_after_wait, often 0
        // in the cases, could move it backwards.
        if (completed < value) {
            completed = completed_after_wait;
        }
        // The platform would never set the event, and the wait would never end.
        EXPECT_GE(completed, value) << "a wait for a value the fence does not reach";
        // Set even when the expectation above has failed, so that the test reports the failure
        // instead of hanging in Wait.
        standin::SetPlatformEvent(event);
        return S_OK;
    }
};

// Records the signal whatever result it returns and leaves the fence's value as it was, so
// signalled serials stay in flight until a test moves the fence.
struct FakeSignaller : Uncounted {
    HRESULT result = S_OK;
    std::vector<std::pair<FakeFence*, uint64_t>> signals;

    HRESULT Signal(FakeFence* fence, UINT64 value) {
        signals.push_back({fence, value});
        return result;
    }
};

struct FakeDevice {
    HRESULT removed_reason = S_OK;
    // Lets a test show that the reason is asked for once on removal and not at all otherwise.
    int removed_reason_calls = 0;

    HRESULT GetDeviceRemovedReason() {
        ++removed_reason_calls;
        return removed_reason;
    }
};

// The context texts open the expected messages, as in "Fake signal failed with ...", so changing
// one here means changing the cases that quote it.
struct FakeTraits {
    using NativeFence = FakeFence;
    using Signaller = FakeSignaller;
    using NativeDevice = FakeDevice;
    static constexpr const char* kSignalTraceName = "FakeDevice::SignalFence";
    static constexpr const char* kSignalContext = "Fake signal";
    static constexpr const char* kSetEventContext = "Fake set event";
    static constexpr const char* kRemovedReasonContext = "FakeDevice::GetDeviceRemovedReason";
};

using FakeSerialFence = SerialFence<FakeTraits>;

// A queue whose completed serial comes from the fence, as the devices' queues' do.
class FakeQueue final : public ExecutionQueueBase {
  public:
    FakeQueue(FakeSerialFence* fence, FakeDevice* device) : fence_(fence), device_(device) {}

    void ForceEventualFlushOfCommands() override {}
    MaybeError WaitForIdleForDestruction() override { return {}; }
    bool HasPendingCommands() const override { return false; }

  private:
    // CheckPassedSerials gets its value here. WaitForSerial therefore passes through the queue and
    // back into the same SerialFence, and an error for a removed device travels the same way out.
    ResultOrError<ExecutionSerial> CheckAndUpdateCompletedSerials() override {
        return fence_->CheckAndUpdateCompletedSerials(this, device_);
    }

    FakeSerialFence* fence_;
    FakeDevice* device_;
};

// A device's fence with its queue, `submitted` serials handed to the GPU, of which the queue saw
// `completed` finish.
struct Rig {
    // The fence must be in place before CheckPassedSerials, which reads it through the queue.
    Rig(uint64_t submitted, uint64_t completed) {
        serial_fence.SetNativeFence(ComPtr<FakeFence>(&fence));
        auto event = FenceEvent::Create();
        EXPECT_TRUE(event.IsSuccess());
        if (event.IsSuccess()) {
            serial_fence.SetWaitEvent(event.TakeValue());
        }
        // Serials are counted up without NextSerial, so signaller.signals starts empty and a test
        // sees just its own signals.
        for (uint64_t serial = 0; serial < submitted; ++serial) {
            queue.IncrementSubmittedSerial();
        }
        // The queue has no setter used here for its completed serial; it learns the number by
        // reading the fence.
        fence.completed = completed;
        EXPECT_TRUE(queue.CheckPassedSerials().IsSuccess());
        EXPECT_EQ(queue.GetCompletedSerial(), completed);
    }

    // The order of the members matters. The fence comes before serial_fence, whose ComPtr still
    // calls Release on it when destroyed, and the queue comes last because it takes the addresses
    // of two others. As members point at one another, a Rig must not be copied or moved.
    FakeFence fence;
    FakeSignaller signaller;
    FakeDevice device;
    FakeSerialFence serial_fence;
    FakeQueue queue{&serial_fence, &device};
};

// The kind and message of an error, or "" with no error.
struct Outcome {
    // The defaults stand for success, so a case written with {} expects no error.
    InternalErrorType type = InternalErrorType::None;
    std::string message;
};

Outcome OutcomeOf(MaybeError result) {
    if (result.IsSuccess()) {
        return {};
    }
    std::unique_ptr<ErrorData> error = result.TakeError();
    return {error->GetType(), error->GetMessage()};
}

// --- Completed serials ---------------------------------------------------------------------------

struct CompletedCase {
    const char* name;
    uint64_t queue_completed;
    uint64_t fence_value;
    HRESULT removed_reason;
    // Expected value on success; 0 means the fence has nothing new. It is not looked at in the
    // error cases.
    uint64_t answer;
    Outcome outcome;
    int removed_reason_calls;
};

TEST(SerialFenceTest, TheFenceValueAnswersOnlyWhenItMovedOn) {
    // With the queue at 2, a fence at 5 answers 5, while 2 answers 0; a fence at 1 behind a queue
    // at 3 also answers 0. The case one below the maximum has a removal reason ready, yet expects
    // no call for it: just the exact maximum counts as removal. When the device then gives S_OK as
    // its reason, the check passes and the general "Device lost" error is returned instead.
    const CompletedCase cases[] = {
        {"the fence moved on", 2, 5, S_OK, 5, {}, 0},
        {"the fence moved by one", 2, 3, S_OK, 3, {}, 0},
        {"the fence stands still", 2, 2, S_OK, 0, {}, 0},
        {"the fence reads behind the queue", 3, 1, S_OK, 0, {}, 0},
        {"one below the removed value is a serial",
         2,
         kRemoved - 1,
         kDeviceRemoved,
         kRemoved - 1,
         {},
         0},
        {"removed, and the device says so",
         2,
         kRemoved,
         kDeviceRemoved,
         0,
         {InternalErrorType::DeviceLost,
          "FakeDevice::GetDeviceRemovedReason failed with DXGI_ERROR_DEVICE_REMOVED (0x887A0005)"},
         1},
        {"removed after a hang",
         2,
         kRemoved,
         kDeviceHung,
         0,
         {InternalErrorType::Internal,
          "FakeDevice::GetDeviceRemovedReason failed with DXGI_ERROR_DEVICE_HUNG (0x887A0006)"},
         1},
        {"removed with no reason given",
         2,
         kRemoved,
         S_OK,
         0,
         {InternalErrorType::DeviceLost, "Device lost"},
         1},
    };
    for (const CompletedCase& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig(8, c.queue_completed);
        // Changed after the Rig is built, so the queue still holds the old completed serial when
        // the fence is read.
        rig.fence.completed = c.fence_value;
        rig.device.removed_reason = c.removed_reason;
        auto answer = rig.serial_fence.CheckAndUpdateCompletedSerials(&rig.queue, &rig.device);
        // An empty message marks a case that must succeed.
        if (c.outcome.message.empty()) {
            ASSERT_TRUE(answer.IsSuccess());
            EXPECT_EQ(answer.TakeValue(), c.answer);
        } else {
            ASSERT_TRUE(answer.IsError());
            std::unique_ptr<ErrorData> error = answer.TakeError();
            EXPECT_EQ(error->GetType(), c.outcome.type);
            EXPECT_EQ(error->GetMessage(), c.outcome.message);
        }
        EXPECT_EQ(rig.device.removed_reason_calls, c.removed_reason_calls);
        // Answering is no update: the queue raises its own completed serial.
        EXPECT_EQ(rig.queue.GetCompletedSerial(), c.queue_completed);
    }
}

// --- Waits ---------------------------------------------------------------------------------------

struct WaitCase {
    const char* name;
    uint64_t queue_completed;
    uint64_t fence_value;
    // Used when the wait reaches the fence with its target still ahead; the cases that expect no
    // wait, or a removed fence, leave it 0.
    uint64_t completed_after_wait;
    HRESULT set_event_result;
    uint64_t target;
    // The values expected to reach SetEventOnCompletion; empty when WaitForSerial must return
    // before setting the event.
    std::vector<uint64_t> waited_values;
    uint64_t completed_afterwards;
    Outcome outcome;
};

TEST(SerialFenceTest, AWaitSetsTheEventOnlyForASerialStillInFlight) {
    // With the queue at 1, the fence at 3 and a target of 2, the first CheckPassedSerials raises
    // the queue to 3 and no event is set. With both at 1 and a target of 4, the event is set for
    // 4, the fence moves to 4 or 5, and the second check brings the queue there. Removal during
    // the wait also ends it, since the maximum lies above any target, and that second check then
    // reports the loss, leaving the queue at 1.
    const WaitCase cases[] = {
        {"the serial was seen completed", 3, 3, 0, S_OK, 3, {}, 3, {}},
        {"an older serial", 3, 3, 0, S_OK, 1, {}, 3, {}},
        {"the fence passed the serial since the last reading", 1, 3, 0, S_OK, 2, {}, 3, {}},
        {"the serial in flight", 1, 1, 4, S_OK, 4, {4}, 4, {}},
        {"the fence passes the serial during the wait", 1, 1, 5, S_OK, 4, {4}, 5, {}},
        {"the event cannot be set",
         1,
         1,
         4,
         kFail,
         4,
         {4},
         1,
         {InternalErrorType::Internal, "Fake set event failed with E_FAIL (0x80004005)"}},
        {"the device was removed before",
         1,
         kRemoved,
         0,
         S_OK,
         4,
         {},
         1,
         {InternalErrorType::DeviceLost, "Device lost"}},
        {"the device is removed during the wait",
         1,
         1,
         kRemoved,
         S_OK,
         4,
         {4},
         1,
         {InternalErrorType::DeviceLost, "Device lost"}},
    };
    for (const WaitCase& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig(8, c.queue_completed);
        rig.fence.completed = c.fence_value;
        rig.fence.completed_after_wait = c.completed_after_wait;
        rig.fence.set_event_result = c.set_event_result;
        Outcome outcome = OutcomeOf(rig.serial_fence.WaitForSerial(&rig.queue, c.target));
        EXPECT_EQ(outcome.type, c.outcome.type);
        EXPECT_EQ(outcome.message, c.outcome.message);
        EXPECT_EQ(rig.fence.waited_values, c.waited_values);
        EXPECT_EQ(rig.queue.GetCompletedSerial(), c.completed_afterwards);
    }
}

// The event resets itself, so one wait's setting does not end the next wait early.
TEST(SerialFenceTest, SuccessiveWaitsEachWaitForTheirSerial) {
    Rig rig(6, 1);
    // The first wait takes the fence from 1 to 3 and the second from 3 to 6, so neither target is
    // reached before its wait begins.
    rig.fence.completed_after_wait = 3;
    ASSERT_TRUE(rig.serial_fence.WaitForSerial(&rig.queue, 3).IsSuccess());
    rig.fence.completed_after_wait = 6;
    ASSERT_TRUE(rig.serial_fence.WaitForSerial(&rig.queue, 6).IsSuccess());
    EXPECT_EQ(rig.fence.waited_values, (std::vector<uint64_t>{3, 6}));
    EXPECT_EQ(rig.queue.GetCompletedSerial(), 6u);
}

// --- Signals -------------------------------------------------------------------------------------

TEST(SerialFenceTest, EachSerialIsSignalledOnTheDeviceFence) {
    // Serials 1 and 2 are spent by the Rig, so the two calls must signal 3 and 4.
    Rig rig(2, 2);
    ASSERT_TRUE(rig.serial_fence.NextSerial(&rig.queue, &rig.signaller, nullptr).IsSuccess());
    ASSERT_TRUE(rig.serial_fence.NextSerial(&rig.queue, &rig.signaller, nullptr).IsSuccess());
    EXPECT_EQ(rig.queue.GetLastSubmittedSerial(), 4u);
    using Signal = std::pair<FakeFence*, uint64_t>;
    EXPECT_EQ(rig.signaller.signals, (std::vector<Signal>{{&rig.fence, 3}, {&rig.fence, 4}}));
    // Signalling is not completing: the fake fence still reads 2.
    EXPECT_EQ(rig.queue.GetCompletedSerial(), 2u);
}

// The serial is spent even when its signal fails: the next one does not reuse it.
TEST(SerialFenceTest, AFailedSignalStillSpendsTheSerial) {
    Rig rig(2, 2);
    rig.signaller.result = kDeviceRemoved;
    Outcome outcome = OutcomeOf(rig.serial_fence.NextSerial(&rig.queue, &rig.signaller, nullptr));
    EXPECT_EQ(outcome.type, InternalErrorType::DeviceLost);
    EXPECT_EQ(outcome.message, "Fake signal failed with DXGI_ERROR_DEVICE_REMOVED (0x887A0005)");
    // NextSerial raises the serial before it calls Signal, so 3 is gone although its signal
    // failed.
    EXPECT_EQ(rig.queue.GetLastSubmittedSerial(), 3u);
    rig.signaller.result = S_OK;
    ASSERT_TRUE(rig.serial_fence.NextSerial(&rig.queue, &rig.signaller, nullptr).IsSuccess());
    ASSERT_EQ(rig.signaller.signals.size(), 2u);
    // Index 0 holds the failed signal of 3, which the fake recorded as well.
    EXPECT_EQ(rig.signaller.signals[1].second, 4u);
}

// Signals twice with tracing on; ends the process with 0 when each signal was one traced event
// around the call with its serial as a number, and prints the events.
[[noreturn]] void TraceTwoSignals() {
    Rig rig(2, 2);
    platform::tracing::TraceRecordingPlatform tracing;
    bool ok = rig.serial_fence.NextSerial(&rig.queue, &rig.signaller, &tracing).IsSuccess() &&
              rig.serial_fence.NextSerial(&rig.queue, &rig.signaller, &tracing).IsSuccess();
    // The begin events carry the serial as an argument, the end events the name alone; the
    // comparison below checks two of each, in order.
    const std::vector<std::string> begun = tracing.Events(platform::tracing::kPhaseBegin);
    const std::vector<std::string> ended = tracing.Events(platform::tracing::kPhaseEnd);
    for (const std::string& event : begun) {
        std::fprintf(stderr, "%s\n", event.c_str());
    }
    ok = ok &&
         begun == std::vector<std::string>{"FakeDevice::SignalFence serial=3",
                                           "FakeDevice::SignalFence serial=4"} &&
         ended == std::vector<std::string>{"FakeDevice::SignalFence", "FakeDevice::SignalFence"};
    // _Exit runs no destructors or exit handlers and need not flush streams, so the printed events
    // are flushed first.
    std::fflush(stderr);
    std::_Exit(ok ? 0 : 1);
}

// A call site asks for its category flag once per process, so the traced signals run in their
// own.
TEST(SerialFenceTest, EachSignalIsTracedWithItsSerial) {
    // In this style the child starts the test program afresh and runs just this test. A plain fork
    // would inherit the category flag that earlier NextSerial calls, made without a platform, may
    // already have stored.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The empty pattern accepts any output; the verdict is the exit code, and the printed events
    // help explain a failure.
    EXPECT_EXIT(TraceTwoSignals(), testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace vorn::native::d3d
