// Tests of the edit distance and of the hints for unrecognised names.

#include "kest/utils/text/suggestions.h"

#include <string>
#include <string_view>

#include "gtest/gtest.h"
#include "kest/utils/text/string_stream.h"

namespace kest {
namespace {

// Pins down the edit distance first, then the exact text of the hints built on it. The distance
// table runs each pair in both directions, and the hint table compares the whole output with and
// without a list and a prefix. Separate tests cover the limits: distance 4 against 5, ties, and
// received lengths 63 against 64. The last two go through the overload for C string tables, with
// few names and with many.
TEST(DistanceTest, EditDistance) {
    struct Case {
        std::string_view a;
        std::string_view b;
        size_t distance;
    };
    // "flaw" becomes "lawn" by dropping the f and appending an n, hence 2. In the last pair the
    // short name is a prefix of the long one, so the distance is the difference in length, 45 - 18
    // = 27, and the table of 46 * 19 cells outgrows the 64 inline ones.
    const Case cases[] = {
        {"", "", 0},
        {"abc", "", 3},
        {"", "abc", 3},
        {"abc", "abc", 0},
        {"flaw", "lawn", 2},
        {"read", "raed", 2},  // no transposition
        {"kitten", "sitting", 3},
        {"Read", "read", 1},   // case matters
        {"\xC3\xA9", "e", 2},  // bytes, not characters
        {"read_wirte", "read_write", 2},
        {"a_much_longer_name_than_the_inline_cells_hold", "a_much_longer_name", 27},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " / " + std::string(c.b));
        EXPECT_EQ(Distance(c.a, c.b), c.distance);
        // Swapping the arguments turns insertions into deletions, so the count must not change.
        EXPECT_EQ(Distance(c.b, c.a), c.distance);
    }
}

// One row of the hint table: `name` only labels a failure, and `text` is the complete expected
// output, empty when nothing may be written.
struct SuggestCase {
    const char* name;
    std::string_view received;
    bool list_possible_values;
    std::string_view prefix;
    std::string text;
};

TEST(SuggestAlternativesTest, Hints) {
    const std::string_view names[] = {"read", "write", "read_write"};
    // For "wr", "read" is accepted first at distance 4 and then replaced by "write" at 3, which
    // shows that the search goes on after a first match. A name equal to a known one has distance
    // 0 and is suggested like any other. The prefix is only written, not measured: "raed" is
    // compared with "read", not with "@read".
    const SuggestCase cases[] = {
        {"close name", "read_wirte", false, "", "Did you mean 'read_write'?"},
        {"close name with list", "read_wirte", true, "",
         "Did you mean 'read_write'?\nPossible values: 'read', 'write', 'read_write'"},
        {"nearest name", "rite", false, "", "Did you mean 'write'?"},
        {"exact name", "write", false, "", "Did you mean 'write'?"},
        {"later name that is nearer", "wr", false, "", "Did you mean 'write'?"},
        {"too far", "storage_buffer", false, "", ""},
        {"too far with list", "storage_buffer", true, "",
         "Possible values: 'read', 'write', 'read_write'"},
        {"empty name", "", false, "", ""},
        {"empty name with list", "", true, "", "Possible values: 'read', 'write', 'read_write'"},
        {"prefix", "raed", true, "@",
         "Did you mean '@read'?\nPossible values: '@read', '@write', '@read_write'"},
    };
    for (const SuggestCase& c : cases) {
        SCOPED_TRACE(c.name);
        StringStream out;
        SuggestAlternativesOptions options;
        options.prefix = c.prefix;
        options.list_possible_values = c.list_possible_values;
        SuggestAlternatives(c.received, Slice<const std::string_view>{names, 3, 3}, out, options);
        EXPECT_EQ(out.str(), c.text);
    }
}

// "vwxyz" shares no byte with "abcde" and needs five substitutions, one too many. "vwxye" shares
// the final e, needs four and is still accepted.
TEST(SuggestAlternativesTest, DistanceFiveIsTooFar) {
    const std::string_view names[] = {"abcde"};
    StringStream far;
    SuggestAlternatives("vwxyz", Slice<const std::string_view>{names, 1, 1}, far);
    EXPECT_EQ(far.str(), "");
    StringStream close;
    SuggestAlternatives("vwxye", Slice<const std::string_view>{names, 1, 1}, close);
    EXPECT_EQ(close.str(), "Did you mean 'abcde'?");
}

// "ab" and "aa" are both one substitution away from "ac", while "ba" is two edits away, so the
// order of the names decides.
TEST(SuggestAlternativesTest, FirstOfEquallyCloseNamesWins) {
    const std::string_view names[] = {"ab", "ba", "aa"};
    StringStream out;
    SuggestAlternatives("ac", Slice<const std::string_view>{names, 3, 3}, out);
    EXPECT_EQ(out.str(), "Did you mean 'ab'?");
}

// The 64-byte name is only one deletion away from the known name, so it is the length limit and
// not the distance that suppresses the suggestion. The list is written in both cases.
TEST(SuggestAlternativesTest, LongNamesGetNoSuggestion) {
    const std::string sixty_three(63, 'a');
    const std::string sixty_four(64, 'a');
    const std::string_view names[] = {sixty_three};
    SuggestAlternativesOptions options;
    options.list_possible_values = true;

    StringStream accepted;
    SuggestAlternatives(sixty_three, Slice<const std::string_view>{names, 1, 1}, accepted, options);
    EXPECT_EQ(accepted.str(),
              "Did you mean '" + sixty_three + "'?\nPossible values: '" + sixty_three + "'");

    StringStream ignored;
    SuggestAlternatives(sixty_four, Slice<const std::string_view>{names, 1, 1}, ignored, options);
    EXPECT_EQ(ignored.str(), "Possible values: '" + sixty_three + "'");
}

TEST(SuggestAlternativesTest, TableOfNames) {
    const char* const names[] = {"a", "b"};
    SuggestAlternativesOptions options;
    options.list_possible_values = true;
    StringStream out;
    // Eight bytes against one give a distance of 8, so only the list appears, with no newline
    // before it.
    SuggestAlternatives("zzzzzzzz", names, 2, out, options);
    EXPECT_EQ(out.str(), "Possible values: 'a', 'b'");

    StringStream close;
    // "c" is one substitution away from both names, so the first is suggested.
    SuggestAlternatives("c", names, 2, close, options);
    EXPECT_EQ(close.str(), "Did you mean 'a'?\nPossible values: 'a', 'b'");
}

TEST(SuggestAlternativesTest, ManyNames) {
    // More names than the view vector holds inline.
    const char* const names[] = {"r8unorm",  "r8snorm", "r8uint",    "r8sint",
                                 "r16uint",  "r16sint", "r16float",  "rg8unorm",
                                 "rg8snorm", "rg8uint", "rgba8unorm"};
    StringStream out;
    // The match is the last of eleven names, so it is found only if every view survives the growth
    // past eight. The swapped o and r cost two edits; "rg8unorm", met earlier, is within the limit
    // too but costs four.
    SuggestAlternatives("rgba8unrom", names, std::size(names), out);
    EXPECT_EQ(out.str(), "Did you mean 'rgba8unorm'?");
}

}  // namespace
}  // namespace kest
