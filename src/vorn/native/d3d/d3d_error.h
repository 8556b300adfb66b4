// The checks that turn every Direct3D, DXGI and DXC result into the runtime's error.

#ifndef SRC_VORN_NATIVE_D3D_D3D_ERROR_H_
#define SRC_VORN_NATIVE_D3D_D3D_ERROR_H_

#include <cstdint>

#include "vorn/native/error.h"

namespace vorn::native::d3d {

/// 0x800400FE and 0x800400FF are the system's own codes, produced by nothing in the platform, so
/// that tests can inject failures.
inline constexpr int32_t kFakeOutOfMemoryErrorForTesting = static_cast<int32_t>(0x800400FE);
inline constexpr int32_t kFakeErrorForTesting = static_cast<int32_t>(0x800400FF);

/// The symbolic name of a result, or "<Unknown HRESULT>".
const char* HRESULTName(int32_t result);

/// Success for a non-negative result. Otherwise `context` (the native call), " failed with ",
/// the name and the value in eight upper-case hexadecimal digits in parentheses: a device-lost
/// error for DXGI_ERROR_DEVICE_REMOVED, an internal error for everything else.
MaybeError CheckHRESULTImpl(int32_t result, const char* context);

/// As `CheckHRESULTImpl`, except that running out of memory is an out-of-memory error whose
/// message is the context alone; for the creations of memory-backed objects, whose
/// out-of-memory errors reach the application.
MaybeError CheckOutOfMemoryHRESULTImpl(int32_t result, const char* context);

}  // namespace vorn::native::d3d

#endif  // SRC_VORN_NATIVE_D3D_D3D_ERROR_H_
