// Tests of ScopeStack: shadowing, lookups through outer scopes, redeclaration and popping.

#include "kest/utils/containers/scope_stack.h"

#include <map>
#include <string>

#include "gtest/gtest.h"

namespace kest {
namespace {

using Stack = ScopeStack<int, const char*>;

TEST(ScopeStackTest, NewStackBindsNothing) {
    Stack stack;
    EXPECT_EQ(stack.Get(1), nullptr);
    EXPECT_EQ(stack.Get(0), nullptr);
    EXPECT_EQ(stack.Top().Count(), 0u);
    EXPECT_EQ(stack.Set(1, "x"), nullptr);
    EXPECT_STREQ(stack.Get(1), "x");
}

TEST(ScopeStackTest, InnerBindingShadowsUntilPopped) {
    Stack stack;
    stack.Set(1, "x");
    stack.Push();
    // A binding in an outer scope is not a previous value of this scope.
    EXPECT_EQ(stack.Set(1, "y"), nullptr);
    EXPECT_STREQ(stack.Get(1), "y");
    stack.Pop();
    EXPECT_STREQ(stack.Get(1), "x");
}

TEST(ScopeStackTest, InnerScopeSeesOuterBindings) {
    Stack stack;
    stack.Set(1, "outer");
    stack.Push();
    stack.Set(2, "inner");
    EXPECT_STREQ(stack.Get(1), "outer");
    EXPECT_STREQ(stack.Get(2), "inner");
    EXPECT_EQ(stack.Top().Count(), 1u);
    stack.Pop();
    EXPECT_EQ(stack.Get(2), nullptr);
}

TEST(ScopeStackTest, RedeclarationReturnsThePreviousValue) {
    Stack stack;
    stack.Push();
    EXPECT_EQ(stack.Set(1, "x"), nullptr);
    EXPECT_STREQ(stack.Set(1, "y"), "x");
    EXPECT_STREQ(stack.Get(1), "y");
    EXPECT_EQ(stack.Top().Count(), 1u);
}

TEST(ScopeStackTest, PopOfTheOutermostScopeChangesNothing) {
    Stack stack;
    stack.Set(1, "x");
    stack.Pop();
    stack.Pop();
    EXPECT_STREQ(stack.Get(1), "x");
    // Still usable, and the next Push and Pop pair works as usual.
    stack.Push();
    stack.Set(1, "y");
    stack.Pop();
    EXPECT_STREQ(stack.Get(1), "x");
}

TEST(ScopeStackTest, DeepNestingKeepsEveryBinding) {
    // Beyond eight scopes the stack moves its scopes to new storage; the bindings move with them,
    // including scopes whose slots went to the heap.
    ScopeStack<std::string, int> stack;
    constexpr int kDepth = 40;
    for (int depth = 0; depth < kDepth; depth++) {
        if (depth > 0) {
            stack.Push();
        }
        stack.Set("depth", depth + 1);
        // Enough keys in some scopes to put their slots on the heap.
        const int keys = depth % 3 == 0 ? 10 : 1;
        for (int k = 0; k < keys; k++) {
            stack.Set("k" + std::to_string(depth) + "_" + std::to_string(k), depth * 100 + k);
        }
    }
    for (int depth = kDepth - 1; depth >= 0; depth--) {
        SCOPED_TRACE(depth);
        EXPECT_EQ(stack.Get("depth"), depth + 1);
        for (int d = 0; d <= depth; d++) {
            const int keys = d % 3 == 0 ? 10 : 1;
            for (int k = 0; k < keys; k++) {
                ASSERT_EQ(stack.Get("k" + std::to_string(d) + "_" + std::to_string(k)),
                          d * 100 + k);
            }
        }
        EXPECT_EQ(stack.Get("k" + std::to_string(depth + 1) + "_0"), 0);
        stack.Pop();
    }
    EXPECT_EQ(stack.Get("depth"), 1);
}

TEST(ScopeStackTest, TopIteratesTheInnermostScope) {
    ScopeStack<int, int> stack;
    stack.Set(1, 10);
    stack.Push();
    stack.Set(2, 20);
    stack.Set(3, 30);
    std::map<int, int> entries;
    for (auto entry : stack.Top()) {
        entries[entry.key] = entry.value;
    }
    EXPECT_EQ(entries, (std::map<int, int>{{2, 20}, {3, 30}}));
}

}  // namespace
}  // namespace kest
