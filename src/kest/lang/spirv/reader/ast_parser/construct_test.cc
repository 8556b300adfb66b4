// Tests of the construct record: the enclosing links its constructor computes.

#include "kest/lang/spirv/reader/ast_parser/construct.h"

#include "gtest/gtest.h"

namespace kest::spirv::reader::ast_parser {
namespace {

using Kind = Construct::Kind;

TEST(SpirvReaderConstructTest, EnclosingLinks) {
    // The end id is 0 because no block follows the function; its positions run from 0 up to, but
    // not including, 10.
    const Construct function(nullptr, 0, Kind::kFunction, 1, 0, 0, 10, 10);
    const Construct loop(&function, 1, Kind::kLoop, 2, 6, 1, 5, 8);
    const Construct in_loop_if(&loop, 2, Kind::kIfSelection, 3, 4, 2, 3, 3);
    const Construct in_loop_switch(&loop, 2, Kind::kSwitchSelection, 4, 5, 3, 4, 4);
    // Starts at block 6 and position 5, just where `loop` ends, and is its sibling: the parent is
    // the function, so there is no loop for it to inherit.
    const Construct continuing(&function, 1, Kind::kContinue, 6, 7, 5, 8, 8);
    const Construct outer_loop(&function, 1, Kind::kLoop, 2, 6, 1, 5, 8);
    // One deeper than `outer_loop` (1 < 2), so it inherits that loop, while its own kind makes it
    // the nearest continue and breakable construct.
    const Construct continue_in_loop(&outer_loop, 2, Kind::kContinue, 3, 4, 2, 3, 3);
    const Construct if_in_continue(&continue_in_loop, 3, Kind::kIfSelection, 3, 4, 2, 3, 3);
    // The parent does not enclose a construct that is not deeper than it.
    const Construct sibling_if(&loop, 1, Kind::kIfSelection, 3, 4, 2, 3, 3);
    // At depth 1 under a parent of depth 1 the loop link is dropped, but links to itself do not
    // depend on the parent and stay.
    const Construct sibling_continue(&loop, 1, Kind::kContinue, 3, 4, 2, 3, 3);

    struct Case {
        const char* name;
        const Construct* construct;
        const Construct* loop;
        const Construct* continue_construct;
        const Construct* breakable;
    };
    // Links are compared by address, so `loop` and `outer_loop` count as different although their
    // fields are equal.
    const Case cases[] = {
        {"function", &function, nullptr, nullptr, nullptr},
        {"loop", &loop, &loop, nullptr, &loop},
        {"if in a loop", &in_loop_if, &loop, nullptr, &loop},
        {"switch in a loop", &in_loop_switch, &loop, nullptr, &in_loop_switch},
        {"continue", &continuing, nullptr, &continuing, &continuing},
        {"continue in a loop", &continue_in_loop, &outer_loop, &continue_in_loop,
         &continue_in_loop},
        {"if in a continue", &if_in_continue, &outer_loop, &continue_in_loop, &continue_in_loop},
        {"if beside a loop", &sibling_if, nullptr, nullptr, nullptr},
        {"continue beside a loop", &sibling_continue, nullptr, &sibling_continue,
         &sibling_continue},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.construct->nearest_loop, c.loop);
        EXPECT_EQ(c.construct->nearest_continue, c.continue_construct);
        EXPECT_EQ(c.construct->nearest_breakable, c.breakable);
    }
}

TEST(SpirvReaderConstructTest, RangeAndScope) {
    // A loop whose names stay visible in its continue construct, up to position 8.
    const Construct loop(nullptr, 1, Kind::kLoop, 2, 6, 1, 5, 8);
    // The range is half open: positions 1 to 4 are inside and 5 is the first one outside.
    EXPECT_FALSE(loop.Contains(0));
    EXPECT_TRUE(loop.Contains(1));
    EXPECT_TRUE(loop.Contains(4));
    EXPECT_FALSE(loop.Contains(5));
    // Positions 5 to 7 lie outside the loop but still see its names; the scope limit 8 is itself
    // excluded.
    EXPECT_TRUE(loop.ScopeContains(5));
    EXPECT_TRUE(loop.ScopeContains(7));
    EXPECT_FALSE(loop.ScopeContains(8));
    EXPECT_FALSE(loop.ScopeContains(0));
}

}  // namespace
}  // namespace kest::spirv::reader::ast_parser
