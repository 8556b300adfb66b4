// Tests of the UTF-8 and wide-string conversions of the Direct3D layer.

#include "vorn/native/d3d/string_conversion_d3d.h"

#include <string>

#include "gtest/gtest.h"

namespace vorn::native::d3d {
namespace {

// Checks the conversions at their edges: sequences of one to four bytes, an embedded zero, several
// kinds of ill-formed UTF-8, and wide text that ends at its terminator or at its length. The same
// expectations serve 16-bit and 32-bit wchar_t, since the compiler encodes the wide literals to
// suit.
TEST(StringConversionD3DTest, WellFormedTextConverts) {
    // The case with a zero byte gives its length, since construction from the bare literal would
    // stop at the zero.
    const std::pair<std::string, std::wstring> cases[] = {
        {"", L""},
        {"main", L"main"},
        {"\xC3\xA9t\xC3\xA9", L"\u00E9t\u00E9"},
        {"\xE2\x82\xAC", L"\u20AC"},
        {"\xF0\x9F\x98\x80", L"\U0001F600"},
        {std::string("a\0b", 3), std::wstring(L"a\0b", 3)},
    };
    for (const auto& [utf8, wide] : cases) {
        SCOPED_TRACE(utf8);
        auto result = ConvertStringToWstring(utf8);
        ASSERT_TRUE(result.IsSuccess());
        EXPECT_EQ(result.TakeValue(), wide);
    }
}

TEST(StringConversionD3DTest, IllFormedTextFails) {
    const char* cases[] = {
        "\xFF",              // never a UTF-8 byte
        "ab\x80",            // a continuation without a lead
        "\xC3",              // cut short
        "\xC0\xAF",          // overlong
        "\xED\xA0\x80",      // a surrogate
        "\xF4\x90\x80\x80",  // beyond U+10FFFF
    };
    for (const char* text : cases) {
        SCOPED_TRACE(text);
        auto result = ConvertStringToWstring(text);
        ASSERT_TRUE(result.IsError());
        std::unique_ptr<ErrorData> error = result.TakeError();
        EXPECT_EQ(error->GetType(), InternalErrorType::Internal);
        EXPECT_EQ(error->GetMessage(), "Failed to convert string to wide string");
    }
}

TEST(StringConversionD3DTest, WideTextStopsAtItsTerminatorOrItsField) {
    EXPECT_EQ(WideToUtf8(L"GPU \u00E9", 128), "GPU \xC3\xA9");
    // Full to its last element, so the length alone ends the read.
    wchar_t unterminated[4] = {L'a', L'b', L'c', L'd'};
    EXPECT_EQ(WideToUtf8(unterminated, 4), "abcd");
    EXPECT_EQ(WideToUtf8(nullptr, 4), "");
    // A high surrogate followed by the terminator has no low half and comes out as U+FFFD, the
    // bytes EF BF BD.
    wchar_t invalid[2] = {static_cast<wchar_t>(0xD800), 0};
    EXPECT_EQ(WideToUtf8(invalid, 2), "\xEF\xBF\xBD");
}

}  // namespace
}  // namespace vorn::native::d3d
