// The serial bookkeeping of a queue: how far the GPU has got with the work handed to it.

#include "vorn/native/execution_queue.h"

namespace vorn::native {

SerialWait::~SerialWait() = default;

ExecutionQueueBase::~ExecutionQueueBase() = default;

std::unique_ptr<SerialWait> ExecutionQueueBase::PrepareSerialWait(ExecutionSerial serial) {
    return nullptr;
}

ExecutionSerial ExecutionQueueBase::GetWorkDoneSerial() {
    return last_submitted_serial_ + (HasPendingCommands() ? 1 : 0);
}

MaybeError ExecutionQueueBase::CheckPassedSerials() {
    VORN_TRY_ASSIGN(ExecutionSerial completed, CheckAndUpdateCompletedSerials());
    if (completed > completed_serial_) {
        completed_serial_ = completed;
    }
    return {};
}

void ExecutionQueueBase::AssumeCommandsComplete() {
    ++last_submitted_serial_;
    completed_serial_ = last_submitted_serial_;
}

bool ExecutionQueueBase::HasOutstandingWork() {
    return last_submitted_serial_ > completed_serial_ || HasPendingCommands();
}

}  // namespace vorn::native
