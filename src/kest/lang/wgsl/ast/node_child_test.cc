// Tests of a node's 4-byte child: an identifier expression reads back exactly the identifier it
// was made with, near it or gigabytes away (kept among its origin's children), or none.

#include <sys/mman.h>

#include <cstdint>
#include <new>
#include <string>
#include <vector>

#include "kest/lang/wgsl/ast/ast_test_helper.h"
#include "kest/lang/wgsl/ast/clone_context.h"
#include "kest/lang/wgsl/ast/identifier.h"
#include "kest/lang/wgsl/ast/identifier_expression.h"

namespace kest::ast {
namespace {

/// A page mapped about `distance` bytes past `near`, or null when the system put it elsewhere.
void* MapPageNear(const void* near, uintptr_t distance) {
    const uintptr_t wanted = (reinterpret_cast<uintptr_t>(near) + distance) & ~uintptr_t{0xFFFF};
    void* page = mmap(reinterpret_cast<void*>(wanted), 4096, PROT_READ | PROT_WRITE,
                      MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
    return page == MAP_FAILED ? nullptr : page;
}

using NodeChildTest = AstTest;

// Wherever the identifier lies - just before the expression, many nodes before, on the stack,
// mapped just within the reach of 4 GiB or past it - the expression reads it back, through
// every way of reading, for an expression in the arena and for one made by hand on the stack.
TEST_F(NodeChildTest, AnIdentifierReadsBackWhereverItLies) {
    Source::File file("child.wgsl", "");
    const Identifier* first = b.Ident(At(1, 2, 3, &file), "first");
    for (int i = 0; i < 200; i++) {
        b.Ident(Source{}, "filler");
    }
    const Identifier* just_before = b.Ident(At(4, 5, 6, &file), "just_before");
    const NodeGeneration generation = just_before->generation_id;
    const Symbol symbol = b.Symbols().Register("far");

    const Identifier on_stack(generation, NodeID{1000}, PackedRange{}, symbol);
    void* within = MapPageNear(just_before, uintptr_t{3} << 30);
    void* beyond = MapPageNear(just_before, uintptr_t{9} << 30);
    const Identifier* mapped_within =
        within != nullptr ? new (within) Identifier(generation, NodeID{1001}, PackedRange{}, symbol)
                          : nullptr;
    const Identifier* mapped_beyond =
        beyond != nullptr ? new (beyond) Identifier(generation, NodeID{1002}, PackedRange{}, symbol)
                          : nullptr;

    struct Case {
        const char* name;
        const Identifier* identifier;
    };
    std::vector<Case> cases = {
        {"made just before", just_before},
        {"made many nodes before", first},
        {"on the stack", &on_stack},
    };
    if (mapped_within != nullptr) {
        cases.push_back({"3 GiB away", mapped_within});
    }
    if (mapped_beyond != nullptr) {
        cases.push_back({"9 GiB away", mapped_beyond});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const IdentifierExpression* in_arena = b.Expr(c.identifier);
        const IdentifierExpression by_hand(generation, NodeID{2000}, PackedRange{}, c.identifier);
        for (const IdentifierExpression* expr : {in_arena, &by_hand}) {
            EXPECT_EQ(expr->identifier.Get(), c.identifier);
            const Identifier* read = expr->identifier;
            EXPECT_EQ(read, c.identifier);
            EXPECT_EQ(expr->identifier->symbol, c.identifier->symbol);
            EXPECT_TRUE(expr->identifier == c.identifier);
            EXPECT_FALSE(expr->identifier == nullptr);
        }
    }
    EXPECT_THAT(Errors(), testing::IsEmpty());

    if (mapped_within != nullptr) {
        mapped_within->~Identifier();
        munmap(within, 4096);
    }
    if (mapped_beyond != nullptr) {
        mapped_beyond->~Identifier();
        munmap(beyond, 4096);
    }
}

// No identifier is an internal compiler error, after which the expression reads as having none.
TEST_F(NodeChildTest, NoIdentifierReadsBackAsNone) {
    const IdentifierExpression* expr = b.create<IdentifierExpression>(Source{}, nullptr);
    EXPECT_EQ(expr->identifier.Get(), nullptr);
    EXPECT_TRUE(expr->identifier == nullptr);
    const std::vector<std::string> errors = Errors();
    ASSERT_FALSE(errors.empty());
    EXPECT_EQ(errors[0], "KEST_ASSERT(identifier != nullptr)");
}

// A clone's expression reads the clone's identifier, in its own arena and origin.
TEST_F(NodeChildTest, ACloneReadsItsOwnIdentifier) {
    const IdentifierExpression* expr = b.Expr(b.Ident(At(2, 1, 4), "a"));
    Builder dst;
    CloneContext ctx(&dst, b.ID());
    const IdentifierExpression* copy = ctx.Clone(expr);
    ASSERT_NE(copy, nullptr);
    ASSERT_NE(copy->identifier.Get(), nullptr);
    EXPECT_NE(copy->identifier.Get(), expr->identifier.Get());
    EXPECT_EQ(copy->identifier->generation_id, dst.ID());
    EXPECT_EQ(copy->identifier->symbol.Name(), "a");
    EXPECT_EQ(copy->identifier->source.range, At(2, 1, 4).range);
    EXPECT_THAT(Errors(), testing::IsEmpty());
}

}  // namespace
}  // namespace kest::ast
