// Tests of the budgets of a module's unfoldings: their limits, what they count and what their
// refusals say.

#include "kest/lang/core/unfolding_limits.h"

#include <cstdint>
#include <string>

#include "gtest/gtest.h"

namespace kest::core {
namespace {

TEST(UnfoldingBudgetTest, TheLimitIsTheFloorOrTheFactorTimesTheSize) {
    struct Case {
        uint64_t floor;
        uint64_t factor;
        uint64_t size;
        uint64_t limit;
    };
    const Case cases[] = {
        {4096, 4, 0, 4096},
        {4096, 4, 1024, 4096},
        {4096, 4, 1025, 4100},
        {4096, 0, 1 << 20, 4096},
        // A size that no module has is held, not wrapped below the floor.
        {4096, 1024, uint64_t{1} << 60, uint64_t{1} << 62},
        {4096, uint64_t{1} << 40, uint64_t{1} << 40, uint64_t{1} << 62},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(std::to_string(test.factor) + " x " + std::to_string(test.size));
        EXPECT_EQ(UnfoldingBudget(test.floor, test.factor, test.size, "node").Limit(), test.limit);
    }
}

TEST(UnfoldingBudgetTest, SpendingPassesTheLimitOnceAndStaysPast) {
    UnfoldingBudget budget(10, 1, 0, "node");
    EXPECT_TRUE(budget.Spend(4));
    EXPECT_TRUE(budget.Spend(6));
    EXPECT_FALSE(budget.Passed());
    EXPECT_EQ(budget.Spent(), 10u);
    EXPECT_FALSE(budget.Spend(1));
    EXPECT_TRUE(budget.Passed());
    EXPECT_FALSE(budget.Spend(0));
    // Counts far past the limit are held, so that no sum of them wraps back below it.
    EXPECT_FALSE(budget.Spend(UINT64_MAX));
    EXPECT_FALSE(budget.Spend(UINT64_MAX));
    EXPECT_EQ(budget.Spent(), 11u);

    UnfoldingBudget huge(10, uint64_t{1} << 40, uint64_t{1} << 40, "node");
    EXPECT_TRUE(huge.Spend(uint64_t{1} << 62));
    EXPECT_FALSE(huge.Spend(UINT64_MAX));
    EXPECT_EQ(huge.Spent(), (uint64_t{1} << 62) + 1);
}

TEST(UnfoldingBudgetTest, ARefusalSaysWhenItsCountIsTheModules) {
    const std::string module =
        ", counted over the whole module, whose budget is 4 per syntax-tree node and never below "
        "4096";
    struct Case {
        uint64_t size;
        uint64_t item_parts;
        std::string scope;
    };
    const Case cases[] = {
        // A small module whose one item passes the floor alone reads as it always has.
        {100, 5000, ""},
        {1024, 4097, ""},
        // Items within the floor that pass it together.
        {100, 4096, module},
        {100, 1, module},
        // A large module's limit is its own, whatever the item makes.
        {2000, 9000, module},
        {2000, 10, module},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(std::to_string(test.size) + ", " + std::to_string(test.item_parts));
        UnfoldingBudget budget(4096, 4, test.size, "syntax-tree node");
        EXPECT_EQ(budget.Scope(test.item_parts), test.scope);
    }
}

}  // namespace
}  // namespace kest::core
