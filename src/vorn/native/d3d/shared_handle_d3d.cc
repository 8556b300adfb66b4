// The platform's shared handles, which the Direct3D objects own and close.

#include "vorn/native/d3d/shared_handle_d3d.h"

#include <cstdint>

#if defined(_WIN32)
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace vorn::native::d3d {

// Closes and duplicates shared handles, taking null as no handle. Off Windows a handle carries a
// file descriptor plus one, which keeps descriptor 0 distinct from null. Both functions therefore
// subtract one before the system call, and the duplicate has it added back.
void CloseSharedHandle(HANDLE handle) {
    if (handle == nullptr) {
        return;
    }
#if defined(_WIN32)
    CloseHandle(handle);
#else
    close(static_cast<int>(reinterpret_cast<intptr_t>(handle) - 1));
#endif
}

HANDLE DuplicateSharedHandle(HANDLE handle) {
    if (handle == nullptr) {
        return nullptr;
    }
#if defined(_WIN32)
    HANDLE duplicate = nullptr;
    if (!DuplicateHandle(GetCurrentProcess(), handle, GetCurrentProcess(), &duplicate, 0, FALSE,
                         DUPLICATE_SAME_ACCESS)) {
        return nullptr;
    }
    return duplicate;
#else
    // The 0 asks for the lowest free descriptor, and the CLOEXEC form closes the copy on exec.
    int descriptor =
        fcntl(static_cast<int>(reinterpret_cast<intptr_t>(handle) - 1), F_DUPFD_CLOEXEC, 0);
    if (descriptor < 0) {
        return nullptr;
    }
    return reinterpret_cast<HANDLE>(static_cast<intptr_t>(descriptor) + 1);
#endif
}

}  // namespace vorn::native::d3d
