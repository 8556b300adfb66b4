// InlinedSizes against exact sums, and the budget's verdict on both sides of its limit.

#include "kest/lang/core/inlined_size.h"

#include <cstdint>
#include <string>

#include "gtest/gtest.h"
#include "kest/lang/core/unfolding_limits.h"

namespace kest::core {
namespace {

// A function of own size 3 called twice by one of 5, itself called three times by an entry point
// of 2, and once more directly: 2 + 3 * (5 + 2 * 3) + 3 = 38.
TEST(InlinedSizesTest, EachCallAddsItsCalleesInlinedSize) {
    InlinedSizes sizes;
    const uint32_t entry = sizes.AddFunction(2);
    sizes.AddCall(1);
    sizes.AddCall(1);
    sizes.AddCall(1);
    sizes.AddCall(2);
    const uint32_t middle = sizes.AddFunction(5);
    sizes.AddCall(2);
    sizes.AddCall(2);
    const uint32_t leaf = sizes.AddFunction(3);
    EXPECT_EQ(sizes.Of(leaf), 3u);
    EXPECT_EQ(sizes.Of(middle), 11u);
    EXPECT_EQ(sizes.Of(entry), 38u);

    // The budget of 38 holds it; one less is passed at the fourth call, where the count reaches
    // 2 + 3 * 11 + 3.
    UnfoldingBudget fits(38, 1, 0, "node");
    EXPECT_FALSE(sizes.PassesBudget(entry, fits).passed);
    UnfoldingBudget short_by_one(37, 1, 0, "node");
    const InlinedSizes::Passed passed = sizes.PassesBudget(entry, short_by_one);
    EXPECT_TRUE(passed.passed);
    EXPECT_EQ(passed.at_call, 3u);
    // An own size past the budget is passed before any call.
    UnfoldingBudget tiny(1, 1, 0, "node");
    EXPECT_EQ(sizes.PassesBudget(entry, tiny).at_call, std::nullopt);
}

// 300 levels that each call the one below twice: the count is held, not wrapped, and a chain
// that long is walked without recursion.
TEST(InlinedSizesTest, DoublingIsHeldAndCyclesCountNothing) {
    InlinedSizes sizes;
    for (uint32_t level = 0; level < 300; ++level) {
        sizes.AddFunction(1);
        if (level + 1 < 300) {
            sizes.AddCall(level + 1);
            sizes.AddCall(level + 1);
        }
    }
    EXPECT_EQ(sizes.Of(299), 1u);
    EXPECT_EQ(sizes.Of(290), 1023u);
    EXPECT_EQ(sizes.Of(0), kMaxHeldInlinedSize);

    InlinedSizes cycle;
    cycle.AddFunction(4);
    cycle.AddCall(1);
    cycle.AddFunction(6);
    cycle.AddCall(0);
    EXPECT_EQ(cycle.Of(0), 10u);
}

TEST(InlinedSizesTest, RefusalsNameTheEntryPointAndTheCall) {
    UnfoldingBudget floor(100, 2, 10, "syntax-tree node");
    EXPECT_EQ(InlinedSizeRefusal("main", "", 101, floor, "expressions and statements"),
              "entry point 'main' inlines more than 100 expressions and statements");
    EXPECT_EQ(InlinedSizeRefusal("main", "f", 101, floor, "expressions and statements"),
              "the call of 'f' in entry point 'main' inlines more than 100 expressions and "
              "statements");
    UnfoldingBudget scaled(100, 2, 60, "syntax-tree node", "each entry point alone");
    EXPECT_EQ(InlinedSizeRefusal("main", "f", 30, scaled, "expressions and statements"),
              "entry point 'main' inlines more than 120 expressions and statements, counted over "
              "each entry point alone, whose budget is 2 per syntax-tree node and never below "
              "100; it passes the budget at its call of 'f', which inlines 30");
}

}  // namespace
}  // namespace kest::core
