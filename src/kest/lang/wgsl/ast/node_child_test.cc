// Tests of a node's 4-byte children: each node reads back exactly the children it was made with,
// near it or gigabytes away (kept among its origin's children), or none.

#include <sys/mman.h>

#include <cstdint>
#include <new>
#include <string>
#include <vector>

#include "kest/lang/wgsl/ast/alias.h"
#include "kest/lang/wgsl/ast/assignment_statement.h"
#include "kest/lang/wgsl/ast/ast_test_helper.h"
#include "kest/lang/wgsl/ast/binary_expression.h"
#include "kest/lang/wgsl/ast/binding_attribute.h"
#include "kest/lang/wgsl/ast/block_statement.h"
#include "kest/lang/wgsl/ast/builtin_attribute.h"
#include "kest/lang/wgsl/ast/call_expression.h"
#include "kest/lang/wgsl/ast/clone_context.h"
#include "kest/lang/wgsl/ast/compound_assignment_statement.h"
#include "kest/lang/wgsl/ast/group_attribute.h"
#include "kest/lang/wgsl/ast/id_attribute.h"
#include "kest/lang/wgsl/ast/identifier.h"
#include "kest/lang/wgsl/ast/identifier_expression.h"
#include "kest/lang/wgsl/ast/if_statement.h"
#include "kest/lang/wgsl/ast/index_accessor_expression.h"
#include "kest/lang/wgsl/ast/index_attribute.h"
#include "kest/lang/wgsl/ast/let.h"
#include "kest/lang/wgsl/ast/location_attribute.h"
#include "kest/lang/wgsl/ast/member_accessor_expression.h"
#include "kest/lang/wgsl/ast/parameter.h"
#include "kest/lang/wgsl/ast/struct.h"
#include "kest/lang/wgsl/ast/struct_member.h"
#include "kest/lang/wgsl/ast/struct_member_align_attribute.h"
#include "kest/lang/wgsl/ast/struct_member_offset_attribute.h"
#include "kest/lang/wgsl/ast/struct_member_size_attribute.h"
#include "kest/lang/wgsl/ast/var.h"
#include "kest/lang/wgsl/ast/variable_decl_statement.h"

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
            EXPECT_EQ(expr->identifier.Node(), c.identifier);
            const Identifier* read = expr->identifier.Node();
            EXPECT_EQ(read, c.identifier);
            EXPECT_EQ(expr->identifier->symbol, c.identifier->symbol);
            EXPECT_FALSE(expr->identifier.IsHeld());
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

// A plain name held in the expression reads back its symbol and the expression's source, with
// no identifier node, wherever the expression lies from the symbol's entry: in the arena, on the
// stack, or mapped 3 or 9 GiB away (past 4 GiB the entry is kept among its origin's children); a
// copy holds the copy's symbol in the same way, and a copy as a node is an identifier of it.
TEST_F(NodeChildTest, AHeldNameReadsBackWhereverTheExpressionLies) {
    Source::File file("held.wgsl", "");
    const Symbol symbol = b.Symbols().Register("held");
    const IdentifierExpression* in_arena =
        b.create<IdentifierExpression>(At(3, 4, 8, &file), symbol);
    const NodeGeneration generation = in_arena->generation_id;
    const PackedRange range = NodeRange::PackFitting(At(3, 4, 8).range);
    const IdentifierExpression on_stack(generation, NodeID{1000}, range, symbol);
    void* within = MapPageNear(in_arena, uintptr_t{3} << 30);
    void* beyond = MapPageNear(in_arena, uintptr_t{9} << 30);
    std::vector<const IdentifierExpression*> exprs = {in_arena, &on_stack};
    for (void* page : {within, beyond}) {
        if (page != nullptr) {
            exprs.push_back(new (page)
                                IdentifierExpression(generation, NodeID{1001}, range, symbol));
        }
    }
    for (const IdentifierExpression* expr : exprs) {
        EXPECT_TRUE(expr->identifier.IsHeld());
        EXPECT_EQ(expr->identifier.Node(), nullptr);
        EXPECT_EQ(expr->identifier.Templated(), nullptr);
        EXPECT_EQ(expr->identifier.GetSymbol(), symbol);
        EXPECT_EQ(expr->identifier->symbol, symbol);
        EXPECT_FALSE(expr->identifier->Is<Identifier>());
        EXPECT_EQ(expr->identifier->source.range, At(3, 4, 8).range);
        EXPECT_EQ(expr->identifier->name_node, expr);
        EXPECT_EQ(expr->NameNode(), expr);
    }

    Builder dst;
    CloneContext ctx(&dst, b.ID());
    const IdentifierExpression* copy = ctx.Clone(in_arena);
    ASSERT_NE(copy, nullptr);
    EXPECT_TRUE(copy->identifier.IsHeld());
    EXPECT_EQ(copy->identifier.GetSymbol().Generation(), dst.ID());
    EXPECT_EQ(copy->identifier.GetSymbol().Name(), "held");
    EXPECT_EQ(copy->source.range, At(3, 4, 8).range);
    // Copied as an identifier node, the name takes one of the copy's symbol at its source.
    const Identifier* as_node = ctx.Clone(in_arena->identifier);
    ASSERT_NE(as_node, nullptr);
    EXPECT_EQ(as_node->symbol, copy->identifier.GetSymbol());
    EXPECT_EQ(as_node->source.range, At(3, 4, 8).range);
    EXPECT_EQ(as_node->generation_id, dst.ID());
    EXPECT_THAT(Errors(), testing::IsEmpty());

    for (void* page : {within, beyond}) {
        if (page != nullptr) {
            munmap(page, 4096);
        }
    }
}

// No identifier is an internal compiler error, after which the expression reads as having none.
TEST_F(NodeChildTest, NoIdentifierReadsBackAsNone) {
    const IdentifierExpression* expr = b.create<IdentifierExpression>(Source{}, nullptr);
    EXPECT_EQ(expr->identifier.Node(), nullptr);
    EXPECT_FALSE(expr->identifier.IsHeld());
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
    ASSERT_NE(copy->identifier.Node(), nullptr);
    EXPECT_NE(copy->identifier.Node(), expr->identifier.Node());
    EXPECT_EQ(copy->identifier.Node()->generation_id, dst.ID());
    EXPECT_EQ(copy->identifier->symbol.Name(), "a");
    EXPECT_EQ(copy->identifier->source.range, At(2, 1, 4).range);
    EXPECT_THAT(Errors(), testing::IsEmpty());
}

// The children of the other node classes, at their own offsets in the node: each reads back
// wherever it and its node lie - both in the arena, the node on the stack (its child is then out
// of reach and kept), or the child on the stack - through each way of reading it, and a far
// child finds the origin of its own node, not of a node the field's offset would miss.
TEST_F(NodeChildTest, EveryChildReadsBackWhereverItAndItsNodeLie) {
    const NodeGeneration generation = b.Ident(Source{}, "first")->generation_id;
    const Symbol symbol = b.Symbols().Register("x");
    const Identifier* ident = b.Ident(Source{}, "x");
    const IdentifierExpression* near_expr = b.Expr(ident);
    const Variable* near_variable = b.Let(Source{}, symbol, near_expr);
    const IdentifierExpression stack_expr(generation, NodeID{1000}, PackedRange{}, ident);
    const core::BinaryOp op = core::BinaryOp::kAdd;

    struct Case {
        const char* name;
        const Node* child;
        const Node* node;
        const Node* read;
    };
    std::vector<Case> cases;
    auto binary = [&](const char* name, const BinaryExpression* node, const Node* lhs,
                      const Node* rhs) {
        cases.push_back({name, lhs, node, node->lhs.Get()});
        cases.push_back({name, rhs, node, node->rhs.Get()});
        EXPECT_EQ(node->op, op);
    };
    // A node on the stack takes its origin from the builder it was made for.
    const BinaryExpression stack_binary(generation, NodeID{1001}, PackedRange{}, op, near_expr,
                                        &stack_expr);
    binary("binary in the arena", b.create<BinaryExpression>(Source{}, op, near_expr, near_expr),
           near_expr, near_expr);
    binary("binary left far", b.create<BinaryExpression>(Source{}, op, &stack_expr, near_expr),
           &stack_expr, near_expr);
    binary("binary right far", b.create<BinaryExpression>(Source{}, op, near_expr, &stack_expr),
           near_expr, &stack_expr);
    binary("binary on the stack", &stack_binary, near_expr, &stack_expr);

    auto call = [&](const char* name, const CallExpression* node, const Node* target) {
        cases.push_back({name, target, node, node->target.Get()});
        ASSERT_EQ(node->args.Length(), 1u);
        EXPECT_EQ(node->args[0], near_expr);
    };
    call("call in the arena", b.Call(Source{}, near_expr, near_expr), near_expr);
    call("call of a far target", b.Call(Source{}, &stack_expr, near_expr), &stack_expr);

    auto decl = [&](const char* name, const VariableDeclStatement* node) {
        cases.push_back({name, near_variable, node, node->variable.Get()});
    };
    const VariableDeclStatement stack_decl(generation, NodeID{1002}, PackedRange{}, near_variable);
    decl("declaration in the arena", b.Decl(near_variable));
    decl("declaration on the stack", &stack_decl);

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.read, c.child);
    }
    // Every way of reading a child, once per class and offset.
    EXPECT_EQ(As<IdentifierExpression>(stack_binary.rhs), &stack_expr);
    EXPECT_TRUE(Is<IdentifierExpression>(stack_binary.lhs));
    EXPECT_FALSE((IsAnyOf<BinaryExpression, CallExpression>(stack_binary.lhs)));
    EXPECT_EQ(As<IdentifierExpression>(stack_binary.rhs)->identifier.Node(), ident);
    const Expression* read_lhs = stack_binary.lhs;
    EXPECT_EQ(read_lhs, near_expr);
    EXPECT_TRUE(stack_binary.rhs == &stack_expr);
    EXPECT_EQ(stack_decl.variable->name, near_variable->name);
    EXPECT_EQ(
        Switch(
            stack_decl.variable, [](const Let*) { return 1; }, [](const Variable*) { return 2; }),
        1);
    EXPECT_THAT(Errors(), testing::IsEmpty());
}

// The objects of accessors and the names of variables, parameters, structures, their members
// and aliases: each reads back, near its node or out of its reach (a child or a node on the
// stack), and the accessor's other child still reads back beside it.
TEST_F(NodeChildTest, ObjectsAndNamesReadBackWhereverTheyLie) {
    const NodeGeneration generation = b.Ident(Source{}, "first")->generation_id;
    const Symbol symbol = b.Symbols().Register("x");
    const Identifier* near_name = b.Ident(Source{}, "x");
    const Identifier stack_name(generation, NodeID{1000}, PackedRange{}, symbol);
    const IdentifierExpression* near_expr = b.Expr(near_name);
    const IdentifierExpression stack_expr(generation, NodeID{1001}, PackedRange{}, near_name);
    const Identifier* member = b.Ident(Source{}, "m");
    const MemberAccessorExpression stack_member(generation, NodeID{1002}, PackedRange{}, near_expr,
                                                member);

    struct Case {
        const char* name;
        const Node* child;
        const Node* read;
    };
    std::vector<Case> cases;
    for (const Expression* object :
         {static_cast<const Expression*>(near_expr), static_cast<const Expression*>(&stack_expr)}) {
        const bool near = object == near_expr;
        const MemberAccessorExpression* by_member = b.MemberAccessor(Source{}, object, member);
        const IndexAccessorExpression* by_index = b.IndexAccessor(Source{}, object, near_expr);
        cases.push_back({near ? "member of a near object" : "member of a far object", object,
                         by_member->object.Get()});
        cases.push_back({"the member beside it", member, by_member->member});
        cases.push_back({near ? "index of a near object" : "index of a far object", object,
                         by_index->object.Get()});
        cases.push_back({"the index beside it", near_expr, by_index->index});
    }
    cases.push_back({"member accessor on the stack", near_expr, stack_member.object.Get()});
    const Vector<const Attribute*, 1> no_attributes;
    for (const Identifier* name : {near_name, &stack_name}) {
        const bool near = name == near_name;
        const Type type = Named("f32");
        cases.push_back(
            {near ? "let of a near name" : "let of a far name", name,
             b.create<Let>(Source{}, name, type, near_expr, no_attributes)->name.Get()});
        cases.push_back(
            {near ? "var of a near name" : "var of a far name", name,
             b.create<Var>(Source{}, name, type, nullptr, nullptr, nullptr, no_attributes)
                 ->name.Get()});
        cases.push_back({near ? "parameter of a near name" : "parameter of a far name", name,
                         b.create<Parameter>(Source{}, name, type, no_attributes)->name.Get()});
        const StructMember* struct_member =
            b.create<StructMember>(Source{}, name, type, no_attributes);
        cases.push_back({near ? "member of a near name" : "member of a far name", name,
                         struct_member->name.Get()});
        cases.push_back(
            {near ? "structure of a near name" : "structure of a far name", name,
             b.create<Struct>(Source{}, name, Vector<const StructMember*, 1>{struct_member},
                              no_attributes)
                 ->name.Get()});
        cases.push_back({near ? "alias of a near name" : "alias of a far name", name,
                         b.create<Alias>(Source{}, name, type)->name.Get()});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.read, c.child);
    }
    EXPECT_EQ(As<IdentifierExpression>(stack_member.object), near_expr);
    EXPECT_THAT(Errors(), testing::IsEmpty());
}

// The expressions of attributes, the sides of assignments and the condition of an if: each
// reads back, near its node or out of its reach (an expression on the stack), and the child
// beside it in the node still reads back.
TEST_F(NodeChildTest, AttributeAndStatementChildrenReadBackWhereverTheyLie) {
    const NodeGeneration generation = b.Ident(Source{}, "first")->generation_id;
    const IdentifierExpression* near_expr = Name("x");
    const IdentifierExpression stack_expr(generation, NodeID{1000}, PackedRange{},
                                          b.Ident(Source{}, "y"));
    const BlockStatement* body = b.Block(Source{}, Vector<const Statement*, 1>{});
    const core::BinaryOp op = core::BinaryOp::kAdd;

    struct Case {
        std::string name;
        const Node* child;
        const Node* read;
    };
    std::vector<Case> cases;
    for (const Expression* child :
         {static_cast<const Expression*>(near_expr), static_cast<const Expression*>(&stack_expr)}) {
        const std::string where = child == near_expr ? " near" : " far";
        auto add = [&](const char* name, const Node* expected, const Node* read) {
            cases.push_back({name + where, expected, read});
        };
        add("group", child, b.create<GroupAttribute>(Source{}, child)->expr.Get());
        add("binding", child, b.create<BindingAttribute>(Source{}, child)->expr.Get());
        add("location", child, b.create<LocationAttribute>(Source{}, child)->expr.Get());
        add("builtin", child, b.create<BuiltinAttribute>(Source{}, child)->builtin.Get());
        add("id", child, b.create<IdAttribute>(Source{}, child)->expr.Get());
        add("index", child, b.create<IndexAttribute>(Source{}, child)->expr.Get());
        add("align", child, b.create<StructMemberAlignAttribute>(Source{}, child)->expr.Get());
        add("offset", child, b.create<StructMemberOffsetAttribute>(Source{}, child)->expr.Get());
        add("size", child, b.create<StructMemberSizeAttribute>(Source{}, child)->expr.Get());
        const AssignmentStatement* assign = b.Assign(Source{}, child, near_expr);
        add("assignment left", child, assign->lhs.Get());
        add("assignment right", near_expr, assign->rhs);
        const CompoundAssignmentStatement* left =
            b.create<CompoundAssignmentStatement>(Source{}, child, near_expr, op);
        add("compound left", child, left->lhs.Get());
        add("compound left's right", near_expr, left->rhs.Get());
        const CompoundAssignmentStatement* right =
            b.create<CompoundAssignmentStatement>(Source{}, near_expr, child, op);
        add("compound right", child, right->rhs.Get());
        add("compound right's left", near_expr, right->lhs.Get());
        EXPECT_EQ(right->op, op);
        const IfStatement* if_statement = b.If(Source{}, child, body);
        add("if condition", child, if_statement->condition.Get());
        add("if body", body, if_statement->body);
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.read, c.child);
    }
    EXPECT_THAT(Errors(), testing::IsEmpty());
}

// A var's address space and access, which are often not written: every pair of none, near and
// out of reach reads back as it was made.
TEST_F(NodeChildTest, AVarsAddressSpaceAndAccessReadBackOrNone) {
    const NodeGeneration generation = b.Ident(Source{}, "first")->generation_id;
    const IdentifierExpression* near_expr = Name("storage");
    const IdentifierExpression stack_expr(generation, NodeID{1000}, PackedRange{},
                                          b.Ident(Source{}, "read"));
    const Vector<const Attribute*, 1> no_attributes;
    const Expression* choices[] = {nullptr, near_expr, &stack_expr};
    for (const Expression* address_space : choices) {
        for (const Expression* access : choices) {
            const Var* var = b.create<Var>(Source{}, b.Ident(Source{}, "v"), Type{}, address_space,
                                           access, nullptr, no_attributes);
            EXPECT_EQ(var->declared_address_space.Get(), address_space);
            EXPECT_EQ(var->declared_access.Get(), access);
            EXPECT_EQ(var->declared_address_space == nullptr, address_space == nullptr);
            EXPECT_EQ(var->declared_access != nullptr, access != nullptr);
        }
    }
    EXPECT_THAT(Errors(), testing::IsEmpty());
}

// A missing operand, target or variable is an internal compiler error, after which the node
// reads as having none there; the other child still reads back.
TEST_F(NodeChildTest, NoChildReadsBackAsNone) {
    const IdentifierExpression* x = Name("x");
    const core::BinaryOp op = core::BinaryOp::kMultiply;
    const BinaryExpression* no_lhs = b.create<BinaryExpression>(Source{}, op, nullptr, x);
    const BinaryExpression* no_rhs = b.create<BinaryExpression>(Source{}, op, x, nullptr);
    const CallExpression* no_target =
        b.create<CallExpression>(Source{}, static_cast<const IdentifierExpression*>(nullptr),
                                 Vector<const Expression*, 1>{x});
    const VariableDeclStatement* no_variable =
        b.create<VariableDeclStatement>(Source{}, static_cast<const Variable*>(nullptr));
    EXPECT_EQ(no_lhs->lhs.Get(), nullptr);
    EXPECT_EQ(no_lhs->rhs.Get(), x);
    EXPECT_EQ(no_rhs->lhs.Get(), x);
    EXPECT_EQ(no_rhs->rhs.Get(), nullptr);
    EXPECT_EQ(no_target->target.Get(), nullptr);
    EXPECT_EQ(no_variable->variable.Get(), nullptr);
    EXPECT_FALSE(Is<IdentifierExpression>(no_lhs->lhs));
    EXPECT_THAT(Errors(), testing::ElementsAre("KEST_ASSERT(lhs)", "KEST_ASSERT(rhs)",
                                               "KEST_ASSERT(target)", "KEST_ASSERT(variable)"));
}

// A clone's children are the clone's own, in its arena, for children kept far away too.
TEST_F(NodeChildTest, ACloneReadsItsOwnChildren) {
    const NodeGeneration generation = b.Ident(Source{}, "first")->generation_id;
    const IdentifierExpression* x = Name("x");
    const IdentifierExpression stack_y(generation, NodeID{1000}, PackedRange{},
                                       b.Ident(Source{}, "y"));
    const BinaryExpression* sum =
        b.create<BinaryExpression>(Source{}, core::BinaryOp::kAdd, x, &stack_y);
    const CallExpression* call = b.Call(Source{}, Name("f"), sum);
    const VariableDeclStatement* decl = b.Decl(b.Let(Source{}, b.Symbols().Register("v"), call));

    Builder dst;
    CloneContext ctx(&dst, b.ID());
    const VariableDeclStatement* copy = ctx.Clone(decl);
    ASSERT_NE(copy, nullptr);
    const Variable* variable = copy->variable;
    ASSERT_NE(variable, nullptr);
    EXPECT_NE(variable, decl->variable.Get());
    EXPECT_EQ(variable->generation_id, dst.ID());
    const auto* call_copy = As<CallExpression>(variable->initializer);
    ASSERT_NE(call_copy, nullptr);
    EXPECT_EQ(NameOf(call_copy->target), "f");
    EXPECT_EQ(call_copy->target->generation_id, dst.ID());
    ASSERT_EQ(call_copy->args.Length(), 1u);
    const auto* sum_copy = As<BinaryExpression>(call_copy->args[0]);
    ASSERT_NE(sum_copy, nullptr);
    EXPECT_EQ(NameOf(sum_copy->lhs), "x");
    EXPECT_EQ(NameOf(sum_copy->rhs), "y");
    EXPECT_EQ(sum_copy->rhs->generation_id, dst.ID());
    EXPECT_THAT(Errors(), testing::IsEmpty());
}

}  // namespace
}  // namespace kest::ast
