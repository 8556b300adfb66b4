// Tests of Symbol: the invalid symbol, text form, id comparison and generation checks.

#include "kest/utils/symbol/symbol.h"

#include <iterator>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "kest/utils/ice/ice_capture_for_testing.h"
#include "kest/utils/math/hash.h"
#include "kest/utils/text/string_stream.h"

namespace kest {
namespace {

// Builds symbols directly from an id, a GenerationID and a name, with no table involved, and
// checks what they give back, print, hash to and compare as. The fixture's ice_ collects the
// reports raised while a test runs, and googletest makes a new fixture for each test, so counts
// start afresh. Tests that expect silence end by checking that Reports() is empty, while the one
// on differing generations matches reports to comparisons by their order.
class SymbolTest : public testing::Test {
  protected:
    ICECaptureForTesting ice_;
};

TEST_F(SymbolTest, DefaultSymbolIsInvalid) {
    Symbol symbol;
    EXPECT_FALSE(symbol.IsValid());
    EXPECT_EQ(symbol.Id(), 0xFFFFFFFFu);
    EXPECT_FALSE(symbol.Generation());
    EXPECT_EQ(symbol.NameView(), "");
    EXPECT_EQ(symbol.Name(), "");

    // Id 0 is an ordinary, valid id; the invalid one is the largest uint32_t, 0xFFFFFFFF.
    Symbol valid(0, GenerationID{3}, "x");
    EXPECT_TRUE(valid.IsValid());
    EXPECT_EQ(valid.Name(), "x");

    // An invalid id counts as the invalid generation.
    Symbol invalid(Symbol::kInvalidId, GenerationID{3}, "x");
    EXPECT_FALSE(invalid.Generation());
}

TEST_F(SymbolTest, TextFormIsDollarAndId) {
    struct Case {
        uint32_t id;
        const char* text;
    };
    // The last case is the invalid id, which prints as a plain decimal number like the others. The
    // name passed in must not show up in the text.
    for (const Case& c :
         {Case{12, "$12"}, Case{0, "$0"}, Case{7, "$7"}, Case{0xFFFFFFFF, "$4294967295"}}) {
        StringStream out;
        out << Symbol(c.id, GenerationID{1}, "name");
        EXPECT_EQ(out.str(), c.text);
    }
}

TEST_F(SymbolTest, ComparisonAndHashUseTheIdOnly) {
    const GenerationID generation{4};
    Symbol a(1, generation, "same");
    Symbol b(2, generation, "same");
    // Shares id 1 with `a` but not its name, while `b` shares the name but not the id, so equality
    // that looked at names would fail one way or the other.
    Symbol a_again(1, generation, "other name");
    EXPECT_TRUE(a == a_again);
    EXPECT_FALSE(a != a_again);
    EXPECT_TRUE(a != b);
    EXPECT_TRUE(a < b);
    EXPECT_FALSE(b < a);
    EXPECT_EQ(Hasher<Symbol>{}(a), 1u);
    EXPECT_EQ(Hasher<Symbol>{}(b), 2u);
    EXPECT_TRUE(ice_.Reports().empty());
}

TEST_F(SymbolTest, DifferentGenerationsReportAndStillCompare) {
    Symbol a(1, GenerationID{10}, "a");
    Symbol b(1, GenerationID{11}, "b");
    struct Case {
        const char* what;
        bool result;
        bool expected;
    };
    // The comparisons run here, and a braced list is evaluated left to right, so report i belongs
    // to case i. Both ids are 1, hence equal and not less, whatever the generations.
    const Case cases[] = {
        {"==", a == b, true},
        {"!=", a != b, false},
        {"<", a < b, false},
    };
    // Stops the test on a mismatch, since the loop below indexes the reports up to 2.
    ASSERT_EQ(ice_.Reports().size(), 3u);
    for (size_t i = 0; i < 3; i++) {
        SCOPED_TRACE(cases[i].what);
        EXPECT_EQ(cases[i].result, cases[i].expected);
        EXPECT_EQ(ice_.Reports()[i].message,
                  "KEST_ASSERT_GENERATION_IDS_EQUAL_IF_VALID(generation_id_, "
                  "other.generation_id_)");
        // rfind from position 0 can match only at the start, so this is a prefix test that leaves
        // the file's extension open.
        EXPECT_EQ(ice_.Reports()[i].file.rfind("src/kest/utils/symbol/symbol.", 0), 0u)
            << ice_.Reports()[i].file;
    }
}

TEST_F(SymbolTest, InvalidGenerationComparesWithoutReport) {
    Symbol unstamped(1, GenerationID{}, "a");
    Symbol stamped(1, GenerationID{11}, "a");
    Symbol invalid;
    EXPECT_TRUE(unstamped == stamped);
    EXPECT_TRUE(stamped == unstamped);
    EXPECT_TRUE(invalid != stamped);
    // The invalid id sorts last: 1 < 0xFFFFFFFF.
    EXPECT_TRUE(stamped < invalid);
    EXPECT_TRUE(ice_.Reports().empty());
}

TEST_F(SymbolTest, ANameOutsideATableIsCopiedUpToItsLength) {
    // The view ends before its characters do, and the text it points into then changes.
    std::string text = "name_and_more";
    // The view is "name" and the next character is '_', not a NUL, so reading on to a terminator
    // would take in too much.
    Symbol symbol(5, GenerationID{2}, std::string_view(text).substr(0, 4));
    Symbol same_name(6, GenerationID{2}, "name");
    // Both texts have 13 characters, so the new one fits the string's existing capacity and
    // replaces the characters the view pointed at.
    text.assign("overwritten!!");
    EXPECT_EQ(symbol.NameView(), "name");
    EXPECT_EQ(symbol.Name(), "name");
    EXPECT_EQ(same_name.NameView(), "name");
    EXPECT_EQ(symbol.Id(), 5u);
    EXPECT_EQ(symbol.Generation(), GenerationID{2});
    EXPECT_EQ(Symbol(7, GenerationID{2}, "").NameView(), "");
}

TEST_F(SymbolTest, ANameOutsideATableKeepsItsNuls) {
    using namespace std::string_literals;
    // The s suffix keeps all 10 characters; a plain literal would be cut at the NUL, leaving
    // "main".
    const std::string name = "main\0entry"s;
    Symbol whole(1, GenerationID{2}, name);
    Symbol cut(2, GenerationID{2}, "main");
    Symbol only_nul(3, GenerationID{2}, "\0"s);
    EXPECT_EQ(whole.NameView().size(), name.size());
    EXPECT_EQ(whole.NameView(), name);
    EXPECT_EQ(whole.Name(), name);
    EXPECT_EQ(cut.NameView(), "main");
    EXPECT_NE(whole.NameView(), cut.NameView());
    EXPECT_EQ(only_nul.NameView(), "\0"s);
    // Equal names share one copy, and a name with more after a NUL is another copy.
    EXPECT_EQ(Symbol(4, GenerationID{2}, name).NameView().data(), whole.NameView().data());
    // Compares addresses, not text, to tell whether storage is shared.
    EXPECT_NE(cut.NameView().data(), whole.NameView().data());
    const std::string long_name(100000, 'q');
    EXPECT_EQ(Symbol(5, GenerationID{2}, long_name).NameView(), long_name);
    EXPECT_TRUE(ice_.Reports().empty());
}

TEST_F(SymbolTest, SymbolsOutsideATableKeepTheirOwnIdGenerationAndName) {
    using namespace std::string_literals;
    // Near-copies: each differs from another in one of id, generation or name.
    struct Case {
        uint32_t id;
        uint32_t generation;
        // A std::string, so that "n\0" stays two characters and differs from "n".
        std::string name;
    };
    const Case cases[] = {
        {1, 5, "n"}, {2, 5, "n"}, {1, 6, "n"}, {1, 5, "m"}, {1, 5, "n\0"s}, {0, 0, "n"}, {9, 5, ""},
    };
    std::vector<Symbol> symbols;
    for (const Case& c : cases) {
        symbols.emplace_back(c.id, GenerationID{c.generation}, c.name);
    }
    // Checks start only once all symbols exist, so a later near-copy that disturbed an earlier one
    // would show.
    for (size_t i = 0; i < std::size(cases); i++) {
        SCOPED_TRACE(i);
        const Case& c = cases[i];
        // Each case is also built a second time, which must give the same values as the first.
        for (const Symbol& symbol :
             {symbols[i], Symbol(c.id, GenerationID{c.generation}, c.name)}) {
            EXPECT_TRUE(symbol.IsValid());
            EXPECT_EQ(symbol.Id(), c.id);
            EXPECT_EQ(symbol.Generation(), GenerationID{c.generation});
            EXPECT_EQ(symbol.NameView(), c.name);
            // The four cases with id 1 hash alike, yet keep their own generations and names.
            EXPECT_EQ(symbol.HashCode(), c.id);
        }
    }
    EXPECT_TRUE(ice_.Reports().empty());
}

}  // namespace
}  // namespace kest
