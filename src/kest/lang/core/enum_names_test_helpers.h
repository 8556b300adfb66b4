// For enumeration tests: checks of names, parsing, near misses and suggestion lists.

#ifndef SRC_KEST_LANG_CORE_ENUM_NAMES_TEST_HELPERS_H_
#define SRC_KEST_LANG_CORE_ENUM_NAMES_TEST_HELPERS_H_

// Checks shared by the tests of the named enumerations: a test writes the expected texts of an
// enumeration as a table in value order and hands it to these functions.

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "gtest/gtest.h"

namespace kest::enum_test {

/// One value of an enumeration as the tests expect it: its text, and whether source text may name
/// it (only meaningful for enumerations with a parser).
struct Name {
    const char* text;
    bool parsed = true;
};

inline constexpr bool kNotParsed = false;

/// ToString of every value in the table gives its text; the value after the last one and the
/// largest value of the underlying type give "<unknown>", and for a signed underlying type so
/// does -1.
template <typename E>
void ExpectToString(const std::vector<Name>& names) {
    using Underlying = std::underlying_type_t<E>;
    for (size_t value = 0; value < names.size(); value++) {
        SCOPED_TRACE(::testing::Message() << "value " << value);
        EXPECT_EQ(std::string_view(ToString(static_cast<E>(value))), names[value].text);
    }
    EXPECT_EQ(std::string_view(ToString(static_cast<E>(names.size()))), "<unknown>");
    EXPECT_EQ(std::string_view(ToString(static_cast<E>(std::numeric_limits<Underlying>::max()))),
              "<unknown>");
    if constexpr (std::is_signed_v<Underlying>) {
        EXPECT_EQ(std::string_view(ToString(static_cast<E>(-1))), "<unknown>");
    }
}

/// Texts close to `text` that a parser must not take for it unless they are names themselves:
/// the text without its last character, with a character appended or prepended, with its first
/// letter's case changed, and with a blank appended.
inline std::vector<std::string> NearMisses(std::string_view text) {
    std::vector<std::string> misses;
    std::string name(text);
    if (!name.empty()) {
        misses.push_back(name.substr(0, name.size() - 1));
        std::string recased = name;
        char& first = recased[0];
        if (first >= 'a' && first <= 'z') {
            first = static_cast<char>(first - 'a' + 'A');
            misses.push_back(recased);
        } else if (first >= 'A' && first <= 'Z') {
            first = static_cast<char>(first - 'A' + 'a');
            misses.push_back(recased);
        }
    }
    misses.push_back(name + "s");
    misses.push_back("_" + name);
    misses.push_back(name + " ");
    misses.push_back(name + '\0');
    return misses;
}

/// `parse` gives the value of every parsed text of the table, and `fallback` for the texts that
/// are not parsed, for near misses of every text, for the empty text and for "undefined". The
/// text is handed over without a terminating NUL.
template <typename E, typename PARSE>
void ExpectParse(const std::vector<Name>& names, PARSE parse, E fallback) {
    auto expected = [&](std::string_view text) {
        for (size_t value = 0; value < names.size(); value++) {
            if (names[value].parsed && text == names[value].text) {
                return static_cast<E>(value);
            }
        }
        return fallback;
    };
    for (size_t value = 0; value < names.size(); value++) {
        const Name& name = names[value];
        SCOPED_TRACE(name.text);
        // A copy without terminator, so that a parser that reads past the view is caught by the
        // sanitizers.
        std::string text(name.text);
        std::vector<char> bytes(text.begin(), text.end());
        std::string_view view(bytes.data(), bytes.size());
        EXPECT_EQ(parse(view), name.parsed ? static_cast<E>(value) : fallback);
        for (const std::string& miss : NearMisses(text)) {
            SCOPED_TRACE(::testing::Message() << "near miss '" << miss << "'");
            EXPECT_EQ(parse(std::string_view(miss)), expected(miss));
        }
    }
    EXPECT_EQ(parse(std::string_view()), fallback);
    EXPECT_EQ(parse(std::string_view("undefined")), fallback);
}

/// A suggestion list holds exactly the parsed texts of the table, in value order.
template <size_t N>
void ExpectNameList(const std::vector<Name>& names, const char* const (&list)[N]) {
    std::vector<std::string_view> expected;
    for (const Name& name : names) {
        if (name.parsed) {
            expected.push_back(name.text);
        }
    }
    std::vector<std::string_view> actual(std::begin(list), std::end(list));
    EXPECT_EQ(actual, expected);
}

/// Marks the first entry of a table (the "undefined" of a parsed enumeration) as not parsed.
inline std::vector<Name> WithUndefined(std::vector<Name> names) {
    names.insert(names.begin(), Name{"undefined", kNotParsed});
    return names;
}

}  // namespace kest::enum_test

#endif  // SRC_KEST_LANG_CORE_ENUM_NAMES_TEST_HELPERS_H_
