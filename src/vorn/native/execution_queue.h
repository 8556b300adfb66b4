// The serial bookkeeping of a queue: how far the GPU has got with the work handed to it.

#ifndef SRC_VORN_NATIVE_EXECUTION_QUEUE_H_
#define SRC_VORN_NATIVE_EXECUTION_QUEUE_H_

#include <cstdint>

#include "vorn/native/error.h"

namespace vorn::native {

using ExecutionSerial = uint64_t;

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

  protected:
    /// The newest serial that the GPU has finished.
    virtual ResultOrError<ExecutionSerial> CheckAndUpdateCompletedSerials() = 0;

  private:
    ExecutionSerial completed_serial_ = 0;
    ExecutionSerial last_submitted_serial_ = 0;
};

}  // namespace vorn::native

#endif  // SRC_VORN_NATIVE_EXECUTION_QUEUE_H_
