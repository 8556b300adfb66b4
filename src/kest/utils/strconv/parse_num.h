// ParseNumber: text to an integer or floating-point value, or why it is not one.

#ifndef SRC_KEST_UTILS_STRCONV_PARSE_NUM_H_
#define SRC_KEST_UTILS_STRCONV_PARSE_NUM_H_

#include <string_view>
#include <type_traits>

#include "kest/utils/result/result.h"

namespace kest::strconv {

/// Why a text is not a number of the requested type.
enum class NumberParseError {
    /// The text is not a number of the type, or characters follow the number.
    kInvalid,
    /// The text is a number, but outside the type's range.
    kOutOfRange,
};

/// Parses the whole of `text` as a number of type T, independently of the locale.
/// Floating-point types take the general decimal format (no leading "+", no white space, no
/// hexadecimal form). Signed integers take an optional "-" and decimal digits, unsigned integers
/// decimal digits only.
template <typename T>
requires(std::is_arithmetic_v<T> &&
         !std::is_same_v<T, bool>) Result<T, NumberParseError> ParseNumber(std::string_view text);

}  // namespace kest::strconv

#endif  // SRC_KEST_UTILS_STRCONV_PARSE_NUM_H_
