// FenceEvent: the auto-reset event a thread blocks on until a native fence reaches a value.

#include "vorn/native/d3d/fence_event.h"

#include <cerrno>
#include <cstdint>

#if defined(_WIN32)
#include <windows.h>
#else
#include <sys/eventfd.h>
#include <unistd.h>
#endif

namespace vorn::native::d3d {
namespace {

#if !defined(_WIN32)
// Wraps one system event that a native fence signals through its handle and a thread waits on.
// Create makes the event, Wait blocks on it and consumes the signal, and the destructor closes it,
// so it must outlive any pending signal.
int DescriptorOf(HANDLE handle) {
    return static_cast<int>(reinterpret_cast<intptr_t>(handle) - 1);
}
#endif

}  // namespace

ResultOrError<std::unique_ptr<FenceEvent>> FenceEvent::Create() {
#if defined(_WIN32)
    HANDLE handle = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    if (handle == nullptr) {
        return VORN_INTERNAL_ERROR("CreateEventA failed with %u", GetLastError());
    }
#else
    int descriptor = eventfd(0, EFD_CLOEXEC);
    if (descriptor < 0) {
        return VORN_INTERNAL_ERROR("Creating the fence event failed with errno %d", errno);
    }
    // Descriptor 0 is valid but would look like a null handle, so 0 is stored as 1, and
    // DescriptorOf subtracts it again.
    HANDLE handle = reinterpret_cast<HANDLE>(static_cast<intptr_t>(descriptor) + 1);
#endif
    return std::unique_ptr<FenceEvent>(new FenceEvent(handle));
}

FenceEvent::~FenceEvent() {
#if defined(_WIN32)
    CloseHandle(handle_);
#else
    close(DescriptorOf(handle_));
#endif
}

MaybeError FenceEvent::Wait() {
#if defined(_WIN32)
    if (WaitForSingleObject(handle_, INFINITE) != WAIT_OBJECT_0) {
        return VORN_INTERNAL_ERROR("WaitForSingleObject failed with %u", GetLastError());
    }
#else
    uint64_t count = 0;
    // Reading an eventfd blocks while its counter is 0, then sets it back to 0, so several signals
    // before a wait count as one. A read interrupted by a system signal is retried.
    while (read(DescriptorOf(handle_), &count, sizeof(count)) != sizeof(count)) {
        if (errno != EINTR) {
            return VORN_INTERNAL_ERROR("Waiting for the fence event failed with errno %d", errno);
        }
    }
#endif
    return {};
}

}  // namespace vorn::native::d3d
