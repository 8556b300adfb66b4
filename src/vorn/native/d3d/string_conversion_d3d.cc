// Conversions between UTF-8 and the platform's wide strings, as the Direct3D interfaces need.

#include "vorn/native/d3d/string_conversion_d3d.h"

#include <cstdint>
#include <optional>

namespace vorn::native::d3d {
namespace {

// Both directions go through single code points: DecodeUtf8 reads one and AppendWide writes it,
// while WideToUtf8 joins surrogate pairs itself and writes with AppendUtf8. They differ on bad
// input: ill-formed UTF-8 fails the whole conversion, whereas ill-formed wide text gets this
// replacement and the loop goes on.
constexpr uint32_t kReplacement = 0xFFFD;

// The code point that starts at `text[*offset]`, advancing the offset; none for an ill-formed
// sequence (overlong, surrogate, beyond U+10FFFF or cut short), which advances by one byte.
std::optional<uint32_t> DecodeUtf8(std::string_view text, size_t* offset) {
    auto lead = static_cast<uint8_t>(text[*offset]);
    // The high bits of the lead byte give the length. A stray continuation byte such as 0x80, or a
    // byte from 0xF8 up, gives 0 and is refused below.
    size_t length = lead < 0x80             ? 1
                    : (lead & 0xE0) == 0xC0 ? 2
                    : (lead & 0xF0) == 0xE0 ? 3
                    : (lead & 0xF8) == 0xF0 ? 4
                                            : 0;
    // This check keeps the loop below, which reads length - 1 bytes after the lead, inside the
    // text.
    if (length == 0 || *offset + length > text.size()) {
        *offset += 1;
        return std::nullopt;
    }
    // The shift leaves the payload bits of the lead: for length 3 the mask is 0x0F, so 0xE2 gives
    // 2. The bytes 82 AC then take it to 0x82 and 0x20AC.
    uint32_t code_point = length == 1 ? lead : lead & (0x7F >> length);
    for (size_t i = 1; i < length; ++i) {
        auto next = static_cast<uint8_t>(text[*offset + i]);
        if ((next & 0xC0) != 0x80) {
            *offset += 1;
            return std::nullopt;
        }
        code_point = (code_point << 6) | (next & 0x3F);
    }
    // Indexed by length, the smallest code point that needs that many bytes. C0 AF decodes to
    // 0x2F, below 0x80, and is refused as overlong.
    constexpr uint32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code_point < kSmallest[length] || code_point > 0x10FFFF ||
        (code_point >= 0xD800 && code_point <= 0xDFFF)) {
        *offset += 1;
        return std::nullopt;
    }
    *offset += length;
    return code_point;
}

void AppendWide(uint32_t code_point, std::wstring* out) {
    if constexpr (sizeof(wchar_t) == 2) {
        if (code_point >= 0x10000) {
            // U+1F600 becomes 0xF600 here, whose upper bits give 0xD83D and whose lower ten give
            // 0xDE00.
            code_point -= 0x10000;
            out->push_back(static_cast<wchar_t>(0xD800 + (code_point >> 10)));
            out->push_back(static_cast<wchar_t>(0xDC00 + (code_point & 0x3FF)));
            return;
        }
    }
    out->push_back(static_cast<wchar_t>(code_point));
}

void AppendUtf8(uint32_t c, std::string* out) {
    if (c < 0x80) {
        out->push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out->push_back(static_cast<char>(0xC0 | (c >> 6)));
        out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out->push_back(static_cast<char>(0xE0 | (c >> 12)));
        out->push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out->push_back(static_cast<char>(0xF0 | (c >> 18)));
        out->push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out->push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

}  // namespace

ResultOrError<std::wstring> ConvertStringToWstring(std::string_view text) {
    std::wstring wide;
    size_t offset = 0;
    while (offset < text.size()) {
        std::optional<uint32_t> code_point = DecodeUtf8(text, &offset);
        if (!code_point.has_value()) {
            return VORN_INTERNAL_ERROR("Failed to convert string to wide string");
        }
        AppendWide(*code_point, &wide);
    }
    return wide;
}

std::string WideToUtf8(const wchar_t* text, size_t max_length) {
    std::string utf8;
    // The bound is tested before the character is read, so an unterminated field is not overrun;
    // null text gives an empty string.
    for (size_t i = 0; text != nullptr && i < max_length && text[i] != 0; ++i) {
        auto unit = static_cast<uint32_t>(text[i]);
        if constexpr (sizeof(wchar_t) == 2) {
            // A high surrogate in the last place has no partner to read and falls through to the
            // replacement.
            if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < max_length) {
                auto low = static_cast<uint32_t>(text[i + 1]);
                if (low >= 0xDC00 && low <= 0xDFFF) {
                    AppendUtf8(0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00), &utf8);
                    // Skips the low half; the loop's own step passes the high one.
                    ++i;
                    continue;
                }
            }
        }
        // With a 32-bit wchar_t this also refuses values beyond U+10FFFF, including negative ones,
        // which the cast makes large.
        bool valid = unit <= 0x10FFFF && !(unit >= 0xD800 && unit <= 0xDFFF);
        AppendUtf8(valid ? unit : kReplacement, &utf8);
    }
    return utf8;
}

}  // namespace vorn::native::d3d
