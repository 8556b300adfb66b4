// Tests of SymbolScopes: shadowing, rebinding in one scope, closing scopes and the per-symbol
// extra.

#include "kest/utils/symbol/symbol_scopes.h"

#include <string>

#include "gtest/gtest.h"
#include "kest/utils/symbol/symbol_table.h"

namespace kest {
namespace {

// Expected zeros are `int`'s default, which SymbolScopes takes as "no binding"; the values bound
// here are therefore all nonzero.
TEST(SymbolScopesTest, InnerBindingsHideOuterOnesUntilTheirScopeCloses) {
    SymbolTable table(GenerationID{7});
    const Symbol a = table.Register("a");
    const Symbol b = table.Register("b");
    SymbolScopes<int> scopes;

    EXPECT_EQ(scopes.Get(a), 0) << "nothing binds a name at first";
    EXPECT_EQ(scopes.Bind(a, 1), 0);
    scopes.Push();
    EXPECT_EQ(scopes.Bind(a, 2), 0) << "an outer binding is not one of this scope";
    EXPECT_EQ(scopes.Bind(b, 3), 0);
    // Both binds happen at depth 1, so the second overwrites the slot without logging 3, and one
    // Pop() undoes both.
    EXPECT_EQ(scopes.Bind(b, 4), 3) << "the same scope's earlier binding is given back";
    scopes.Push();
    EXPECT_EQ(scopes.Bind(a, 5), 0);
    EXPECT_EQ(scopes.Get(a), 5);
    EXPECT_EQ(scopes.Get(b), 4);

    // The log holds four records and this scope started at three, so only the one hiding a's 2 is
    // undone.
    scopes.Pop();
    EXPECT_EQ(scopes.Get(a), 2);
    EXPECT_EQ(scopes.Get(b), 4);
    scopes.Pop();
    EXPECT_EQ(scopes.Get(a), 1);
    EXPECT_EQ(scopes.Get(b), 0);

    // The outermost scope is never closed.
    scopes.Pop();
    // The log still has the record from the first Bind(), but with no scope start left Pop()
    // returns before reading it.
    EXPECT_EQ(scopes.Get(a), 1);
}

TEST(SymbolScopesTest, ExtrasOutliveScopesAndSymbolsPastTheTableReadAsUnbound) {
    SymbolTable table(GenerationID{7});
    const Symbol a = table.Register("a");
    SymbolScopes<int, int> scopes;

    scopes.Push();
    scopes.Bind(a, 1);
    // The extra shares a's slot with the binding, but Pop() restores only value and depth.
    scopes.Extra(a) = 9;
    scopes.Pop();
    EXPECT_EQ(scopes.Get(a), 0);
    EXPECT_EQ(scopes.Extra(a), 9);

    for (int i = 0; i < 100; i++) {
        table.Register("n" + std::to_string(i));
    }
    const Symbol last = table.Register("last");
    EXPECT_EQ(scopes.Get(last), 0) << "a symbol past the slots reads as unbound";
    // The invalid id 0xFFFFFFFF plus one wraps to 0, a slot no registered symbol uses.
    EXPECT_EQ(scopes.Get(Symbol()), 0);
    scopes.Bind(last, 2);
    EXPECT_EQ(scopes.Get(last), 2);
    EXPECT_EQ(scopes.Get(a), 0);
    EXPECT_EQ(scopes.Extra(a), 9) << "growing the slots keeps the extras";
}

}  // namespace
}  // namespace kest
