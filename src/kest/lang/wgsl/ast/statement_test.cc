// Tests of the statement nodes: names, case defaults, construction checks and clones.

#include "kest/lang/wgsl/ast/statement.h"

#include <functional>
#include <string>
#include <vector>

#include "kest/lang/wgsl/ast/assignment_statement.h"
#include "kest/lang/wgsl/ast/ast_test_helper.h"
#include "kest/lang/wgsl/ast/attribute.h"
#include "kest/lang/wgsl/ast/binary_expression.h"
#include "kest/lang/wgsl/ast/block_statement.h"
#include "kest/lang/wgsl/ast/bool_literal_expression.h"
#include "kest/lang/wgsl/ast/break_if_statement.h"
#include "kest/lang/wgsl/ast/break_statement.h"
#include "kest/lang/wgsl/ast/call_expression.h"
#include "kest/lang/wgsl/ast/call_statement.h"
#include "kest/lang/wgsl/ast/case_selector.h"
#include "kest/lang/wgsl/ast/case_statement.h"
#include "kest/lang/wgsl/ast/clone_context.h"
#include "kest/lang/wgsl/ast/compound_assignment_statement.h"
#include "kest/lang/wgsl/ast/const_assert.h"
#include "kest/lang/wgsl/ast/continue_statement.h"
#include "kest/lang/wgsl/ast/discard_statement.h"
#include "kest/lang/wgsl/ast/for_loop_statement.h"
#include "kest/lang/wgsl/ast/if_statement.h"
#include "kest/lang/wgsl/ast/increment_decrement_statement.h"
#include "kest/lang/wgsl/ast/int_literal_expression.h"
#include "kest/lang/wgsl/ast/invariant_attribute.h"
#include "kest/lang/wgsl/ast/let.h"
#include "kest/lang/wgsl/ast/loop_statement.h"
#include "kest/lang/wgsl/ast/return_statement.h"
#include "kest/lang/wgsl/ast/switch_statement.h"
#include "kest/lang/wgsl/ast/variable_decl_statement.h"
#include "kest/lang/wgsl/ast/while_statement.h"

namespace kest::ast {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;

// Exercises the statement nodes through the builder b: what they are called, which arguments their
// constructors report, and what a clone holds. Source nodes come from b and clones go into dst
// through a CloneContext, so a copy can be told from its original by its generation ID. Failed
// checks do not end a test; they are collected, read back with Errors() and cleared with
// ice.Reset(). Tests that expect no report therefore have to clear earlier ones first.
class StatementTest : public AstTest {
  protected:
    // Makes a new block on each call, so no two parents in a test share a body.
    const BlockStatement* Empty() { return b.Block(Source{}, {}); }
    // A null expression makes the default selector, which CaseDefaults confirms with IsDefault().
    const CaseSelector* Selector(const Expression* expr) { return b.create<CaseSelector>(expr); }
    const Expression* True() { return b.Literal(Source{}, true); }

    Builder dst;
};

// One row for each result of Statement::Name(): the first twelve kinds have words of their own,
// the last six share the fallback "statement". A statement class that gains its own name needs its
// row changed here too.
TEST_F(StatementTest, Names) {
    // The call expression and the let are built first because they are not statements; the table
    // wraps them with CallStmt and Decl.
    auto* call = b.Call(Source{}, b.Ident(Source{}, "f"), VectorRef<const Expression*>{});
    auto* let = b.Let(Source{}, b.Symbols().Register("l"), b.Expr(1));
    struct Case {
        const Statement* stmt;
        const char* name;
    };
    const Case cases[] = {
        {b.Assign(Source{}, Name("a"), Name("b")), "assignment statement"},
        {Empty(), "block statement"},
        {b.Break(Source{}), "break statement"},
        {b.Case(Source{}, Vector<const CaseSelector*, 1>{Selector(nullptr)}), "case statement"},
        {b.CallStmt(Source{}, call), "function call"},
        {b.create<ContinueStatement>(), "continue statement"},
        {b.Discard(Source{}), "discard statement"},
        {b.If(Source{}, True(), Empty()), "if statement"},
        {b.Loop(Source{}, Empty()), "loop statement"},
        {b.Return(Source{}), "return statement"},
        {b.Switch(Source{}, Name("x"), {}), "switch statement"},
        {b.Decl(let), "variable declaration"},
        {b.For(Source{}, nullptr, nullptr, nullptr, Empty()), "statement"},
        {b.While(Source{}, True(), Empty()), "statement"},
        {b.BreakIf(Source{}, True()), "statement"},
        {b.create<CompoundAssignmentStatement>(Name("a"), Name("b"), core::BinaryOp::kAdd),
         "statement"},
        {b.create<IncrementDecrementStatement>(Name("a"), true), "statement"},
        {b.create<ConstAssert>(True()), "statement"},
    };
    for (const Case& c : cases) {
        // Name() returns a C string, so the text is compared and not the pointer.
        EXPECT_STREQ(c.stmt->Name(), c.name);
    }
    // The rows are also valid constructions, including the for loop with three null header parts,
    // so none may leave a report.
    EXPECT_THAT(Errors(), IsEmpty());
}

// Checks that a default is found among other selectors, is not found where there is none, and that
// an empty selector list is reported.
TEST_F(StatementTest, CaseDefaults) {
    // The default stands between 1 and 2, so a search that looked only at the first or the last
    // selector would miss it.
    auto* with_default =
        b.Case(Source{}, Vector<const CaseSelector*, 3>{Selector(b.Expr(1)), Selector(nullptr),
                                                        Selector(b.Expr(2))});
    EXPECT_TRUE(with_default->ContainsDefault());
    EXPECT_TRUE(with_default->selectors[1]->IsDefault());
    auto* without =
        b.Case(Source{}, Vector<const CaseSelector*, 2>{Selector(b.Expr(1)), Selector(b.Expr(2))});
    EXPECT_FALSE(without->ContainsDefault());
    EXPECT_THAT(Errors(), IsEmpty());

    // An empty list fails the constructor's check, yet the node is still made and can be queried
    // afterwards.
    auto* empty = b.Case(Source{}, VectorRef<const CaseSelector*>{});
    EXPECT_THAT(Errors(), ElementsAre("KEST_ASSERT(!selectors.IsEmpty())"));
    // With no selectors there is nothing to match, so the answer is false and not a failure.
    EXPECT_FALSE(empty->ContainsDefault());
}

// The else branch may be absent, a block, or another if, which is how an else-if chain is built.
TEST_F(StatementTest, IfElseMustBeAnIfOrABlock) {
    // An assignment is a statement, so it passes the C++ types and only the constructor's check
    // can reject it.
    b.If(Source{}, True(), Empty(), b.Assign(Source{}, Name("a"), Name("b")));
    EXPECT_THAT(
        Errors(),
        ElementsAre("KEST_ASSERT((else_statement->IsAnyOf<IfStatement, BlockStatement>()))"));
    // Drops the expected report, so that the last expectation covers just the three valid forms
    // below.
    ice.Reset();
    b.If(Source{}, True(), Empty(), nullptr);
    b.If(Source{}, True(), Empty(), Empty());
    b.If(Source{}, True(), Empty(), b.If(Source{}, True(), Empty()));
    EXPECT_THAT(Errors(), IsEmpty());
}

// Initializer, condition and continuing statement are all optional, as in for (;;). The body is
// not: ConstructorChecks expects a report when it is null.
TEST_F(StatementTest, ForWithoutHeaderIsValid) {
    b.For(Source{}, nullptr, nullptr, nullptr, Empty());
    EXPECT_THAT(Errors(), IsEmpty());
}

// Passes null or foreign nodes to the constructors and compares the whole list of reports, in
// order. Where a row holds two faults, both are expected, which shows that checking goes on after
// the first one.
TEST_F(StatementTest, ConstructorChecks) {
    // A second builder has its own generation ID, so its nodes trip the generation checks when
    // they are passed to b.
    Builder other;
    struct Case {
        // The construction is wrapped in a function so that it runs inside the loop, after the
        // reset. Built directly in the table, all the reports would pile up before the first
        // comparison.
        std::function<void()> make;
        std::vector<std::string> errors;
        const char* file;
    };
    const Case cases[] = {
        {[&] { b.Decl(nullptr); },
         {"KEST_ASSERT(variable)"},
         "src/kest/lang/wgsl/ast/variable_decl_statement.cc"},
        {[&] {
             // Each null entry is expected to give one report, not two: the generation check that
             // goes with the null check stays silent on null.
             b.Block(Source{}, Vector<const Statement*, 1>{nullptr},
                     Vector<const Attribute*, 1>{nullptr});
         },
         {"KEST_ASSERT(stmt)", "KEST_ASSERT(attr)"},
         "src/kest/lang/wgsl/ast/block_statement.cc"},
        {[&] { b.Assign(Source{}, nullptr, Name(other, "b")); },
         {"KEST_ASSERT(lhs)", "KEST_ASSERT_GENERATION_IDS_EQUAL_IF_VALID(rhs, generation_id)"},
         "src/kest/lang/wgsl/ast/assignment_statement.cc"},
        {[&] { b.create<CompoundAssignmentStatement>(Name("a"), nullptr, core::BinaryOp::kOr); },
         {"KEST_ASSERT(rhs)"},
         "src/kest/lang/wgsl/ast/compound_assignment_statement.cc"},
        {[&] { b.create<IncrementDecrementStatement>(Name(other, "a"), false); },
         {"KEST_ASSERT_GENERATION_IDS_EQUAL_IF_VALID(lhs, generation_id)"},
         "src/kest/lang/wgsl/ast/increment_decrement_statement.cc"},
        {[&] { b.CallStmt(Source{}, nullptr); },
         {"KEST_ASSERT(expr)"},
         "src/kest/lang/wgsl/ast/call_statement.cc"},
        {[&] { b.BreakIf(Source{}, nullptr); },
         {"KEST_ASSERT(condition)"},
         "src/kest/lang/wgsl/ast/break_if_statement.cc"},
        {[&] { b.Return(Source{}, Name(other, "v")); },
         {"KEST_ASSERT_GENERATION_IDS_EQUAL_IF_VALID(value, generation_id)"},
         "src/kest/lang/wgsl/ast/return_statement.cc"},
        {[&] { b.If(Source{}, nullptr, nullptr); },
         {"KEST_ASSERT(condition)", "KEST_ASSERT(body)"},
         "src/kest/lang/wgsl/ast/if_statement.cc"},
        {[&] { b.Loop(Source{}, Empty(), other.Block(Source{}, {})); },
         {"KEST_ASSERT_GENERATION_IDS_EQUAL_IF_VALID(continuing, generation_id)"},
         "src/kest/lang/wgsl/ast/loop_statement.cc"},
        {[&] { b.For(Source{}, nullptr, Name(other, "c"), nullptr, nullptr); },
         {"KEST_ASSERT(body)",
          "KEST_ASSERT_GENERATION_IDS_EQUAL_IF_VALID(condition, generation_id)"},
         "src/kest/lang/wgsl/ast/for_loop_statement.cc"},
        {[&] { b.While(Source{}, nullptr, nullptr); },
         {"KEST_ASSERT(cond)", "KEST_ASSERT(body)"},
         "src/kest/lang/wgsl/ast/while_statement.cc"},
        {[&] {
             // Both attribute lists, the one of the switch and the one of its body, hold a null,
             // hence KEST_ASSERT(attr) twice.
             b.Switch(Source{}, nullptr, Vector<const CaseStatement*, 1>{nullptr},
                      Vector<const Attribute*, 1>{nullptr}, Vector<const Attribute*, 1>{nullptr});
         },
         {"KEST_ASSERT(condition)", "KEST_ASSERT(stmt)", "KEST_ASSERT(attr)", "KEST_ASSERT(attr)"},
         "src/kest/lang/wgsl/ast/switch_statement.cc"},
        {[&] { b.create<CaseStatement>(Vector<const CaseSelector*, 1>{nullptr}, nullptr); },
         {"KEST_ASSERT(body)", "KEST_ASSERT(selector)"},
         "src/kest/lang/wgsl/ast/case_statement.cc"},
    };
    for (const Case& c : cases) {
        // The rows share the same expectation lines, so the file name tells which row failed.
        SCOPED_TRACE(c.file);
        ice.Reset();
        c.make();
        // Order counts: for a case clause the body is reported before the selectors, although the
        // selectors are passed first.
        EXPECT_EQ(Errors(), c.errors);
        // Ends the test here if nothing was reported, because front() on an empty list is
        // undefined.
        ASSERT_FALSE(ice.Reports().empty());
        // Ties the check to the node's own source file, so one made in the builder instead would
        // fail the test.
        EXPECT_EQ(ice.Reports().front().file, c.file);
    }
}

// A null value is the normal form of a plain return, so cloning has to carry the null over without
// a report.
TEST_F(StatementTest, ReturnWithoutValueClonesWithoutValue) {
    auto* ret = b.Return(Source{});
    CloneContext ctx(&dst, b.ID());
    auto* copy = ctx.Clone(ret);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->value, nullptr);
    EXPECT_THAT(Errors(), IsEmpty());
}

// Shows that edits registered on the context change the copied list: 0, 1, 2 loses 0 and gains 9
// after 1, which leaves 1, 9, 2.
TEST_F(StatementTest, BlockCloneWithInsertionAndRemoval) {
    // { return 0; return 1; return 2; } with the first removed and 9 inserted after the second.
    Vector<const Statement*, 3> statements;
    for (int i = 0; i < 3; i++) {
        statements.Push(b.Return(Source{}, b.Expr(i)));
    }
    auto* block = b.Block(Source{}, statements);
    CloneContext ctx(&dst, b.ID());
    // The position is given by a statement of the source block, while the inserted return is made
    // by dst, the builder that will own the copy.
    ctx.InsertAfter(block->statements, block->statements[1], dst.Return(Source{}, dst.Expr(9)));
    // Insertion and removal both have to be registered before the block is cloned. They name
    // statements by pointer, so removing the first does not shift the place of the insertion.
    ctx.Remove(block->statements, block->statements[0]);
    auto* copy = ctx.Clone(block);
    std::vector<int64_t> values;
    for (const Statement* stmt : copy->statements) {
        // The casts are used without a null check because every statement in this list is a return
        // of an integer literal.
        values.push_back(kest::As<IntLiteralExpression>(stmt->As<ReturnStatement>()->value)->value);
    }
    EXPECT_THAT(values, ElementsAre(1, 9, 2));
}

// Fixes the order in which a clause clones its children, using node IDs as the record of creation
// order.
TEST_F(StatementTest, CaseClonesItsSelectorsBeforeItsBody) {
    auto* clause =
        b.Case(Source{}, Vector<const CaseSelector*, 2>{Selector(b.Expr(1)), Selector(nullptr)},
               b.Block(Source{}, Vector<const Statement*, 1>{b.Break(Source{})}));
    CloneContext ctx(&dst, b.ID());
    auto* copy = ctx.Clone(clause);
    // Stops before the index 1 below could run past a shorter list.
    ASSERT_EQ(copy->selectors.Length(), 2u);
    // A smaller ID means an earlier node. The last selector is compared, so the body block may
    // only come after the selector list.
    EXPECT_LT(copy->selectors[1]->node_id.value, copy->body->node_id.value);
    EXPECT_TRUE(copy->ContainsDefault());
    EXPECT_TRUE(copy->body->statements[0]->Is<BreakStatement>());
}

// Builds one node of each larger kind with its optional parts filled in, clones them all through
// one context and compares the copies field by field.
TEST_F(StatementTest, ClonesCopyEveryField) {
    auto* invariant = b.Invariant(Source{});
    // Makes a fresh attribute on every call, so that the statements do not share one node.
    auto attrs = [&] { return Vector<const Attribute*, 1>{b.Invariant(Source{})}; };
    auto* loop = b.Loop(At(1, 1, 2), Empty(),
                        b.Block(Source{}, Vector<const Statement*, 1>{b.BreakIf(Source{}, True())}),
                        attrs());
    // All three header parts are present and of different classes, so a copy that mixed them up
    // would fail the class checks below.
    auto* for_loop =
        b.For(At(2, 1, 2), b.Assign(Source{}, Name("i"), b.Expr(0)),
              b.Binary(Source{}, core::BinaryOp::kLessThan, Name("i"), b.Expr(4)),
              b.create<IncrementDecrementStatement>(Name("i"), true), Empty(), attrs());
    auto* while_loop = b.While(At(3, 1, 2), True(), Empty(), attrs());
    // The two attribute lists get different nodes, invariant and a new one, which the comparison
    // of their copies relies on.
    auto* switch_stmt = b.Switch(At(4, 1, 2), Name("x"),
                                 Vector<const CaseStatement*, 1>{b.Case(
                                     Source{}, Vector<const CaseSelector*, 1>{Selector(nullptr)})},
                                 Vector<const Attribute*, 1>{invariant}, attrs());
    // The operands have different names, so finding "b" on the right of the copy shows that they
    // were not swapped.
    auto* compound = b.create<CompoundAssignmentStatement>(At(5, 1, 2), Name("a"), Name("b"),
                                                           core::BinaryOp::kXor);
    auto* discard = b.Discard(At(6, 1, 2));

    CloneContext ctx(&dst, b.ID());
    auto* loop_copy = ctx.Clone(loop);
    // The next line reads through this pointer, so a missing continuing block has to end the test
    // here.
    ASSERT_NE(loop_copy->continuing, nullptr);
    EXPECT_TRUE(loop_copy->continuing->statements[0]->Is<BreakIfStatement>());
    EXPECT_EQ(loop_copy->attributes.Length(), 1u);

    auto* for_copy = ctx.Clone(for_loop);
    EXPECT_TRUE(for_copy->initializer->Is<AssignmentStatement>());
    EXPECT_TRUE(kest::Is<BinaryExpression>(for_copy->condition));
    auto* step = for_copy->continuing->As<IncrementDecrementStatement>();
    // As() gives null when the class does not match, and the two reads below would then go through
    // null.
    ASSERT_NE(step, nullptr);
    EXPECT_TRUE(step->increment);
    EXPECT_EQ(NameOf(step->lhs), "i");

    auto* while_copy = ctx.Clone(while_loop);
    EXPECT_TRUE(kest::Is<BoolLiteralExpression>(while_copy->condition));

    auto* switch_copy = ctx.Clone(switch_stmt);
    EXPECT_EQ(NameOf(switch_copy->condition), "x");
    ASSERT_EQ(switch_copy->body.Length(), 1u);
    EXPECT_TRUE(switch_copy->body[0]->ContainsDefault());
    EXPECT_EQ(switch_copy->attributes.Length(), 1u);
    EXPECT_EQ(switch_copy->body_attributes.Length(), 1u);
    // Two attributes in the source must stay two nodes in the copy.
    EXPECT_NE(switch_copy->attributes[0], switch_copy->body_attributes[0]);

    auto* compound_copy = ctx.Clone(compound);
    EXPECT_EQ(compound_copy->op, core::BinaryOp::kXor);
    EXPECT_EQ(NameOf(compound_copy->rhs), "b");

    auto* discard_copy = ctx.Clone(discard);
    // The source range is the only thing compared for a discard.
    EXPECT_EQ(discard_copy->source.range, At(6, 1, 2).range);

    // The casts give the braced list a single element type; with the different node types the loop
    // could not deduce one.
    for (const Statement* copy :
         {static_cast<const Statement*>(loop_copy), static_cast<const Statement*>(for_copy),
          static_cast<const Statement*>(while_copy), static_cast<const Statement*>(switch_copy),
          static_cast<const Statement*>(compound_copy)}) {
        // A copy belongs to the generation of dst; b's ID here would mean that a source node was
        // handed back.
        EXPECT_EQ(copy->generation_id, dst.ID());
    }
    EXPECT_EQ(for_copy->source.range, At(2, 1, 2).range);
    EXPECT_THAT(Errors(), IsEmpty());
}

}  // namespace
}  // namespace kest::ast
