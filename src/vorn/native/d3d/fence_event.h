// FenceEvent: the auto-reset event a thread blocks on until a native fence reaches a value.

#ifndef SRC_VORN_NATIVE_D3D_FENCE_EVENT_H_
#define SRC_VORN_NATIVE_D3D_FENCE_EVENT_H_

#include <memory>

#include "vorn/native/error.h"
#include "vorn/platform/d3d_headers/d3d_headers.h"

namespace vorn::native::d3d {

/// An unnamed, unsignalled, auto-reset event: CreateEventA on Windows; elsewhere an eventfd,
/// whose descriptor plus one is the handle that the fences' `SetEventOnCompletion` takes.
class FenceEvent {
  public:
    /// An error when the system cannot make one: a wait needs its event.
    static ResultOrError<std::unique_ptr<FenceEvent>> Create();
    ~FenceEvent();
    FenceEvent(const FenceEvent&) = delete;
    FenceEvent& operator=(const FenceEvent&) = delete;

    HANDLE GetHandle() const { return handle_; }
    /// Blocks, without a time-out, until the event is set, and resets it.
    MaybeError Wait();

  private:
    explicit FenceEvent(HANDLE handle) : handle_(handle) {}

    HANDLE handle_;
};

}  // namespace vorn::native::d3d

#endif  // SRC_VORN_NATIVE_D3D_FENCE_EVENT_H_
