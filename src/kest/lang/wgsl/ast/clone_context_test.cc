// Tests of ast::CloneContext: copies with edits, foreign nodes, replacers and vector edits.

#include "kest/lang/wgsl/ast/clone_context.h"

#include <string>
#include <vector>

#include "kest/lang/wgsl/ast/assignment_statement.h"
#include "kest/lang/wgsl/ast/ast_test_helper.h"
#include "kest/lang/wgsl/ast/binary_expression.h"
#include "kest/lang/wgsl/ast/block_statement.h"
#include "kest/lang/wgsl/ast/call_expression.h"
#include "kest/lang/wgsl/ast/const.h"
#include "kest/lang/wgsl/ast/float_literal_expression.h"
#include "kest/lang/wgsl/ast/function.h"
#include "kest/lang/wgsl/ast/identifier.h"
#include "kest/lang/wgsl/ast/if_statement.h"
#include "kest/lang/wgsl/ast/int_literal_expression.h"
#include "kest/lang/wgsl/ast/let.h"
#include "kest/lang/wgsl/ast/member_accessor_expression.h"
#include "kest/lang/wgsl/ast/module.h"
#include "kest/lang/wgsl/ast/parameter.h"
#include "kest/lang/wgsl/ast/return_statement.h"
#include "kest/lang/wgsl/ast/stage_attribute.h"
#include "kest/lang/wgsl/ast/struct.h"
#include "kest/lang/wgsl/ast/struct_member.h"
#include "kest/lang/wgsl/ast/var.h"
#include "kest/lang/wgsl/ast/variable_decl_statement.h"
#include "kest/lang/wgsl/ast/workgroup_attribute.h"

namespace kest::ast {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;

// Copies syntax trees from the fixture's builder b into a second builder, dst, while edits
// registered on a CloneContext change what comes out. A typical test builds source nodes with b,
// makes the context from dst and b.ID(), registers edits, clones one root node, and then inspects
// the copy and the reports read through Errors(). Order matters: an edit applies only if it is
// registered before the copy has passed its place. Replacement and inserted nodes are built in
// dst, because they go into the result as they are. Reports pile up in ice, so a test that
// provokes several batches resets it in between.
constexpr const char* kWrongClass =
    "Cloned object was not of the expected type\n"
    "got:      kest::ast::BinaryExpression\n"
    "expected: kest::ast::Statement";

// Returns and Values work as a pair: the first numbers the source statements 0, 1, 2 and so on,
// the second reads the numbers back from a copy. The expected effect of vector edits can then be
// written as a plain list of integers.
class CloneContextTest : public AstTest {
  protected:
    // Builds in the source builder b. Nodes meant for the copy are made with dst.Expr instead,
    // since a node of the wrong builder is reported.
    const Expression* Int(int32_t value) { return b.Expr(value); }

    /// A block of `count` return statements, each returning its index.
    const BlockStatement* Returns(int count) {
        // The 8 is no upper limit on count: one test below asks for 300 statements.
        Vector<const Statement*, 8> statements;
        for (int i = 0; i < count; i++) {
            statements.Push(b.Return(Source{}, Int(i)));
        }
        return b.Block(Source{}, std::move(statements));
    }

    /// The values returned by the statements of a block of Returns (-1 for anything else).
    static std::vector<int64_t> Values(const BlockStatement* block) {
        std::vector<int64_t> values;
        for (const Statement* stmt : block->statements) {
            auto* ret = kest::As<ReturnStatement>(stmt);
            auto* literal = ret != nullptr ? kest::As<IntLiteralExpression>(ret->value) : nullptr;
            // No test inserts a statement returning -1, so a -1 in the result points to a failed
            // cast and not to a real value.
            values.push_back(literal != nullptr ? literal->value : -1);
        }
        return values;
    }

    // GoogleTest constructs a new fixture for each test, so the symbols and node ids of dst start
    // afresh. SymbolsAreTranslatedOnce depends on this when it expects one exact name.
    Builder dst;
};

// A module made with the factories, copied with a replacement, a class-wide replacer, an
// insertion and removals, and compared with what was asked, node by node.
TEST_F(CloneContextTest, CopiesAModuleWithEdits) {
    auto file = std::make_shared<const Source::File>("m.wgsl", "...");
    b.AdoptFile(file);
    // Each declaration gets a line number of its own, so a range compared after the copy tells
    // which source node it came from. The lambda hands out a raw pointer; file keeps the object
    // alive for the whole test.
    auto src = [&](size_t line) { return At(line, 1, 10, file.get()); };

    // struct S { a : f32, b : i32 }
    auto* member_a = b.Member(src(1), b.Ident(src(1), "a"), Named("f32"));
    auto* member_b = b.Member(src(2), b.Ident(src(2), "b"), Named("i32"));
    auto* s =
        b.Struct(src(1), b.Ident(src(1), "S"), Vector<const StructMember*, 2>{member_a, member_b});
    // The order of registration fixes the indices checked below: S is 0, g is 1, helper is 2 and
    // main is 3. Inserting k before main then gives k index 3 and moves main to 4.
    b.AST()->AddTypeDecl(s);
    // var<private> g : f32;
    auto* g = b.Var(src(3), "g", core::AddressSpace::kPrivate, Named("f32"));
    b.AST()->AddGlobalVariable(g);
    // fn helper(x : f32) -> f32 { return x * 2.0; }
    auto* x = b.create<Parameter>(src(4), b.Ident(src(4), "x"), Named("f32"),
                                  VectorRef<const Attribute*>{});
    auto* product = b.Binary(src(5), core::BinaryOp::kMultiply, Name("x"),
                             b.Literal(src(5), 2.0, FloatLiteralExpression::Suffix::kNone));
    auto* helper = b.Func(src(4), "helper", Vector<const Parameter*, 1>{x}, Named("f32"),
                          Vector<const Statement*, 1>{b.Return(src(5), product)});
    // @compute @workgroup_size(1) fn main() { let v = helper(g); g = v; }
    auto* arg_g = Name("g");
    auto* call = b.Call(src(6), b.Ident(src(6), "helper"), arg_g);
    auto* let_v = b.Let(src(6), b.Symbols().Register("v"), call);
    auto* assign = b.Assign(src(7), Name("g"), Name("v"));
    auto* main =
        b.Func(src(6), "main", {}, Type{}, Vector<const Statement*, 2>{b.Decl(let_v), assign},
               Vector<const Attribute*, 2>{b.Stage(src(6), PipelineStage::kCompute),
                                           b.WorkgroupSize(src(6), Int(1))});
    // Stops here if the source tree itself caused reports, so that those at the end can only come
    // from the copy.
    ASSERT_THAT(Errors(), IsEmpty());

    // The context gets the destination as a builder but the source only as an id, against which it
    // checks the nodes handed to it.
    CloneContext ctx(&dst, b.ID());
    // helper(g) becomes helper(3.0).
    auto* three = dst.Literal(Source{}, 3.0, FloatLiteralExpression::Suffix::kNone);
    // The edit is tied to this one node, not to the name: the other Name("g"), on the left of the
    // assignment, is a different node and is not affected.
    ctx.Replace(arg_g, three);
    // Every product becomes a sum of the same operands.
    ctx.ReplaceAll([&](const BinaryExpression* expr) -> const Expression* {
        // Returning null declines the node, which is then copied in the ordinary way.
        if (expr->op != core::BinaryOp::kMultiply) {
            return nullptr;
        }
        // The operands belong to b and cannot be used in a node of dst, so they are cloned first.
        // Going through ctx also lets other edits apply inside them.
        auto* lhs = ctx.Clone(expr->lhs);
        auto* rhs = ctx.Clone(expr->rhs);
        return ctx.dst->Binary(expr->source, core::BinaryOp::kAdd, lhs, rhs);
    });
    // S loses b; main loses the assignment; a constant goes before main.
    ctx.Remove(s->members, member_b);
    // Both the vector and the element named are those of the source. The removal is only recorded
    // here and takes effect when the vector is copied.
    ctx.Remove(main->body->statements, assign);
    auto* k = dst.Const(Source{}, dst.Ident(Source{}, "k"), Type{}, dst.Expr(2));
    // The anchor, main, is a source node, while k is already a destination node and must not come
    // from b.
    ctx.InsertBefore(b.AST()->global_declarations, main, k);
    dst.AST()->Copy(ctx, b.AST());
    ASSERT_THAT(Errors(), IsEmpty());

    const Module* out = dst.AST();
    // Four source declarations plus k.
    ASSERT_EQ(out->global_declarations.Length(), 5u);
    // The inserted node itself appears in the result, not a copy of it. The same holds for three
    // in the call's arguments below.
    EXPECT_EQ(out->global_declarations[3], k);
    EXPECT_EQ(out->const_asserts.Length(), 0u);
    ASSERT_EQ(out->type_decls.Length(), 1u);
    // The lists by kind refer to the same nodes as global_declarations; a declaration is not
    // copied once per list.
    EXPECT_EQ(out->type_decls[0], out->global_declarations[0]);
    EXPECT_EQ(out->global_variables.Length(), 2u);  // g and k
    ASSERT_EQ(out->functions.Length(), 2u);
    for (const Node* decl : out->global_declarations) {
        EXPECT_EQ(decl->generation_id, dst.ID());
    }

    // struct S { a : f32 }
    auto* s2 = out->global_declarations[0]->As<Struct>();
    ASSERT_NE(s2, nullptr);
    EXPECT_NE(s2, s);
    EXPECT_EQ(s2->name->symbol.Name(), "S");
    // The symbol has been translated too: a copied name must belong to dst, not just read the
    // same.
    EXPECT_EQ(s2->name->symbol.Generation(), dst.ID());
    ASSERT_EQ(s2->members.Length(), 1u);
    EXPECT_EQ(s2->members[0]->name->symbol.Name(), "a");
    EXPECT_EQ(NameOf(s2->members[0]->type.expr), "f32");
    EXPECT_EQ(s2->source.range, src(1).range);
    // The copy points to the very same file object, so that object has to outlive both programs.
    EXPECT_EQ(s2->source.file, file.get());

    // var<private> g : f32;
    auto* g2 = out->global_declarations[1]->As<Var>();
    ASSERT_NE(g2, nullptr);
    EXPECT_EQ(g2->name->symbol.Name(), "g");
    EXPECT_EQ(NameOf(g2->declared_address_space), "private");
    EXPECT_EQ(g2->source.range, src(3).range);

    // fn helper(x : f32) -> f32 { return x + 2.0; }
    auto* helper2 = out->functions[0];
    EXPECT_EQ(helper2, out->global_declarations[2]);
    EXPECT_NE(helper2, helper);
    EXPECT_EQ(helper2->name->symbol.Name(), "helper");
    ASSERT_EQ(helper2->params.Length(), 1u);
    EXPECT_EQ(helper2->params[0]->name->symbol.Name(), "x");
    EXPECT_EQ(NameOf(helper2->return_type.expr), "f32");
    ASSERT_EQ(helper2->body->statements.Length(), 1u);
    auto* ret = helper2->body->statements[0]->As<ReturnStatement>();
    ASSERT_NE(ret, nullptr);
    auto* sum = kest::As<BinaryExpression>(ret->value);
    ASSERT_NE(sum, nullptr);
    EXPECT_EQ(sum->op, core::BinaryOp::kAdd);
    EXPECT_EQ(NameOf(sum->lhs), "x");
    // The replacer passed expr->source on, so the new sum still reports the place of the product
    // it stands for.
    EXPECT_EQ(sum->source.range, src(5).range);
    auto* two = kest::As<FloatLiteralExpression>(sum->rhs);
    ASSERT_NE(two, nullptr);
    EXPECT_EQ(two->value, 2.0);

    // @compute @workgroup_size(1) fn main() { let v = helper(3.0); }
    auto* main2 = out->functions[1];
    EXPECT_EQ(main2, out->global_declarations[4]);
    EXPECT_EQ(main2->PipelineStage(), PipelineStage::kCompute);
    ASSERT_EQ(main2->attributes.Length(), 2u);
    auto* size = main2->attributes[1]->As<WorkgroupAttribute>();
    ASSERT_NE(size, nullptr);
    EXPECT_EQ(kest::As<IntLiteralExpression>(size->x)->value, 1);
    // A missing optional child stays missing in the copy.
    EXPECT_EQ(size->y, nullptr);
    ASSERT_EQ(main2->body->statements.Length(), 1u);
    auto* decl = main2->body->statements[0]->As<VariableDeclStatement>();
    ASSERT_NE(decl, nullptr);
    auto* let2 = decl->variable->As<Let>();
    ASSERT_NE(let2, nullptr);
    EXPECT_EQ(let2->name->symbol.Name(), "v");
    auto* call2 = kest::As<CallExpression>(let2->initializer);
    ASSERT_NE(call2, nullptr);
    EXPECT_EQ(NameOf(call2->target), "helper");
    EXPECT_THAT(Elements(call2->args), ElementsAre(three));

    // Both copies of "helper" (function name and call target) share one destination symbol.
    EXPECT_EQ(call2->target->identifier->symbol, helper2->name->symbol);

    // The source program is unchanged.
    EXPECT_EQ(s->members.Length(), 2u);
    EXPECT_EQ(main->body->statements.Length(), 2u);
    EXPECT_EQ(product->op, core::BinaryOp::kMultiply);
    EXPECT_EQ(call->args[0], arg_g);
}

// Node ids are given out in order of creation, so comparing them shows the order in which the
// parts of a call are copied: x, y, then f, and the call itself once its children exist.
TEST_F(CloneContextTest, CopyIdsGrowFromChildrenToParent) {
    auto* call = b.Call(Source{}, b.Ident(Source{}, "f"), Name("x"), Name("y"));
    CloneContext ctx(&dst, b.ID());
    auto* copy = ctx.Clone(call);
    ASSERT_NE(copy, nullptr);
    ASSERT_EQ(copy->args.Length(), 2u);
    // Arguments before the target, the call last.
    EXPECT_LT(copy->args[0]->node_id.value, copy->args[1]->node_id.value);
    EXPECT_LT(copy->args[1]->node_id.value, copy->target->node_id.value);
    EXPECT_LT(copy->target->node_id.value, copy->node_id.value);
    // Equality with the last id shows that nothing is allocated after the call node.
    EXPECT_EQ(copy->node_id, dst.LastAllocatedNodeID());
}

TEST_F(CloneContextTest, NullClonesToNullWithoutAReport) {
    CloneContext ctx(&dst, b.ID());
    // The cast gives the null pointer a node class, which a bare nullptr would not have.
    EXPECT_EQ(ctx.Clone(static_cast<const Expression*>(nullptr)), nullptr);
    EXPECT_EQ(ctx.CloneWithoutReplacement(static_cast<const Expression*>(nullptr)), nullptr);
    EXPECT_THAT(Errors(), IsEmpty());
}

// The two entry points check the generation separately. Their messages differ only in the argument
// name, object or a, and this tells which check has fired.
TEST_F(CloneContextTest, NodeOfAnotherProgramIsReported) {
    Builder other;
    auto* stranger = other.Expr(1);
    CloneContext ctx(&dst, b.ID());
    auto* copy = ctx.Clone(stranger);
    EXPECT_NE(copy, nullptr);  // The copy goes on.
    EXPECT_THAT(Errors(), ElementsAre("KEST_ASSERT_GENERATION_IDS_EQUAL_IF_VALID(src_id, object)"));
    EXPECT_EQ(ice.Reports()[0].file, "src/kest/lang/wgsl/ast/clone_context.cc");

    // Without this reset the next expectation would also see the first report.
    ice.Reset();
    ctx.CloneWithoutReplacement(stranger);
    EXPECT_THAT(Errors(), ElementsAre("KEST_ASSERT_GENERATION_IDS_EQUAL_IF_VALID(src_id, a)"));
}

// No context is involved here: the node's constructor makes the check, so mixing builders is
// reported as soon as the parent is built. Only the left side is foreign, hence a single report,
// naming lhs.
TEST_F(CloneContextTest, ConstructorRejectsAChildOfAnotherBuilder) {
    Builder other;
    auto* foreign = Name(other, "a");
    auto* local = Name("b");
    auto* expr = b.Binary(Source{}, core::BinaryOp::kAdd, foreign, local);
    EXPECT_NE(expr, nullptr);
    EXPECT_THAT(Errors(),
                ElementsAre("KEST_ASSERT_GENERATION_IDS_EQUAL_IF_VALID(lhs, generation_id)"));
    EXPECT_EQ(ice.Reports()[0].file, "src/kest/lang/wgsl/ast/binary_expression.cc");
}

// The mistake is caught once when the replacement is registered, as with, and again when the clone
// yields it, as out. A replacement made only during the copy would meet the second check alone.
TEST_F(CloneContextTest, ReplacementOfAnotherBuilderIsReportedTwice) {
    Builder other;
    auto* x = Name("x");
    CloneContext ctx(&dst, b.ID());
    ctx.Replace(x, Name(other, "y"));
    EXPECT_THAT(Errors(), ElementsAre("KEST_ASSERT_GENERATION_IDS_EQUAL_IF_VALID(dst, with)"));
    ice.Reset();
    auto* copy = ctx.Clone(x);
    EXPECT_EQ(NameOf(copy), "y");  // Returned all the same.
    EXPECT_THAT(Errors(), ElementsAre("KEST_ASSERT_GENERATION_IDS_EQUAL_IF_VALID(dst, out)"));
}

TEST_F(CloneContextTest, LastReplacementCounts) {
    auto* x = Name("x");
    CloneContext ctx(&dst, b.ID());
    ctx.Replace(x, Name(dst, "first"));
    // The node form and the supplier form share one slot per source node, so this call displaces
    // the earlier one although the forms differ.
    ctx.Replace(x, [&] { return Name(dst, "second"); });
    EXPECT_EQ(NameOf(ctx.Clone(x)), "second");
    // Each clone calls the supplier again.
    EXPECT_NE(ctx.Clone(x), ctx.Clone(x));
}

TEST_F(CloneContextTest, NullReplacementMakesANullCopy) {
    auto* ret = b.Return(Source{}, Name("x"));
    auto* block = b.Block(Source{}, Vector<const Statement*, 1>{ret});
    CloneContext ctx(&dst, b.ID());
    // The cast gives the lambda a node pointer as its return type; a plain nullptr would make it
    // return std::nullptr_t.
    ctx.Replace(ret, [] { return static_cast<const Node*>(nullptr); });
    auto* copy = ctx.Clone(block);
    ASSERT_NE(copy, nullptr);
    // Inside a vector the null stays as an element; the block's constructor reports it.
    ASSERT_EQ(copy->statements.Length(), 1u);
    EXPECT_EQ(copy->statements[0], nullptr);
    EXPECT_THAT(Errors(), ElementsAre("KEST_ASSERT(stmt)"));
}

TEST_F(CloneContextTest, TypeReplacerDecliningLeavesTheNodeToItsOwnClone) {
    auto* expr = b.Binary(Source{}, core::BinaryOp::kAdd, Name("a"), Name("b"));
    CloneContext ctx(&dst, b.ID());
    int calls = 0;
    // The class handled is taken from the lambda's parameter type, so the two identifier operands
    // do not reach this replacer and calls ends at 1.
    ctx.ReplaceAll([&](const BinaryExpression*) -> const Node* {
        calls++;
        return nullptr;
    });
    auto* copy = ctx.Clone(expr);
    EXPECT_EQ(calls, 1);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(NameOf(copy->lhs), "a");
    EXPECT_EQ(NameOf(copy->rhs), "b");
}

// The class-wide replacer would match both operands, but a has a replacement of its own and is not
// offered to it. Hence seen holds just b, which is declined and copied as usual.
TEST_F(CloneContextTest, ReplacementWinsOverTypeReplacer) {
    auto* a = Name("a");
    auto* expr = b.Binary(Source{}, core::BinaryOp::kAdd, a, Name("b"));
    CloneContext ctx(&dst, b.ID());
    std::vector<std::string> seen;
    ctx.ReplaceAll([&](const IdentifierExpression* ident) -> const Node* {
        seen.push_back(NameOf(ident));
        return nullptr;
    });
    ctx.Replace(a, [&] { return Name(dst, "z"); });
    auto* copy = ctx.Clone(expr);
    EXPECT_EQ(NameOf(copy->lhs), "z");
    EXPECT_EQ(seen, std::vector<std::string>{"b"});
}

// Replacements are found by the node, whatever its id: nodes far apart in the numbering, and a
// node of another builder that shares its id with a node of the source, which stays untouched.
TEST_F(CloneContextTest, ReplacementsApplyToTheirNodesOnly) {
    auto* block = Returns(300);
    Builder other;
    const Expression* stranger = nullptr;
    // Adds nodes to other until its newest id reaches that of statement 150. The assertion after
    // the loop makes sure that it stopped exactly there and did not step past it.
    while (other.LastAllocatedNodeID().value < block->statements[150]->node_id.value) {
        stranger = other.Expr(7);
    }
    ASSERT_EQ(stranger->node_id, block->statements[150]->node_id);
    CloneContext ctx(&dst, b.ID());
    std::vector<int64_t> expected;
    for (int i = 0; i < 300; i++) {
        expected.push_back(i);
    }
    // The indices mix direct neighbours with widely spaced ones and include both ends of the
    // block.
    for (int i : {0, 1, 63, 64, 65, 127, 200, 299}) {
        ctx.Replace(kest::As<ReturnStatement>(block->statements[i])->value,
                    [this, i] { return dst.Expr(1000 + i); });
        expected[i] = 1000 + i;
    }
    // The foreign node is reported at once. If the lookup went by id alone, statement 150 would
    // now come out as -5; the comparison below expects 150.
    ctx.Replace(stranger, [this] { return dst.Expr(-5); });
    EXPECT_THAT(Errors(), ElementsAre("KEST_ASSERT_GENERATION_IDS_EQUAL_IF_VALID(src_id, what)"));
    ice.Reset();
    EXPECT_EQ(Values(ctx.Clone(block)), expected);
    EXPECT_THAT(Errors(), IsEmpty());
}

// A class-wide replacer registered while the copy runs applies to the nodes of its class copied
// after that, even when nodes of the class were copied without it before.
TEST_F(CloneContextTest, TypeReplacerAddedDuringTheCopyAppliesToWhatIsLeft) {
    auto* block = Returns(3);
    CloneContext ctx(&dst, b.ID());
    // Makes sure that a class-wide replacer exists from the start. The block holds no binary
    // expression, so this one has no effect on the values.
    ctx.ReplaceAll([](const BinaryExpression*) -> const Node* { return nullptr; });
    ctx.Replace(kest::As<ReturnStatement>(block->statements[1])->value, [&] {
        ctx.ReplaceAll([&](const IntLiteralExpression* literal) -> const Node* {
            return dst.Expr(static_cast<int32_t>(literal->value + 100));
        });
        return dst.Expr(1);
    });
    // The 0 is copied before the integer replacer exists. The 1 comes straight from the supplier
    // and is not passed through the replacer it has just registered, otherwise it would be 101.
    // Only the 2 is left for it and becomes 2 + 100 = 102.
    EXPECT_THAT(Values(ctx.Clone(block)), ElementsAre(0, 1, 102));
}

TEST_F(CloneContextTest, ReplacementOfTheWrongClassGivesNull) {
    auto* stmt = b.Return(Source{});
    auto* block = b.Block(Source{}, Vector<const Statement*, 1>{stmt});
    CloneContext ctx(&dst, b.ID());
    // A binary expression cannot stand in a list of statements. The context reports the class and
    // yields null, then the block's constructor reports the null element, which gives the two
    // messages in this order.
    ctx.Replace(stmt, [&] {
        return dst.Binary(Source{}, core::BinaryOp::kAdd, Name(dst, "a"), Name(dst, "b"));
    });
    auto* copy = ctx.Clone(block);
    ASSERT_EQ(copy->statements.Length(), 1u);
    EXPECT_EQ(copy->statements[0], nullptr);
    EXPECT_THAT(Errors(), ElementsAre(kWrongClass, "KEST_ASSERT(stmt)"));
}

// A call is also an expression, so two such handlers would compete for the same node. The second
// registration is refused whichever of the two classes comes first. IfStatement is unrelated to
// Expression and is accepted without a report.
TEST_F(CloneContextTest, RelatedTypeReplacersAreRefused) {
    CloneContext ctx(&dst, b.ID());
    ctx.ReplaceAll([](const Expression*) -> const Node* { return nullptr; });
    ctx.ReplaceAll([](const CallExpression*) -> const Node* { return nullptr; });
    ctx.ReplaceAll([](const IfStatement*) -> const Node* { return nullptr; });
    EXPECT_THAT(Errors(), ElementsAre("ReplaceAll() called with a handler for type "
                                      "kest::ast::CallExpression that is already handled by a "
                                      "handler for type kest::ast::Expression"));

    // Only the first is in force: the call is replaced by the expression replacer's choice.
    CloneContext reverse(&dst, b.ID());
    // The messages of the first context have to go before the opposite order is tried on a context
    // that has no handlers yet.
    ice.Reset();
    reverse.ReplaceAll([](const CallExpression*) -> const Node* { return nullptr; });
    reverse.ReplaceAll([](const Expression*) -> const Node* { return nullptr; });
    EXPECT_THAT(Errors(), ElementsAre("ReplaceAll() called with a handler for type "
                                      "kest::ast::Expression that is already handled by a "
                                      "handler for type kest::ast::CallExpression"));
}

TEST_F(CloneContextTest, VectorEditsComeOutInTheirPlaces) {
    // Elements A and B; F at the front, X before B, A removed, Y after A, Z at the back.
    auto* block = Returns(2);
    // This must be a reference: edits belong to the vector object they were registered with, and a
    // local copy would be another vector, which the clone of the block does not visit.
    auto& statements = block->statements;
    CloneContext ctx(&dst, b.ID());
    auto value = [&](int v) { return dst.Return(Source{}, dst.Expr(v)); };
    ctx.InsertFront(statements, value(10));
    ctx.InsertBefore(statements, statements[1], value(20));
    // Removing an element does not remove it as an anchor: the insertion after it, registered
    // next, still takes effect.
    ctx.Remove(statements, statements[0]);
    ctx.InsertAfter(statements, statements[0], value(30));
    ctx.InsertBack(statements, value(40));
    EXPECT_THAT(Errors(), IsEmpty());
    // Reading the result from the left: 10 from the front, 30 after the removed element 0, 20
    // before element 1, the 1 itself, and 40 from the back.
    EXPECT_THAT(Values(ctx.Clone(block)), ElementsAre(10, 30, 20, 1, 40));
    // The edits stay in force: a second copy gets them again.
    EXPECT_THAT(Values(ctx.Clone(block)), ElementsAre(10, 30, 20, 1, 40));
}

TEST_F(CloneContextTest, SeveralInsertionsKeepTheirOrder) {
    auto* block = Returns(1);
    auto& statements = block->statements;
    CloneContext ctx(&dst, b.ID());
    auto value = [&](int v) { return dst.Return(Source{}, dst.Expr(v)); };
    // Insertions at one place come out in the order of registration, so the second InsertFront
    // lands behind the first: 1, 2 and not 2, 1.
    ctx.InsertFront(statements, value(1)).InsertFront(statements, value(2));
    ctx.InsertBefore(statements, statements[0], value(3));
    // Nodes and suppliers registered for the same place share one sequence, so 4 follows 3.
    ctx.InsertBefore(statements, statements[0], [&] { return value(4); });
    ctx.InsertAfter(statements, statements[0], value(5));
    ctx.InsertAfter(statements, statements[0], value(6));
    ctx.InsertBack(statements, value(7)).InsertBack(statements, value(8));
    EXPECT_THAT(Values(ctx.Clone(block)), ElementsAre(1, 2, 3, 4, 0, 5, 6, 7, 8));
}

TEST_F(CloneContextTest, RemovingEverythingAndInsertingBeforeTheFirst) {
    auto* block = Returns(3);
    auto& statements = block->statements;
    CloneContext ctx(&dst, b.ID());
    ctx.InsertBefore(statements, statements[0], dst.Return(Source{}, dst.Expr(9)));
    // Remove records the edit and leaves the source vector as it is, so calling it while iterating
    // over that vector does not disturb the loop.
    for (const Statement* stmt : statements) {
        ctx.Remove(statements, stmt);
    }
    ctx.Remove(statements, statements[1]);  // Twice is once.
    EXPECT_THAT(Values(ctx.Clone(block)), ElementsAre(9));
}

TEST_F(CloneContextTest, EmptyVectorGetsFrontThenBackInsertions) {
    auto* block = b.Block(Source{}, {});
    CloneContext ctx(&dst, b.ID());
    // The back insertion is registered first on purpose of the check: the place decides the order
    // in the copy, not the sequence of calls. There is no element to anchor to, yet both are
    // emitted.
    ctx.InsertBack(block->statements, dst.Return(Source{}, dst.Expr(2)));
    ctx.InsertFront(block->statements, dst.Return(Source{}, dst.Expr(1)));
    EXPECT_THAT(Values(ctx.Clone(block)), ElementsAre(1, 2));
}

TEST_F(CloneContextTest, VectorCloneAppendsToWhatTheDestinationHolds) {
    auto* block = Returns(2);
    CloneContext ctx(&dst, b.ID());
    Vector<const Statement*, 8> to;
    auto* first = dst.Return(Source{}, dst.Expr(7));
    to.Push(first);
    // This form fills a vector supplied by the caller and does not clear it: one element held plus
    // two copied makes three.
    ctx.Clone(to, block->statements);
    ASSERT_EQ(to.Length(), 3u);
    EXPECT_EQ(to[0], first);
}

TEST_F(CloneContextTest, EditsThatNameNoElementAreRefused) {
    auto* block = Returns(1);
    // A node of the right builder that is merely not in the vector, so the reports concern
    // membership and not generations.
    auto* elsewhere = b.Return(Source{});
    CloneContext ctx(&dst, b.ID());
    ctx.InsertBefore(block->statements, elsewhere, dst.Return(Source{}, dst.Expr(5)));
    ctx.InsertAfter(block->statements, elsewhere, dst.Return(Source{}, dst.Expr(5)));
    ctx.Remove(block->statements, elsewhere);
    EXPECT_THAT(Errors(), ElementsAre("CloneContext::InsertBefore() vector does not contain before",
                                      "CloneContext::InsertAfter() vector does not contain after",
                                      "CloneContext::Remove() vector does not contain object"));
    // Nothing was recorded, and the context goes on working.
    EXPECT_THAT(Values(ctx.Clone(block)), ElementsAre(0));
    // The supplier form checks nothing and is never met.
    ctx.InsertBefore(block->statements, elsewhere, [&] { return dst.Return(Source{}); });
    // Had the supplier been called, the list would have a second entry.
    EXPECT_THAT(Values(ctx.Clone(block)), ElementsAre(0));
}

// Edits at elements of vectors longer than those scanned, checked often enough to be indexed, are
// taken and refused as on a short vector.
TEST_F(CloneContextTest, LongVectorsTakeAndRefuseTheSameEdits) {
    // The same steps run for each length, and the trace adds the length to any failure message.
    for (int count : {32, 33, 200}) {
        SCOPED_TRACE(count);
        auto* block = Returns(count);
        auto& statements = block->statements;
        auto* elsewhere = b.Return(Source{});
        CloneContext ctx(&dst, b.ID());
        // Negative values mark the insertions, since 0 to count - 1 are taken by the source
        // statements.
        ctx.InsertBefore(statements, statements[count - 1], dst.Return(Source{}, dst.Expr(-2)));
        ctx.InsertAfter(statements, statements[0], dst.Return(Source{}, dst.Expr(-3)));
        ctx.Remove(statements, statements[1]);
        EXPECT_THAT(Errors(), IsEmpty());
        ctx.InsertBefore(statements, elsewhere, dst.Return(Source{}, dst.Expr(5)));
        ctx.Remove(statements, elsewhere);
        EXPECT_THAT(Errors(),
                    ElementsAre("CloneContext::InsertBefore() vector does not contain before",
                                "CloneContext::Remove() vector does not contain object"));
        // Needed for the next round as well, which expects no reports after its first three edits.
        ice.Reset();
        // Element 1 is removed and -3 follows element 0, so for 32 the list is 0, -3, 2 to 30, -2,
        // 31. The refused edits leave no trace in it.
        std::vector<int64_t> expected{0, -3};
        for (int i = 2; i < count; i++) {
            if (i == count - 1) {
                expected.push_back(-2);
            }
            expected.push_back(i);
        }
        EXPECT_EQ(Values(ctx.Clone(block)), expected);
    }
}

// A long vector that changes after it was indexed, in place or by growing, or whose address passes
// to another vector of its length, is read as it is now.
TEST_F(CloneContextTest, LongVectorsAreReadAsTheyAreNow) {
    auto* first = Returns(40);
    // Holds the same numbers as first but other nodes, so membership has to be decided by pointer
    // and not by value.
    auto* second = Returns(40);
    Vector<const Statement*, 64> vector;
    for (const Statement* stmt : first->statements) {
        vector.Push(stmt);
    }
    CloneContext ctx(&dst, b.ID());
    ctx.Remove(vector, first->statements[0]);
    ctx.Remove(vector, first->statements[1]);
    EXPECT_THAT(Errors(), IsEmpty());

    // Address and length stay the same and only one slot changes. The new element must be accepted
    // and the one it displaced refused.
    vector[5] = second->statements[5];
    ctx.Remove(vector, second->statements[5]);
    EXPECT_THAT(Errors(), IsEmpty());
    ctx.Remove(vector, first->statements[5]);
    EXPECT_THAT(Errors(), ElementsAre("CloneContext::Remove() vector does not contain object"));
    ice.Reset();

    auto* pushed = b.Return(Source{});
    // The length goes from 40 to 41, and the new last element has to be found.
    vector.Push(pushed);
    ctx.Remove(vector, pushed);
    EXPECT_THAT(Errors(), IsEmpty());

    // The same vector object is refilled to its original length of 40 with entirely different
    // nodes, so neither address nor length reveals the change. An answer kept from before would
    // accept first's element 9.
    vector.Clear();
    for (const Statement* stmt : second->statements) {
        vector.Push(stmt);
    }
    ctx.Remove(vector, second->statements[9]);
    EXPECT_THAT(Errors(), IsEmpty());
    ctx.Remove(vector, first->statements[9]);
    EXPECT_THAT(Errors(), ElementsAre("CloneContext::Remove() vector does not contain object"));
    ice.Reset();
}

TEST_F(CloneContextTest, InsertedNodeOfTheWrongClassBecomesNull) {
    auto* block = Returns(1);
    CloneContext ctx(&dst, b.ID());
    // An insertion of the wrong class keeps its slot: the copy has two elements, the second of
    // them null, and the block's constructor reports that null after the class error.
    ctx.InsertBack(block->statements,
                   dst.Binary(Source{}, core::BinaryOp::kAdd, Name(dst, "a"), Name(dst, "b")));
    auto* copy = ctx.Clone(block);
    ASSERT_EQ(copy->statements.Length(), 2u);
    EXPECT_EQ(copy->statements[1], nullptr);
    EXPECT_THAT(Errors(), ElementsAre(kWrongClass, "KEST_ASSERT(stmt)"));
}

TEST_F(CloneContextTest, EditsRegisteredDuringTheCopyApplyToWhatIsLeft) {
    auto* block = Returns(3);
    auto& statements = block->statements;
    CloneContext ctx(&dst, b.ID());
    // No edit exists for the vector when its copy starts. Copying the first element registers an
    // insertion after the third and one at the back; both still apply. An insertion before the
    // third comes too late to count.
    auto* first_value = kest::As<ReturnStatement>(statements[0])->value;
    ctx.Replace(first_value, [&] {
        ctx.InsertAfter(statements, statements[2], dst.Return(Source{}, dst.Expr(30)));
        ctx.InsertBack(statements, dst.Return(Source{}, dst.Expr(40)));
        // Statement 2 has not been copied at this moment, and still 20 is missing from the result.
        // An insertion before an element that must appear has to be registered before the copy of
        // its vector begins.
        ctx.InsertBefore(statements, statements[2], dst.Return(Source{}, dst.Expr(20)));
        return dst.Expr(0);
    });
    EXPECT_THAT(Values(ctx.Clone(block)), ElementsAre(0, 1, 2, 30, 40));
}

TEST_F(CloneContextTest, SupplierMayRegisterMoreOfTheSameList) {
    auto* block = Returns(1);
    auto& statements = block->statements;
    CloneContext ctx(&dst, b.ID());
    // The supplier runs while the edits of this vector are being emitted. Its own 9 still comes
    // first, then the source's 0, then the eight back insertions it added, 100 to 107.
    ctx.InsertFront(statements, [&] {
        // Growing the list being emitted must not disturb the emission.
        for (int i = 0; i < 8; i++) {
            ctx.InsertBack(statements, dst.Return(Source{}, dst.Expr(100 + i)));
        }
        return dst.Return(Source{}, dst.Expr(9));
    });
    EXPECT_THAT(Values(ctx.Clone(block)),
                ElementsAre(9, 0, 100, 101, 102, 103, 104, 105, 106, 107));
}

TEST_F(CloneContextTest, EditsOfAVectorNeverCopiedDoNothing) {
    auto* copied = Returns(1);
    auto* untouched = Returns(1);
    CloneContext ctx(&dst, b.ID());
    // The edit names the other block's vector, so the statement at the same index in copied is
    // kept. An edit whose vector is not reached causes no report.
    ctx.Remove(untouched->statements, untouched->statements[0]);
    EXPECT_THAT(Values(ctx.Clone(copied)), ElementsAre(0));
    EXPECT_THAT(Errors(), IsEmpty());
}

TEST_F(CloneContextTest, CloneWithoutReplacementSkipsOnlyThatNode) {
    // A replacement that wraps the node it replaces: f(x) becomes f(x).bgra, and x is still
    // replaced inside it.
    auto* x = Name("x");
    auto* call = b.Call(Source{}, b.Ident(Source{}, "f"), x);
    CloneContext ctx(&dst, b.ID());
    ctx.Replace(x, [&] { return Name(dst, "y"); });
    ctx.Replace(call, [&] {
        // A plain ctx.Clone(call) would find this same replacement again and recurse without end.
        auto* copy = ctx.CloneWithoutReplacement(call);
        return dst.MemberAccessor(Source{}, copy, dst.Ident(Source{}, "bgra"));
    });
    // The cast widens the class expected of the result. Cloned as a CallExpression, the member
    // accessor would be of the wrong class and come back as null with a report.
    auto* out = kest::As<MemberAccessorExpression>(ctx.Clone(static_cast<const Expression*>(call)));
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->member->symbol.Name(), "bgra");
    auto* inner = kest::As<CallExpression>(out->object);
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(NameOf(inner->args[0]), "y");
}

TEST_F(CloneContextTest, SymbolsAreTranslatedOnce) {
    const Symbol a = b.Symbols().Register("a");
    const Symbol taken = b.Symbols().Register("taken");
    // Occupies the name in the destination before the copy, which forces the renaming checked
    // below.
    dst.Symbols().Register("taken");
    CloneContext ctx(&dst, b.ID());
    const Symbol a_copy = ctx.Clone(a);
    EXPECT_EQ(a_copy.Name(), "a");
    EXPECT_EQ(a_copy.Generation(), dst.ID());
    EXPECT_EQ(ctx.Clone(a), a_copy);
    // A name that the destination already uses gets a fresh variant, the same every time.
    const Symbol taken_copy = ctx.Clone(taken);
    EXPECT_EQ(taken_copy.Name(), "taken_1");
    EXPECT_EQ(ctx.Clone(taken), taken_copy);
    // An invalid symbol stays invalid and is not turned into a new name.
    EXPECT_FALSE(ctx.Clone(Symbol{}).IsValid());
}

// Unlike symbols, copied nodes are not remembered: each visit makes a new one, so a node shared in
// the source becomes two separate nodes in the copy.
TEST_F(CloneContextTest, NodeReachedTwiceIsCopiedTwice) {
    auto* shared = Name("x");
    auto* sum = b.Binary(Source{}, core::BinaryOp::kAdd, shared, shared);
    CloneContext ctx(&dst, b.ID());
    auto* copy = ctx.Clone(sum);
    EXPECT_NE(copy->lhs, copy->rhs);
    EXPECT_NE(copy->lhs->node_id, copy->rhs->node_id);
    EXPECT_EQ(NameOf(copy->lhs), NameOf(copy->rhs));
}

TEST_F(CloneContextTest, ElseIfChainKeepsItsEditsAndOrder) {
    // if a {} else if b {} else {}: the inner if is replaced, and its condition ids grow.
    auto* inner = b.If(Source{}, Name("b"), b.Block(Source{}, {}), b.Block(Source{}, {}));
    // The inner if is passed as the else statement of the outer one, which is how an else-if chain
    // is represented.
    auto* outer = b.If(At(1, 1, 2), Name("a"), b.Block(Source{}, {}), inner);
    CloneContext ctx(&dst, b.ID());
    auto* copy = ctx.Clone(outer);
    ASSERT_NE(copy, nullptr);
    auto* inner_copy = kest::As<IfStatement>(copy->else_statement);
    ASSERT_NE(inner_copy, nullptr);
    EXPECT_EQ(NameOf(copy->condition), "a");
    EXPECT_EQ(NameOf(inner_copy->condition), "b");
    EXPECT_TRUE(inner_copy->else_statement->Is<BlockStatement>());
    // The ids show the order of copying: condition, body, the whole else branch, and the enclosing
    // if last.
    EXPECT_LT(copy->condition->node_id.value, copy->body->node_id.value);
    EXPECT_LT(copy->body->node_id.value, inner_copy->condition->node_id.value);
    EXPECT_LT(inner_copy->node_id.value, copy->node_id.value);
    EXPECT_EQ(copy->source.range, At(1, 1, 2).range);

    CloneContext replacing(&dst, b.ID());
    // The else branch may hold a block as well as an if, so a replacement of another class is
    // accepted here without becoming null.
    replacing.Replace(inner, [&] { return dst.Block(Source{}, {}); });
    auto* replaced = replacing.Clone(outer);
    EXPECT_TRUE(replaced->else_statement->Is<BlockStatement>());
}

}  // namespace
}  // namespace kest::ast
