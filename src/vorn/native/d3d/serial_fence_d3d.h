// SerialFence: the device fence that counts execution serials, for both Direct3D devices.

#ifndef SRC_VORN_NATIVE_D3D_SERIAL_FENCE_D3D_H_
#define SRC_VORN_NATIVE_D3D_SERIAL_FENCE_D3D_H_

#include <limits>
#include <memory>
#include <utility>

#include "vorn/native/d3d/d3d_error.h"
#include "vorn/native/d3d/fence_event.h"
#include "vorn/native/error.h"
#include "vorn/native/execution_queue.h"
#include "vorn/platform/d3d_headers/d3d_headers.h"
#include "vorn/platform/platform.h"
#include "vorn/platform/tracing.h"

namespace vorn::native::d3d {

/// The value every fence of a removed device reads.
inline constexpr ExecutionSerial kRemovedFenceValue = std::numeric_limits<ExecutionSerial>::max();

/// The fence a device signals with every serial it submits, and reads or waits on to learn which
/// serials the GPU has finished, with the event its waits block on. The two APIs' objects differ
/// in type but not in the shape of the calls made on them, so `Traits` only names them and the
/// texts that say which call failed:
///
///     using NativeFence = ...;   // GetCompletedValue, SetEventOnCompletion(value, event)
///     using Signaller = ...;     // Signal(fence, value): the queue or context that runs the work
///     using NativeDevice = ...;  // GetDeviceRemovedReason
///     static constexpr const char* kSignalTraceName = ...;  // the trace event of a signal
///     static constexpr const char* kSignalContext = ...;
///     static constexpr const char* kSetEventContext = ...;
///     static constexpr const char* kRemovedReasonContext = ...;
///
/// The same traits open the fences shared with other devices: see fence_from_handle_d3d.h.
template <typename Traits>
class SerialFence {
  public:
    using NativeFence = typename Traits::NativeFence;
    using Signaller = typename Traits::Signaller;
    using NativeDevice = typename Traits::NativeDevice;

    NativeFence* Get() const { return fence_.Get(); }
    /// The devices create the fence and the event at different steps of their initialisation.
    void SetNativeFence(ComPtr<NativeFence> fence) { fence_ = std::move(fence); }
    void SetWaitEvent(std::unique_ptr<FenceEvent> event) { event_ = std::move(event); }
    /// Nothing waits once the device is destroyed.
    void ReleaseWaitEvent() { event_.reset(); }
    void ReleaseNativeFence() { fence_.Reset(); }

    /// Advances the queue's last submitted serial and has `signaller` signal it on the fence
    /// once the work before it has run; the signal is traced on `platform` with its serial.
    MaybeError NextSerial(ExecutionQueueBase* queue,
                          Signaller* signaller,
                          platform::Platform* platform);
    /// Returns once the fence has reached `serial`; the queue's completed serial is brought up
    /// to date before and after the wait.
    MaybeError WaitForSerial(ExecutionQueueBase* queue, ExecutionSerial serial);
    /// The fence's value when it moved past the queue's completed serial, else 0; a device lost
    /// error once the device was removed.
    ResultOrError<ExecutionSerial> CheckAndUpdateCompletedSerials(ExecutionQueueBase* queue,
                                                                  NativeDevice* device);

  private:
    ComPtr<NativeFence> fence_;
    std::unique_ptr<FenceEvent> event_;
};

template <typename Traits>
MaybeError SerialFence<Traits>::NextSerial(ExecutionQueueBase* queue,
                                           Signaller* signaller,
                                           platform::Platform* platform) {
    queue->IncrementSubmittedSerial();
    VORN_TRACE_EVENT1(platform, kGeneral, Traits::kSignalTraceName, "serial",
                      queue->GetLastSubmittedSerial());
    VORN_TRY(CheckHRESULTImpl(signaller->Signal(fence_.Get(), queue->GetLastSubmittedSerial()),
                              Traits::kSignalContext));
    return {};
}

template <typename Traits>
MaybeError SerialFence<Traits>::WaitForSerial(ExecutionQueueBase* queue, ExecutionSerial serial) {
    VORN_TRY(queue->CheckPassedSerials());
    if (queue->GetCompletedSerial() >= serial) {
        return {};
    }
    VORN_TRY(CheckHRESULTImpl(fence_->SetEventOnCompletion(serial, event_->GetHandle()),
                              Traits::kSetEventContext));
    VORN_TRY(event_->Wait());
    VORN_TRY(queue->CheckPassedSerials());
    return {};
}

template <typename Traits>
ResultOrError<ExecutionSerial> SerialFence<Traits>::CheckAndUpdateCompletedSerials(
    ExecutionQueueBase* queue,
    NativeDevice* device) {
    ExecutionSerial value = fence_->GetCompletedValue();
    if (value == kRemovedFenceValue) {
        VORN_TRY(CheckHRESULTImpl(device->GetDeviceRemovedReason(), Traits::kRemovedReasonContext));
        return VORN_DEVICE_LOST_ERROR("Device lost");
    }
    if (value <= queue->GetCompletedSerial()) {
        return ExecutionSerial{0};
    }
    return value;
}

}  // namespace vorn::native::d3d

#endif  // SRC_VORN_NATIVE_D3D_SERIAL_FENCE_D3D_H_
