// ParseNumber: locale-free parsing of integer and floating-point text, with range checks.

#include "kest/utils/strconv/parse_num.h"

#include <charconv>
#include <cstdint>
#include <limits>
#include <system_error>

namespace kest::strconv {
namespace {

// Turns a whole text into a number or the reason it is not one. ParseNumber chooses by type:
// floating-point types go to std::from_chars through ParseFloat, integers to the digit loop of
// ParseInteger. Both give kInvalid when characters remain after the number, but a range error
// takes precedence over that. The template is defined here and not in the header, so callers can
// link only against the types instantiated at the end.
template <typename T>
Result<T, NumberParseError> ParseFloat(std::string_view text) {
    const char* end = text.data() + text.size();
    T value = 0;
    auto [stop, error] = std::from_chars(text.data(), end, value, std::chars_format::general);
    // Tested before the end position, so "1e400abc" is out of range, not invalid.
    if (error == std::errc::result_out_of_range) {
        return NumberParseError::kOutOfRange;
    }
    if (error != std::errc() || stop != end) {
        return NumberParseError::kInvalid;
    }
    return value;
}

template <typename T>
Result<T, NumberParseError> ParseInteger(std::string_view text) {
    using Magnitude = std::make_unsigned_t<T>;

    size_t i = 0;
    bool negative = false;
    // For unsigned types the minus sign is not consumed, so even "-0" finds no digit and is
    // invalid.
    if constexpr (std::is_signed_v<T>) {
        if (!text.empty() && text[0] == '-') {
            negative = true;
            i = 1;
        }
    }
    // A negative value may reach one past the maximum: the type's minimum.
    const Magnitude limit = static_cast<Magnitude>(
        static_cast<Magnitude>(std::numeric_limits<T>::max()) + (negative ? 1 : 0));

    const size_t first_digit = i;
    Magnitude magnitude = 0;
    bool overflow = false;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        if (overflow) {
            continue;
        }
        const Magnitude digit = static_cast<Magnitude>(text[i] - '0');
        // Tests magnitude * 10 + digit > limit without computing a product that could wrap. For an
        // unsigned 8-bit type, "255" passes at its last digit since 25 > (255 - 5) / 10 = 25 is
        // false, while "256" fails since 25 > 24.
        if (magnitude > (limit - digit) / 10) {
            overflow = true;
        } else {
            magnitude = static_cast<Magnitude>(magnitude * 10 + digit);
        }
    }

    // Catches the empty text, a lone "-" and a text that starts with any other character, such as
    // "+1".
    if (i == first_digit) {
        return NumberParseError::kInvalid;
    }
    if (overflow) {
        return NumberParseError::kOutOfRange;
    }
    if (i != text.size()) {
        return NumberParseError::kInvalid;
    }
    // Conversion to the signed type wraps, so the negated magnitude of the minimum stays exact.
    return static_cast<T>(negative ? static_cast<Magnitude>(Magnitude{0} - magnitude) : magnitude);
}

}  // namespace

template <typename T>
requires(std::is_arithmetic_v<T> &&
         !std::is_same_v<T, bool>) Result<T, NumberParseError> ParseNumber(std::string_view text) {
    // The branch not taken is discarded, which matters because std::make_unsigned_t does not
    // accept floating-point types.
    if constexpr (std::is_floating_point_v<T>) {
        return ParseFloat<T>(text);
    } else {
        return ParseInteger<T>(text);
    }
}

// A further type needs its own line here. long and long long are both listed because they are
// distinct types even where their widths agree.
template Result<float, NumberParseError> ParseNumber<float>(std::string_view);
template Result<double, NumberParseError> ParseNumber<double>(std::string_view);
template Result<signed char, NumberParseError> ParseNumber<signed char>(std::string_view);
template Result<short, NumberParseError> ParseNumber<short>(std::string_view);
template Result<int, NumberParseError> ParseNumber<int>(std::string_view);
template Result<long, NumberParseError> ParseNumber<long>(std::string_view);
template Result<long long, NumberParseError> ParseNumber<long long>(std::string_view);
template Result<unsigned char, NumberParseError> ParseNumber<unsigned char>(std::string_view);
template Result<unsigned short, NumberParseError> ParseNumber<unsigned short>(std::string_view);
template Result<unsigned int, NumberParseError> ParseNumber<unsigned int>(std::string_view);
template Result<unsigned long, NumberParseError> ParseNumber<unsigned long>(std::string_view);
template Result<unsigned long long, NumberParseError> ParseNumber<unsigned long long>(
    std::string_view);

}  // namespace kest::strconv
