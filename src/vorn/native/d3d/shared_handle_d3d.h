// The platform's shared handles, which the Direct3D objects own and close.

#ifndef SRC_VORN_NATIVE_D3D_SHARED_HANDLE_D3D_H_
#define SRC_VORN_NATIVE_D3D_SHARED_HANDLE_D3D_H_

#include "vorn/platform/d3d_headers/d3d_headers.h"

namespace vorn::native::d3d {

/// Closes a shared handle; null is no handle and is left alone. On Windows this is CloseHandle;
/// elsewhere a shared handle holds a file descriptor plus one, which is closed.
void CloseSharedHandle(HANDLE handle);

/// A new handle to what `handle` names, in this process and not inheritable; null when the
/// platform refuses or for a null handle. The caller owns it.
HANDLE DuplicateSharedHandle(HANDLE handle);

}  // namespace vorn::native::d3d

#endif  // SRC_VORN_NATIVE_D3D_SHARED_HANDLE_D3D_H_
