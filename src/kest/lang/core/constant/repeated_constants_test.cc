// Tests of RepeatedConstants: the printed size of a value, and which values a printer names from
// their uses, from the prints that the counting did not see, and past the module's share of
// small prints.

#include "kest/lang/core/constant/repeated_constants.h"

#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "kest/lang/core/constant/manager.h"
#include "kest/lang/core/constant/scalar.h"
#include "kest/lang/core/constant/splat.h"
#include "kest/lang/core/type/array.h"
#include "kest/lang/core/type/manager.h"
#include "kest/lang/core/type/u32.h"
#include "kest/lang/core/type/vector.h"
#include "kest/lang/core/unfolding_limits.h"

namespace kest::core::constant {
namespace {

using Values = Vector<const Value*, 4>;

class RepeatedConstantsTest : public testing::Test {
  protected:
    /// vec4<u32>(first, first + 1, first + 2, first + 3).
    const Value* Vec4(uint32_t first) {
        Values elements;
        for (uint32_t i = 0; i < 4; ++i) {
            elements.Push(constants_.Get(u32(first + i)));
        }
        return constants_.Composite(types_.GetVec4(types_.GetU32()), elements);
    }

    /// An array of `count` distinct vec4<u32>, from `first` on: 4 * `count` scalars.
    const Value* Table(uint32_t count, uint32_t first = 1) {
        Vector<const Value*, 16> elements;
        for (uint32_t i = 0; i < count; ++i) {
            elements.Push(Vec4(first + 4 * i));
        }
        return constants_.Composite(types_.array(elements[0]->Type(), count), elements);
    }

    /// An array of `count` times `element`: a splat.
    const Value* Repeated(const Value* element, uint32_t count) {
        return constants_.Splat(types_.array(element->Type(), count), element, count);
    }

    /// A structure-like pair of two different values, as an array when they have one type.
    const Value* Pair(const Value* a, const Value* b) {
        return constants_.Composite(types_.array(a->Type(), 2), Values{a, b});
    }

    Manager constants_;
    type::Manager& types_ = constants_.types;
};

TEST_F(RepeatedConstantsTest, PrintedScalarsCountWhatIsPrintedHeldPastTheSize) {
    struct Case {
        std::string name;
        const Value* value;
        uint64_t scalars;
    };
    const auto* u32_type = types_.GetU32();
    const Case cases[] = {
        {"scalar", constants_.Get(u32(7)), 1},
        {"vector", Vec4(1), 4},
        {"vector of one value",
         constants_.Splat(types_.GetVec4(u32_type), constants_.Get(u32(7)), 4), 1},
        {"zero array", constants_.Zero(types_.array(types_.GetVec4(u32_type), 1000)), 1},
        {"table of 3", Table(3), 12},
        {"table of 16", Table(16), kMaxRepeatedConstantScalars},
        {"table of 17", Table(17), kMaxRepeatedConstantScalars + 1},
        {"table of 1000", Table(1000), kMaxRepeatedConstantScalars + 1},
        {"splat of a table", Repeated(Table(2), 3), 24},
        {"splat past the size", Repeated(Table(2), 100000), kMaxRepeatedConstantScalars + 1},
    };
    RepeatedConstants repeated;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(repeated.PrintedScalars(c.value), c.scalars);
        EXPECT_EQ(repeated.Large(c.value), c.scalars > kMaxRepeatedConstantScalars);
    }
}

// A value is large past kMaxRepeatedConstantComposites constructors too, as a chain of arrays of
// one element nested around one scalar is: 64 levels are printed at every use, 65 are large and
// named once when used twice. Values of several elements hold fewer composites than scalars.
TEST_F(RepeatedConstantsTest, PrintedCompositesCountTheConstructors) {
    struct Case {
        std::string name;
        const Value* value;
        uint64_t composites;
        bool large;
    };
    std::vector<const Value*> chain{constants_.Get(u32(7))};
    for (uint64_t i = 1; i <= kMaxRepeatedConstantComposites + 1; ++i) {
        chain.push_back(Repeated(chain.back(), 1));
    }
    const auto* u32_type = types_.GetU32();
    const Case cases[] = {
        {"scalar", constants_.Get(u32(7)), 0, false},
        {"vector", Vec4(1), 1, false},
        {"zero array", constants_.Zero(types_.array(types_.GetVec4(u32_type), 1000)), 1, false},
        {"table of 3", Table(3), 4, false},
        {"table of 16", Table(16), 17, false},
        {"chain of 64", chain[kMaxRepeatedConstantComposites], kMaxRepeatedConstantComposites,
         false},
        {"chain of 65", chain[kMaxRepeatedConstantComposites + 1],
         kMaxRepeatedConstantComposites + 1, true},
        {"splat of the chain of 64", Repeated(chain[kMaxRepeatedConstantComposites], 3),
         kMaxRepeatedConstantComposites + 1, true},
    };
    RepeatedConstants repeated;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(repeated.PrintedComposites(c.value), c.composites);
        EXPECT_EQ(repeated.Large(c.value), c.large);
    }
    const Value* deep = chain[kMaxRepeatedConstantComposites + 1];
    const Value* shallow = chain[kMaxRepeatedConstantComposites];
    repeated.CountUse(deep);
    repeated.CountUse(deep);
    repeated.CountUse(shallow);
    repeated.CountUse(shallow);
    repeated.Plan();
    EXPECT_TRUE(repeated.IsNamed(deep));
    EXPECT_FALSE(repeated.IsNamed(shallow));
}

// Large values printed more than once are named: at several uses or several times inside values
// printed in full; a value printed at one place, or small, or zero, is not.
TEST_F(RepeatedConstantsTest, PlanNamesTheLargeValuesPrintedMoreThanOnce) {
    struct Expected {
        const Value* value;
        bool named;
    };
    struct Case {
        std::string name;
        std::vector<const Value*> uses;
        std::vector<Expected> expected;
    };
    const Value* table = Table(17);
    const Value* other = Table(18, 1000);
    const Value* small = Table(16);
    const Value* zero = constants_.Zero(types_.array(types_.GetVec4(types_.GetU32()), 100));
    const Value* doubled = Repeated(table, 2);
    const Value* pair = Pair(table, other);
    const Value* pair_of_small = Pair(small, Table(16, 500));
    // c0 of 4 scalars and ci = array(c(i-1), c(i-1)): 4 * 2^i scalars.
    std::vector<const Value*> chain{Vec4(9)};
    for (uint32_t i = 1; i <= 10; ++i) {
        chain.push_back(Repeated(chain.back(), 2));
    }
    std::vector<Expected> chain_named;
    for (uint32_t i = 0; i <= 10; ++i) {
        chain_named.push_back({chain[i], i >= 5 && i < 10});
    }
    const Case cases[] = {
        {"LargeUsedOnce", {table}, {{table, false}}},
        {"LargeUsedTwice", {table, table}, {{table, true}}},
        {"SmallUsedOften", std::vector<const Value*>(100, small), {{small, false}}},
        {"ZeroUsedOften", std::vector<const Value*>(100, zero), {{zero, false}}},
        {"TwiceInsideAValueUsedOnce", {doubled}, {{doubled, false}, {table, true}}},
        {"OnceInsideAValueUsedOnce", {pair}, {{pair, false}, {table, false}, {other, false}}},
        // A named value's own print is its declaration, once: what it holds once is not named.
        {"OnceInsideANamedValue", {pair, pair}, {{pair, true}, {table, false}, {other, false}}},
        {"InsideTwoValuesUsedOnce",
         {pair, doubled},
         {{pair, false}, {doubled, false}, {table, true}}},
        {"UsedAndInsideAValue", {pair, other}, {{pair, false}, {other, true}, {table, false}}},
        {"SmallInsideAValueUsedTwice",
         {pair_of_small, pair_of_small},
         {{pair_of_small, true}, {small, false}}},
        {"OneElementArray", {Repeated(table, 1)}, {{table, false}}},
        // Every level above the size holds the one below twice; the last is printed once.
        {"Chain", {chain[10]}, chain_named},
    };
    ASSERT_EQ(RepeatedConstants().PrintedScalars(chain[4]), kMaxRepeatedConstantScalars);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RepeatedConstants repeated;
        for (const Value* use : c.uses) {
            repeated.CountUse(use);
        }
        repeated.Plan();
        for (const Expected& e : c.expected) {
            SCOPED_TRACE(repeated.PrintedScalars(e.value));
            EXPECT_EQ(repeated.IsNamed(e.value), e.named);
            EXPECT_EQ(repeated.Names(e.value), e.named);
        }
    }
}

// A print that the counting did not see names a large value printed once already, from its second
// print on; a small one is printed in full every time.
TEST_F(RepeatedConstantsTest, ASecondPrintNotCountedNamesTheValue) {
    const Value* table = Table(17);
    const Value* small = Table(16);
    RepeatedConstants repeated;
    repeated.CountUse(table);
    repeated.CountUse(small);
    repeated.Plan();
    EXPECT_FALSE(repeated.IsNamed(table));
    EXPECT_FALSE(repeated.Names(table));
    EXPECT_FALSE(repeated.IsNamed(table));
    EXPECT_TRUE(repeated.Names(table));
    EXPECT_TRUE(repeated.IsNamed(table));
    EXPECT_TRUE(repeated.Names(table));
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(repeated.Names(small));
    }
    EXPECT_FALSE(repeated.IsNamed(small));
    // A value never counted is printed in full first, too.
    const Value* unseen = Table(20, 77);
    EXPECT_FALSE(repeated.Names(unseen));
    EXPECT_TRUE(repeated.Names(unseen));
}

// Small arrays and structures are printed in full until the module's prints of them pass its
// share; each is then printed in full once more and named from its next print on. Zeros and
// vectors print small, and are never named.
TEST_F(RepeatedConstantsTest, SmallValuesPastTheModuleShareAreNamed) {
    const Value* small = Table(16);
    const Value* other = Table(2, 100);
    const Value* zero = constants_.Zero(types_.array(types_.GetVec4(types_.GetU32()), 16));
    const Value* vector = Vec4(7);
    constexpr uint64_t kPrints = kMaxRepeatedSmallConstantScalars / kMaxRepeatedConstantScalars;
    RepeatedConstants repeated;
    for (uint64_t i = 0; i < kPrints; ++i) {
        ASSERT_FALSE(repeated.Names(small)) << i;
    }
    // The share is full but not yet passed, and zeros and vectors do not count.
    EXPECT_FALSE(repeated.Names(zero));
    EXPECT_FALSE(repeated.Names(vector));
    EXPECT_FALSE(repeated.Names(small));
    EXPECT_FALSE(repeated.Names(small));
    EXPECT_TRUE(repeated.Names(small));
    EXPECT_TRUE(repeated.IsNamed(small));
    EXPECT_FALSE(repeated.Names(other));
    EXPECT_TRUE(repeated.Names(other));
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(repeated.Names(zero));
        EXPECT_FALSE(repeated.Names(vector));
    }
}

}  // namespace
}  // namespace kest::core::constant
