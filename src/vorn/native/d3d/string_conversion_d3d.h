// Conversions between UTF-8 and the platform's wide strings, as the Direct3D interfaces need.

#ifndef SRC_VORN_NATIVE_D3D_STRING_CONVERSION_D3D_H_
#define SRC_VORN_NATIVE_D3D_STRING_CONVERSION_D3D_H_

#include <cstddef>
#include <string>
#include <string_view>

#include "vorn/native/error.h"

namespace vorn::native::d3d {

/// The UTF-8 text as a wide string (UTF-16 where wchar_t has 16 bits, code points where it has
/// 32). Any ill-formed sequence fails with "Failed to convert string to wide string"; the text
/// may contain zero bytes, which convert like any other character.
ResultOrError<std::wstring> ConvertStringToWstring(std::string_view text);

/// The wide text up to its terminator, but never past `max_length` characters (a fixed-size
/// field that a driver did not terminate), as UTF-8; ill-formed input becomes U+FFFD.
std::string WideToUtf8(const wchar_t* text, size_t max_length);

}  // namespace vorn::native::d3d

#endif  // SRC_VORN_NATIVE_D3D_STRING_CONVERSION_D3D_H_
