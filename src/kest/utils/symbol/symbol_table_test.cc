// Tests of SymbolTable: interning, copying names, fresh names, block edges, moves and wrapping.

#include "kest/utils/symbol/symbol_table.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "gtest/gtest.h"
#include "kest/utils/containers/hashmap.h"
#include "kest/utils/ice/ice_capture_for_testing.h"

namespace kest {
namespace {

class SymbolTableTest : public testing::Test {
  protected:
    ICECaptureForTesting ice_;

    const GenerationID generation_{42};
};

TEST_F(SymbolTableTest, RegisterInternsNames) {
    SymbolTable table(generation_);
    Symbol first = table.Register("first");
    Symbol second = table.Register("second");
    EXPECT_EQ(first.Id(), 1u);
    EXPECT_EQ(second.Id(), 2u);
    EXPECT_EQ(first.Generation(), generation_);
    EXPECT_EQ(first.NameView(), "first");
    EXPECT_EQ(second.Name(), "second");

    // Registering again gives the same symbol and does not use up an id.
    Symbol again = table.Register("first");
    EXPECT_EQ(again, first);
    EXPECT_EQ(again.NameView().data(), first.NameView().data());
    EXPECT_EQ(table.Register("third").Id(), 3u);
    EXPECT_TRUE(ice_.Reports().empty());
}

TEST_F(SymbolTableTest, RegisterCopiesTheName) {
    SymbolTable table(generation_);
    std::string name = "temporary";
    Symbol symbol = table.Register(name);
    name.assign("overwritten");
    EXPECT_EQ(symbol.NameView(), "temporary");
    // The stored copy is terminated, for callers that need a C string.
    EXPECT_EQ(symbol.NameView().data()[symbol.NameView().size()], '\0');
}

TEST_F(SymbolTableTest, FindNeverRegisters) {
    SymbolTable table(generation_);
    EXPECT_FALSE(table.Find("missing").IsValid());
    Symbol registered = table.Register("present");
    EXPECT_EQ(registered.Id(), 1u);  // the failed Find used no id
    EXPECT_EQ(table.Find("present"), registered);
    EXPECT_FALSE(table.Find("missing").IsValid());
    EXPECT_FALSE(table.Find("").IsValid());
}

TEST_F(SymbolTableTest, EmptyNameIsReportedThenRegistered) {
    SymbolTable table(generation_);
    Symbol empty = table.Register("");
    ASSERT_EQ(ice_.Reports().size(), 1u);
    EXPECT_EQ(ice_.Reports()[0].message, "KEST_ASSERT(!name.empty())");
    EXPECT_EQ(ice_.Reports()[0].file.rfind("src/kest/utils/symbol/symbol_table.", 0), 0u)
        << ice_.Reports()[0].file;
    EXPECT_TRUE(empty.IsValid());
    EXPECT_EQ(empty.NameView(), "");
    EXPECT_EQ(table.Find(""), empty);
}

struct NewCase {
    const char* description;
    std::vector<std::string> registered;  // registered first, in order
    std::vector<std::string> prefixes;    // then New with each of these
    std::vector<std::string> expected;    // the names New gives
};

class SymbolTableNewTest : public SymbolTableTest, public testing::WithParamInterface<NewCase> {};

TEST_P(SymbolTableNewTest, MakesFreshNames) {
    const NewCase& c = GetParam();
    SymbolTable table(generation_);
    for (const std::string& name : c.registered) {
        table.Register(name);
    }
    std::vector<std::string> made;
    for (const std::string& prefix : c.prefixes) {
        Symbol symbol = table.New(prefix);
        EXPECT_TRUE(symbol.IsValid());
        made.push_back(symbol.Name());
        // Every new name is registered.
        EXPECT_EQ(table.Find(symbol.NameView()), symbol);
    }
    EXPECT_EQ(made, c.expected);
    EXPECT_TRUE(ice_.Reports().empty());
}

INSTANTIATE_TEST_SUITE_P(
    SymbolTableTest,
    SymbolTableNewTest,
    testing::Values(
        NewCase{"DefaultPrefix", {}, {"", ""}, {"kest_symbol", "kest_symbol_1"}},
        NewCase{"UnregisteredPrefixIsTheName", {}, {"a", "a", "a"}, {"a", "a_1", "a_2"}},
        NewCase{"RegisteredPrefixGetsCounters", {"x"}, {"x", "x", "x"}, {"x_1", "x_2", "x_3"}},
        NewCase{"SkipsRegisteredCandidates", {"x", "x_2"}, {"x", "x", "x"}, {"x_1", "x_3", "x_4"}},
        NewCase{"CountersArePerPrefix",
                {"a", "b"},
                {"a", "b", "a", "b"},
                {"a_1", "b_1", "a_2", "b_2"}},
        NewCase{"CandidateTakenByAnotherPrefix", {"x"}, {"x_1", "x", "x"}, {"x_1", "x_2", "x_3"}},
        NewCase{"CounterWithoutUnderscorePrefix",
                {"kest_symbol", "kest_symbol_1"},
                {"", "kest_symbol"},
                {"kest_symbol_2", "kest_symbol_3"}}),
    [](const testing::TestParamInfo<NewCase>& info) { return info.param.description; });

TEST_F(SymbolTableTest, NewKeepsCountingAfterLaterRegistrations) {
    SymbolTable table(generation_);
    table.Register("t");
    EXPECT_EQ(table.New("t").Name(), "t_1");
    table.Register("t_2");
    table.Register("t_3");
    EXPECT_EQ(table.New("t").Name(), "t_4");
}

TEST_F(SymbolTableTest, NamesThatFillABlockExactly) {
    // Two names whose lengths plus their terminators make exactly 64 KiB share one block; one more
    // byte starts a new block.
    SymbolTable table(generation_);
    const std::string first(40000 - 1, 'a');
    const std::string second(65536 - 40000 - 1, 'b');
    Symbol a = table.Register(first);
    Symbol b = table.Register(second);
    EXPECT_EQ(b.NameView().data(), a.NameView().data() + first.size() + 1);
    Symbol c = table.Register("c");
    const char* block_begin = a.NameView().data();
    const char* block_end = block_begin + 65536;
    EXPECT_TRUE(c.NameView().data() < block_begin || c.NameView().data() >= block_end);
    EXPECT_EQ(a.NameView(), first);
    EXPECT_EQ(b.NameView(), second);
    EXPECT_EQ(c.NameView(), "c");

    SymbolTable other(generation_);
    Symbol d = other.Register(first);
    Symbol e = other.Register(second + "b");
    EXPECT_NE(e.NameView().data(), d.NameView().data() + first.size() + 1);
    EXPECT_EQ(e.NameView(), second + "b");
}

TEST_F(SymbolTableTest, NameLongerThanABlockGetsABlockOfItsOwn) {
    SymbolTable table(generation_);
    Symbol before = table.Register("before");
    std::string long_name(100000, 'x');
    long_name[0] = 'L';
    long_name.back() = 'E';
    Symbol huge = table.Register(long_name);
    Symbol after = table.Register("after");
    EXPECT_EQ(huge.NameView(), long_name);
    EXPECT_EQ(table.Find(long_name), huge);
    EXPECT_EQ(before.NameView(), "before");
    EXPECT_EQ(after.NameView(), "after");
    // The short names keep sharing their block.
    EXPECT_EQ(after.NameView().data(), before.NameView().data() + 7);

    // Also as the very first name of a table, and as a prefix of New.
    SymbolTable fresh(generation_);
    Symbol first = fresh.New(long_name);
    EXPECT_EQ(first.NameView(), long_name);
    Symbol second = fresh.New(long_name);
    EXPECT_EQ(second.NameView(), long_name + "_1");
    EXPECT_EQ(fresh.Register("small").NameView(), "small");
}

TEST_F(SymbolTableTest, ManyNamesAcrossBlocks) {
    SymbolTable table(generation_);
    std::vector<Symbol> symbols;
    for (int i = 0; i < 20000; i++) {
        symbols.push_back(table.Register("name_number_" + std::to_string(i)));
    }
    for (int i = 0; i < 20000; i++) {
        ASSERT_EQ(symbols[i].NameView(), "name_number_" + std::to_string(i));
        ASSERT_EQ(symbols[i].Id(), static_cast<uint32_t>(i + 1));
        ASSERT_EQ(table.Find(symbols[i].NameView()), symbols[i]);
    }
}

TEST_F(SymbolTableTest, NamesAndEntriesShareSmallBlocks) {
    // Small blocks take characters from the front and entries from the end; names of these
    // lengths meet the entries at every distance, and the longest ones open standard blocks,
    // whose entries go elsewhere.
    struct LengthCase {
        const char* name;
        std::vector<size_t> lengths;
    };
    const LengthCase cases[] = {
        {"one character", {1}},
        {"a name and its terminator as large as an entry", {23}},
        {"around an entry", {7, 23, 24, 25, 31}},
        {"short and long", {3, 100, 5, 700, 1}},
        {"larger than the small blocks", {2, 5000, 40000, 9}},
    };
    for (const LengthCase& c : cases) {
        SCOPED_TRACE(c.name);
        SymbolTable table(generation_);
        std::vector<std::string> names;
        std::vector<Symbol> symbols;
        for (size_t i = 0; i < 400; i++) {
            std::string name = std::to_string(i) + "_";
            name.resize(std::max(name.size(), c.lengths[i % c.lengths.size()]), 'n');
            names.push_back(name);
            symbols.push_back(table.Register(name));
        }
        for (size_t i = 0; i < names.size(); i++) {
            ASSERT_EQ(symbols[i].NameView(), names[i]);
            ASSERT_EQ(symbols[i].NameView().data()[names[i].size()], '\0');
            ASSERT_EQ(symbols[i].Id(), static_cast<uint32_t>(i + 1));
            ASSERT_EQ(symbols[i].Generation(), generation_);
            ASSERT_EQ(table.Find(names[i]), symbols[i]);
        }
        // A copy into a fresh table, sized from this one, gets the same names.
        SymbolTable copy(generation_);
        std::vector<Symbol> copied;
        copy.RegisterAll(table, [&](Symbol from, Symbol to) {
            EXPECT_EQ(to.NameView(), from.NameView());
            copied.push_back(to);
        });
        ASSERT_EQ(copied.size(), names.size());
        for (Symbol to : copied) {
            ASSERT_EQ(copy.Find(to.NameView()), to);
        }
    }
}

TEST_F(SymbolTableTest, ShortNamesStayPackedBesideTheirEntries) {
    SymbolTable table(generation_);
    Symbol a = table.Register("alpha");
    Symbol b = table.Register("beta");
    Symbol c = table.Register("gamma");
    EXPECT_EQ(b.NameView().data(), a.NameView().data() + 6);
    EXPECT_EQ(c.NameView().data(), b.NameView().data() + 5);
}

TEST_F(SymbolTableTest, NamesAreFoundAroundTheIndexGrowths) {
    // The index holds up to 96 names in its first 128 slots and grows to 256 with the 97th; then
    // it is kept at most half full. Names registered and names never registered are told apart
    // at every count around those points.
    for (size_t count : {1u, 64u, 65u, 95u, 96u, 97u, 98u, 128u, 129u, 300u}) {
        SCOPED_TRACE(count);
        SymbolTable table(generation_);
        std::vector<Symbol> symbols;
        for (size_t i = 0; i < count; i++) {
            symbols.push_back(table.Register("n" + std::to_string(i)));
        }
        for (size_t i = 0; i < count; i++) {
            ASSERT_EQ(table.Find("n" + std::to_string(i)), symbols[i]);
            ASSERT_EQ(table.Register("n" + std::to_string(i)), symbols[i]);
            ASSERT_FALSE(table.Find("m" + std::to_string(i)).IsValid());
        }
        EXPECT_EQ(table.New("n0").NameView(), "n0_1");
    }
}

TEST_F(SymbolTableTest, SmallTablesAndTheirCopiesFindTheirNamesOnly) {
    // Names registered and names never registered are told apart in tables of a few dozen
    // names, around the 112 that the first slots of the index take, and in copies of them that
    // take all the names at once.
    for (size_t count : {1u, 11u, 12u, 13u, 24u, 25u, 48u, 49u, 97u, 111u, 112u, 113u, 114u}) {
        SCOPED_TRACE(count);
        SymbolTable table(generation_);
        std::vector<Symbol> symbols;
        for (size_t i = 0; i < count; i++) {
            symbols.push_back(table.Register("name" + std::to_string(i * 7)));
        }
        SymbolTable copy(generation_);
        copy.RegisterAll(table, [](Symbol, Symbol) {});
        for (size_t i = 0; i < count; i++) {
            const std::string name = "name" + std::to_string(i * 7);
            ASSERT_EQ(table.Find(name), symbols[i]);
            ASSERT_EQ(table.Register(name), symbols[i]);
            ASSERT_EQ(copy.Find(name).NameView(), name);
            ASSERT_FALSE(table.Find("name" + std::to_string(i * 7 + 1)).IsValid());
            ASSERT_FALSE(copy.Find("name" + std::to_string(i * 7 + 1)).IsValid());
        }
    }
}

TEST_F(SymbolTableTest, NumberedNamesCountOnThroughWrapsMovesAndCopies) {
    // The counters of New start when it first numbers a name: tables that numbered none, and
    // tables that did, keep counting through a wrap, a move and a move assignment.
    struct Case {
        const char* name;
        /// Whether "t" is registered before the calls of New("t") on the first table.
        bool registered;
        int news;
        /// What New("t") gives next on a wrapper of the first table, and on the table moved from
        /// it.
        const char* next;
    };
    const Case cases[] = {
        {"never numbered", true, 0, "t_1"},       {"the name itself only", false, 1, "t_1"},
        {"numbered once", true, 1, "t_2"},        {"numbered twice", true, 2, "t_3"},
        {"numbered four times", false, 5, "t_5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SymbolTable table(generation_);
        if (c.registered) {
            table.Register("t");
        }
        for (int i = 0; i < c.news; i++) {
            table.New("t");
        }
        {
            SymbolTable wrapper = SymbolTable::Wrap(table);
            EXPECT_EQ(wrapper.New("t").Name(), c.next);
            EXPECT_EQ(wrapper.New("u").Name(), "u");
            EXPECT_EQ(wrapper.New("u").Name(), "u_1");
        }
        SymbolTable moved(std::move(table));
        EXPECT_EQ(moved.New("t").Name(), c.next);
        SymbolTable assigned(generation_);
        assigned.New("t");
        assigned.New("t");
        assigned = std::move(moved);
        const std::string after = assigned.New("t").Name();
        EXPECT_NE(after, c.next);
        EXPECT_EQ(assigned.Find(after).NameView(), after);
    }
}

TEST_F(SymbolTableTest, MoveConstructionTakesEverything) {
    SymbolTable source(generation_);
    Symbol a = source.Register("a");
    source.New("a");
    SymbolTable target(std::move(source));
    EXPECT_EQ(target.Generation(), generation_);
    EXPECT_EQ(target.Find("a"), a);
    EXPECT_EQ(a.NameView(), "a");  // the storage moved, it was not copied
    EXPECT_EQ(target.New("a").Name(), "a_2");
    EXPECT_EQ(target.Register("b").Id(), 4u);
    EXPECT_FALSE(source.Find("a").IsValid());
}

TEST_F(SymbolTableTest, MoveAssignmentReplacesTheTable) {
    SymbolTable source(GenerationID{7});
    Symbol kept = source.Register("kept");
    SymbolTable target(generation_);
    target.Register("dropped");
    target.Register(std::string(70000, 'z'));
    target = std::move(source);
    EXPECT_EQ(target.Generation(), GenerationID{7});
    EXPECT_EQ(target.Find("kept"), kept);
    EXPECT_FALSE(target.Find("dropped").IsValid());
    EXPECT_EQ(kept.NameView(), "kept");
    EXPECT_FALSE(source.Find("kept").IsValid());
}

TEST_F(SymbolTableTest, WrapContinuesTheInnerTable) {
    SymbolTable inner(generation_);
    Symbol x = inner.Register("x");
    EXPECT_EQ(inner.New("x").Name(), "x_1");

    SymbolTable wrapper = SymbolTable::Wrap(inner);
    EXPECT_EQ(wrapper.Generation(), generation_);
    EXPECT_EQ(wrapper.Find("x"), x);
    EXPECT_EQ(wrapper.Register("x"), x);
    // Counters continue: no clash with the names of the inner table.
    EXPECT_EQ(wrapper.New("x").Name(), "x_2");
    Symbol y = wrapper.Register("y");
    EXPECT_EQ(y.Id(), 4u);
    // The inner table is unchanged.
    EXPECT_FALSE(inner.Find("y").IsValid());
    EXPECT_FALSE(inner.Find("x_2").IsValid());
}

TEST_F(SymbolTableTest, ForeachVisitsEveryRegisteredSymbol) {
    SymbolTable table(generation_);
    std::vector<std::string> expected;
    for (int i = 0; i < 50; i++) {
        expected.push_back(table.New("n").Name());
    }
    std::vector<std::string> visited;
    table.Foreach([&](Symbol symbol) { visited.push_back(symbol.Name()); });
    std::sort(expected.begin(), expected.end());
    std::sort(visited.begin(), visited.end());
    EXPECT_EQ(visited, expected);
}

TEST_F(SymbolTableTest, RegisterAllGivesWhatNewGivesNameByName) {
    SymbolTable from(GenerationID{7});
    for (const char* name : {"a", "a_1", "b", "main", "kest_symbol"}) {
        from.Register(name);
    }
    from.New("b");
    for (int i = 0; i < 3000; i++) {
        from.Register("name_number_" + std::to_string(i));
    }
    struct Pair {
        uint32_t from_id;
        uint32_t id;
        std::string name;
        bool operator==(const Pair&) const = default;
    };
    // Into an empty table, and into one that already holds some of the names.
    for (bool prefilled : {false, true}) {
        SCOPED_TRACE(prefilled);
        SymbolTable expected(generation_);
        SymbolTable actual(generation_);
        if (prefilled) {
            for (SymbolTable* table : {&expected, &actual}) {
                table->Register("a");
                table->Register("name_number_17");
                table->New("b");
            }
        }
        std::vector<Pair> expected_pairs;
        from.Foreach([&](Symbol symbol) {
            const Symbol made = expected.New(symbol.NameView());
            expected_pairs.push_back({symbol.Id(), made.Id(), made.Name()});
        });
        std::vector<Pair> actual_pairs;
        actual.RegisterAll(from, [&](Symbol symbol, Symbol made) {
            EXPECT_EQ(made.Generation(), generation_);
            actual_pairs.push_back({symbol.Id(), made.Id(), made.Name()});
        });
        EXPECT_EQ(actual_pairs, expected_pairs);
        std::vector<uint32_t> expected_order;
        expected.Foreach([&](Symbol symbol) { expected_order.push_back(symbol.Id()); });
        std::vector<uint32_t> actual_order;
        actual.Foreach([&](Symbol symbol) { actual_order.push_back(symbol.Id()); });
        EXPECT_EQ(actual_order, expected_order);
        EXPECT_EQ(actual.New("a").Name(), expected.New("a").Name());
    }
}

TEST_F(SymbolTableTest, SymbolsOfDifferentTablesAreDifferentGenerations) {
    SymbolTable one(GenerationID{100});
    SymbolTable two(GenerationID{101});
    Symbol a = one.Register("a");
    Symbol b = two.Register("a");
    EXPECT_TRUE(a == b);  // the same id, compared after the report
    ASSERT_EQ(ice_.Reports().size(), 1u);
    EXPECT_EQ(ice_.Reports()[0].message,
              "KEST_ASSERT_GENERATION_IDS_EQUAL_IF_VALID(generation_id_, other.generation_id_)");
}

TEST_F(SymbolTableTest, NamesKeepEveryCharacterTheirLengthCounts) {
    using namespace std::string_literals;
    // Names that differ only after a NUL, or only in their length, are different names.
    const std::vector<std::string> names = {
        "a"s,
        "a\0"s,
        "a\0b"s,
        "a\0c"s,
        "\0"s,
        "\0\0"s,
        "\0a"s,
        "ab"s,
        std::string(70000, 'n'),
        std::string(70000, 'n') + "\0"s,
        std::string(3000, '\0'),
    };
    SymbolTable one(GenerationID{100});
    SymbolTable two(GenerationID{101});
    std::vector<Symbol> symbols_of_one;
    std::vector<Symbol> symbols_of_two;
    for (const std::string& name : names) {
        symbols_of_one.push_back(one.Register(name));
    }
    // The second table registers them the other way round, so its ids differ.
    for (size_t i = names.size(); i-- > 0;) {
        symbols_of_two.insert(symbols_of_two.begin(), two.Register(names[i]));
    }
    for (size_t i = 0; i < names.size(); i++) {
        SCOPED_TRACE(i);
        const Symbol a = symbols_of_one[i];
        const Symbol b = symbols_of_two[i];
        EXPECT_EQ(a.Id(), i + 1);
        EXPECT_EQ(b.Id(), names.size() - i);
        EXPECT_EQ(a.NameView().size(), names[i].size());
        EXPECT_EQ(a.NameView(), names[i]);
        EXPECT_EQ(a.Name(), names[i]);
        EXPECT_EQ(b.NameView(), names[i]);
        EXPECT_NE(a.NameView().data(), b.NameView().data());
        EXPECT_EQ(a.NameView().data()[names[i].size()], '\0');
        EXPECT_EQ(one.Find(names[i]), a);
        EXPECT_EQ(one.Register(names[i]), a);
        EXPECT_EQ(two.Find(names[i]), b);
        for (size_t j = 0; j < names.size(); j++) {
            EXPECT_EQ(symbols_of_one[j] == a, i == j) << j;
        }
    }
    // Fresh names made from such a prefix keep it whole.
    EXPECT_EQ(one.New("a\0b"s).Name(), "a\0b_1"s);
    EXPECT_EQ(one.New("a\0d"s).Name(), "a\0d"s);
    EXPECT_FALSE(one.Find("a\0e"s).IsValid());
    EXPECT_TRUE(ice_.Reports().empty());

    // The empty name (reported) and the invalid symbol have empty views.
    SymbolTable three(generation_);
    Symbol empty = three.Register("");
    EXPECT_EQ(ice_.Reports().size(), 1u);
    EXPECT_EQ(empty.NameView().size(), 0u);
    EXPECT_NE(three.Register("\0"s), empty);
    EXPECT_EQ(three.Find("\0"s).NameView(), "\0"s);
    EXPECT_EQ(Symbol{}.NameView().size(), 0u);
    EXPECT_EQ(Symbol{}.Name(), "");
}

TEST_F(SymbolTableTest, CopiedTablesKeepNamesWithNuls) {
    using namespace std::string_literals;
    SymbolTable from(GenerationID{7});
    Symbol plain = from.Register("x");
    Symbol with_nul = from.Register("x\0y"s);
    SymbolTable copy(generation_);
    std::vector<std::pair<uint32_t, std::string>> made;
    copy.RegisterAll(from, [&](Symbol symbol, Symbol here) {
        EXPECT_EQ(here.NameView(), symbol.NameView());
        made.emplace_back(symbol.Id(), here.Name());
    });
    std::sort(made.begin(), made.end());
    ASSERT_EQ(made.size(), 2u);
    EXPECT_EQ(made[0], std::make_pair(plain.Id(), "x"s));
    EXPECT_EQ(made[1], std::make_pair(with_nul.Id(), "x\0y"s));
    EXPECT_EQ(copy.Find("x\0y"s).NameView(), "x\0y"s);

    SymbolTable wrapper = SymbolTable::Wrap(from);
    EXPECT_EQ(wrapper.Find("x\0y"s), with_nul);
    EXPECT_EQ(wrapper.New("x\0y"s).Name(), "x\0y_1"s);
    EXPECT_TRUE(ice_.Reports().empty());
}

TEST_F(SymbolTableTest, NamesInBlocksOfEverySizeThroughWrapsAndCopies) {
    // Tables sized from a program's text or not, with names that fill the first block, open the
    // small blocks after it, need a larger block than the next one, outgrow the shared blocks or
    // are longer than a block; their wrappers and copies, registering more names of their own.
    struct Case {
        const char* name;
        /// The text size told to ReserveForSource, when not 0.
        size_t source_bytes;
        size_t count;
        std::vector<size_t> lengths;
    };
    const Case cases[] = {
        {"one name", 0, 1, {1}},
        {"the first 64 slots full", 0, 56, {5}},
        {"one more", 0, 57, {5}},
        {"the first 128 slots full", 0, 112, {9}},
        {"one more again", 0, 113, {9}},
        {"a tiny text", 10, 40, {3, 4}},
        {"a small shader", 1482, 38, {6, 4, 11, 1}},
        {"a large text", 1 << 20, 900, {8, 12, 30}},
        {"names larger than the next blocks", 2000, 60, {4, 300, 2, 1000, 7}},
        {"names too large to share a block", 2000, 50, {4, 20000, 6, 9}},
        {"names longer than a block", 0, 6, {3, 70000, 5}},
        {"past the shared blocks", 4000, 6000, {10, 14, 3, 25}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto name_of = [&](size_t i, char fill) {
            std::string name = std::to_string(i) + fill;
            name.resize(std::max(name.size(), c.lengths[i % c.lengths.size()]), fill);
            return name;
        };
        const auto expect_names = [&](const SymbolTable& table, const std::vector<Symbol>& symbols,
                                      size_t first_id, char fill) {
            for (size_t i = 0; i < symbols.size(); i++) {
                const std::string name = name_of(i, fill);
                ASSERT_EQ(symbols[i].NameView(), name);
                ASSERT_EQ(symbols[i].NameView().data()[name.size()], '\0');
                ASSERT_EQ(symbols[i].Id(), first_id + i);
                ASSERT_EQ(table.Find(name), symbols[i]);
            }
        };
        SymbolTable table(generation_);
        if (c.source_bytes != 0) {
            table.ReserveForSource(c.source_bytes);
        }
        std::vector<Symbol> symbols;
        for (size_t i = 0; i < c.count; i++) {
            symbols.push_back(table.Register(name_of(i, 'n')));
        }
        // Told once names are stored, the text size changes nothing.
        table.ReserveForSource(100000);
        expect_names(table, symbols, 1, 'n');
        for (size_t i = 0; i < c.count; i++) {
            ASSERT_EQ(table.Register(name_of(i, 'n')), symbols[i]);
            ASSERT_FALSE(table.Find(name_of(i, 'm')).IsValid());
        }

        SymbolTable wrapper = SymbolTable::Wrap(table);
        std::vector<Symbol> more;
        for (size_t i = 0; i < c.count; i++) {
            more.push_back(wrapper.Register(name_of(i, 'w')));
        }
        expect_names(wrapper, symbols, 1, 'n');
        expect_names(wrapper, more, c.count + 1, 'w');
        // The inner table goes on by itself.
        std::vector<Symbol> inner_more;
        for (size_t i = 0; i < c.count; i++) {
            inner_more.push_back(table.Register(name_of(i, 'i')));
        }
        expect_names(table, inner_more, c.count + 1, 'i');
        expect_names(wrapper, more, c.count + 1, 'w');
        for (size_t i = 0; i < c.count; i++) {
            ASSERT_FALSE(table.Find(name_of(i, 'w')).IsValid());
            ASSERT_FALSE(wrapper.Find(name_of(i, 'i')).IsValid());
        }

        SymbolTable copy(generation_);
        size_t copied = 0;
        copy.RegisterAll(wrapper, [&](Symbol from, Symbol to) {
            EXPECT_EQ(to.NameView(), from.NameView());
            EXPECT_EQ(to.Id(), copied + 1);
            copied++;
        });
        EXPECT_EQ(copied, 2 * c.count);
        for (size_t i = 0; i < c.count; i++) {
            ASSERT_EQ(copy.Find(name_of(i, 'n')).NameView(), name_of(i, 'n'));
            ASSERT_EQ(copy.Find(name_of(i, 'w')).NameView(), name_of(i, 'w'));
        }
        const Symbol after = copy.Register(name_of(0, 'c'));
        EXPECT_EQ(after.Id(), 2 * c.count + 1);
        EXPECT_EQ(copy.Find(name_of(0, 'c')), after);
    }
    EXPECT_TRUE(ice_.Reports().empty());
}

/// A table beside the map that it kept of its names before it had an index of its own: a map of
/// the same kind that received every name when it was registered. Foreach must give that map's
/// slot order.
struct TableAndMap {
    explicit TableAndMap(GenerationID generation) : table(generation) {}
    TableAndMap(SymbolTable&& wrapped, const TableAndMap& inner)
        : table(std::move(wrapped)), map(inner.map), last_id(inner.last_id) {}

    void Record(Symbol symbol) {
        if (symbol.Id() > last_id) {
            map.Add(symbol.NameView(), symbol);
            last_id = symbol.Id();
        }
    }
    void Register(const std::string& name) { Record(table.Register(name)); }
    void New(const std::string& prefix) { Record(table.New(prefix)); }

    void ExpectSameOrder() const {
        std::vector<uint32_t> foreach_order;
        table.Foreach([&](Symbol symbol) { foreach_order.push_back(symbol.Id()); });
        std::vector<uint32_t> map_order;
        for (auto entry : map) {
            map_order.push_back(entry.value.Id());
        }
        EXPECT_EQ(foreach_order, map_order);
    }

    SymbolTable table;
    Hashmap<std::string_view, Symbol, 0> map;
    uint32_t last_id = 0;
};

struct OrderCase {
    const char* description;
    /// Names registered, then fresh names made from a few of them, with Foreach in between.
    size_t names;
    /// Names registered in a table that wraps the first, then fresh ones.
    size_t wrapped_names;
};

class SymbolTableOrderTest : public SymbolTableTest,
                             public testing::WithParamInterface<OrderCase> {};

TEST_P(SymbolTableOrderTest, ForeachGivesTheSlotOrderOfAMapFilledAsNamesCame) {
    const OrderCase& c = GetParam();
    auto name_of = [](size_t i) {
        // Short and long names, some sharing their first or last bytes.
        switch (i % 4) {
            case 0:
                return "v" + std::to_string(i);
            case 1:
                return std::to_string(i) + "_value";
            case 2:
                return "a_rather_long_name_of_a_variable_" + std::to_string(i);
            default:
                return std::string(1 + i % 7, static_cast<char>('a' + i % 26));
        }
    };
    TableAndMap inner(generation_);
    for (size_t i = 0; i < c.names; i++) {
        inner.Register(name_of(i));
        inner.Register(name_of(i / 2));  // known already
        if (i == c.names / 2) {
            inner.ExpectSameOrder();
        }
    }
    for (size_t i = 0; i < c.names; i += 7) {
        inner.New(name_of(i));
    }
    inner.New("");
    inner.ExpectSameOrder();
    // Registrations after the map is made keep it in step.
    inner.Register("after_foreach");
    inner.New("after_foreach");
    inner.ExpectSameOrder();

    TableAndMap wrapper(SymbolTable::Wrap(inner.table), inner);
    wrapper.ExpectSameOrder();
    for (size_t i = 0; i < c.wrapped_names; i++) {
        wrapper.Register("w" + name_of(i));
        wrapper.Register(name_of(i));
        wrapper.New(name_of(i % 5));
    }
    wrapper.ExpectSameOrder();

    // A wrapper of a table whose map was never made.
    TableAndMap fresh(generation_);
    for (size_t i = 0; i < c.names; i++) {
        fresh.Register(name_of(i));
    }
    TableAndMap fresh_wrapper(SymbolTable::Wrap(fresh.table), fresh);
    for (size_t i = 0; i < c.wrapped_names; i++) {
        fresh_wrapper.Register("w" + name_of(i));
    }
    fresh_wrapper.ExpectSameOrder();
    fresh.ExpectSameOrder();

    // A copy made with RegisterAll, and a table moved to another place.
    TableAndMap copy(GenerationID{9});
    copy.table.RegisterAll(wrapper.table, [&](Symbol, Symbol made) { copy.Record(made); });
    copy.ExpectSameOrder();
    TableAndMap moved(GenerationID{9});
    moved.table = std::move(copy.table);
    moved.map = copy.map;
    moved.last_id = copy.last_id;
    moved.Register("after_move");
    moved.ExpectSameOrder();
    EXPECT_TRUE(ice_.Reports().empty());
}

INSTANTIATE_TEST_SUITE_P(,
                         SymbolTableOrderTest,
                         testing::Values(OrderCase{"empty", 0, 0},
                                         OrderCase{"one", 1, 1},
                                         OrderCase{"few", 5, 3},
                                         OrderCase{"about a first index", 31, 2},
                                         OrderCase{"just beyond a first index", 33, 40},
                                         OrderCase{"a small shader", 60, 20},
                                         OrderCase{"several growths", 500, 300},
                                         OrderCase{"many", 5000, 1000}),
                         [](const testing::TestParamInfo<OrderCase>& info) {
                             std::string name = info.param.description;
                             std::replace(name.begin(), name.end(), ' ', '_');
                             return name;
                         });

}  // namespace
}  // namespace kest
