// The platform's shared handles, which the Direct3D objects own and close.

#include "vorn/native/d3d/shared_handle_d3d.h"

#include <cstdint>

#if defined(_WIN32)
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace vorn::native::d3d {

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

}  // namespace vorn::native::d3d
