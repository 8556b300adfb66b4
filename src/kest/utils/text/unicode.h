// CodePoint and UTF-8 decoding, with the identifier character classes of Unicode.

#ifndef SRC_KEST_UTILS_TEXT_UNICODE_H_
#define SRC_KEST_UTILS_TEXT_UNICODE_H_

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace kest {

class StringStream;

/// A Unicode scalar value.
struct CodePoint {
    CodePoint() = default;
    constexpr explicit CodePoint(uint32_t v) : value(v) {}

    constexpr operator uint32_t() const { return value; }

    /// True for the characters that may start an identifier (Unicode 14.0 XID_Start).
    bool IsXIDStart() const {
        // ASCII letters are by far the most common, and are answered without a table search.
        if (value < 0x80) {
            return ((value & ~0x20u) - 'A') <= ('Z' - 'A');
        }
        return value >= 0xAA && IsXIDStartNonASCII();
    }

    /// True for the characters that may continue an identifier (Unicode 14.0 XID_Continue).
    bool IsXIDContinue() const {
        if (value < 0x80) {
            return value == '_' || (value - '0') <= 9u || ((value & ~0x20u) - 'A') <= ('Z' - 'A');
        }
        return IsXIDContinueNonASCII();
    }

    uint32_t value = 0;

  private:
    bool IsXIDStartNonASCII() const;
    bool IsXIDContinueNonASCII() const;
};

/// Writes `code_point` in a form meant for debugging: control characters 7 to 13 as escapes and
/// other ASCII characters as themselves, both in single quotes; anything from 127 up as 'U+<hex>'.
StringStream& operator<<(StringStream& out, CodePoint code_point);

namespace utf8 {

/// The first code point of a text and the number of bytes it took; `length` is 0 when nothing
/// could be decoded.
struct DecodeResult {
    CodePoint code_point;
    size_t length = 0;
};

/// Decodes the first code point of the `length` bytes at `bytes`. Only the shape of the sequence
/// is checked: overlong forms, surrogates and values above U+10FFFF are returned as decoded, for
/// callers that care to reject.
DecodeResult Decode(const uint8_t* bytes, size_t length);

/// Decodes the first code point of `text`.
inline DecodeResult Decode(std::string_view text) {
    return Decode(reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

/// True when every byte of `text` is below 0x80 (so also for an empty text).
bool IsASCII(std::string_view text);

}  // namespace utf8
}  // namespace kest

#endif  // SRC_KEST_UTILS_TEXT_UNICODE_H_
