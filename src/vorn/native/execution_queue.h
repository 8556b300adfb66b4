// The serial bookkeeping of a queue: how far the GPU has got with the work handed to it.

#ifndef SRC_VORN_NATIVE_EXECUTION_QUEUE_H_
#define SRC_VORN_NATIVE_EXECUTION_QUEUE_H_

#include <cstdint>
#include <memory>

#include "vorn/native/error.h"

namespace vorn::native {

using ExecutionSerial = uint64_t;

/// A thread's wait for one submitted serial, prepared under the device lock and waited for
/// without it: what it waits on stays valid, whatever other threads do with the device, until
/// it is destroyed, which needs no device lock either.
class SerialWait {
  public:
    virtual ~SerialWait();
    /// Blocks until the serial has completed or `timeout_ns` has passed (the largest value never
    /// passes); true when the serial has completed.
    virtual ResultOrError<bool> Wait(uint64_t timeout_ns) = 0;
};

/// The completed serial never exceeds the last submitted one and neither ever decreases.
class ExecutionQueueBase {
  public:
    virtual ~ExecutionQueueBase();

    ExecutionSerial GetCompletedSerial() const { return completed_serial_; }
    ExecutionSerial GetLastSubmittedSerial() const { return last_submitted_serial_; }
    /// The serial that the work recorded now will carry once it is submitted.
    ExecutionSerial GetPendingCommandSerial() const { return last_submitted_serial_ + 1; }
    /// The serial at which all work scheduled so far will be finished.
    ExecutionSerial GetWorkDoneSerial();
    /// Backends call it whenever they hand work to the GPU.
    void IncrementSubmittedSerial() { ++last_submitted_serial_; }
    /// Raises the completed serial to the newest one the backend reports.
    MaybeError CheckPassedSerials();
    /// Counts everything submitted so far, and one more serial, as completed.
    void AssumeCommandsComplete();
    /// Work submitted but not known to be completed, or recorded but not submitted.
    bool HasOutstandingWork();

    /// Makes sure recorded commands are submitted without waiting for another submit.
    virtual void ForceEventualFlushOfCommands() = 0;
    /// Waits until the GPU has finished all submitted work.
    virtual MaybeError WaitForIdleForDestruction() = 0;
    /// Whether the backend holds recorded commands that are not submitted yet.
    virtual bool HasPendingCommands() const = 0;
    /// Called under the device lock with a serial that is submitted and not seen completed: a
    /// wait that blocks until the GPU has finished it. Null when the backend has no such wait,
    /// and its serials can only be polled.
    virtual std::unique_ptr<SerialWait> PrepareSerialWait(ExecutionSerial serial);

  protected:
    /// The newest serial that the GPU has finished.
    virtual ResultOrError<ExecutionSerial> CheckAndUpdateCompletedSerials() = 0;

  private:
    ExecutionSerial completed_serial_ = 0;
    ExecutionSerial last_submitted_serial_ = 0;
};

}  // namespace vorn::native

#endif  // SRC_VORN_NATIVE_EXECUTION_QUEUE_H_
