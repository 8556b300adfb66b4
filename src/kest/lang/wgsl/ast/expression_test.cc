// The identifier and expression node classes: their checks, texts and copies.

#include "kest/lang/wgsl/ast/expression.h"

#include <functional>
#include <string>
#include <vector>

#include "kest/lang/wgsl/ast/ast_test_helper.h"
#include "kest/lang/wgsl/ast/attribute.h"
#include "kest/lang/wgsl/ast/binary_expression.h"
#include "kest/lang/wgsl/ast/bitcast_expression.h"
#include "kest/lang/wgsl/ast/bool_literal_expression.h"
#include "kest/lang/wgsl/ast/call_expression.h"
#include "kest/lang/wgsl/ast/clone_context.h"
#include "kest/lang/wgsl/ast/float_literal_expression.h"
#include "kest/lang/wgsl/ast/identifier_expression.h"
#include "kest/lang/wgsl/ast/index_accessor_expression.h"
#include "kest/lang/wgsl/ast/int_literal_expression.h"
#include "kest/lang/wgsl/ast/member_accessor_expression.h"
#include "kest/lang/wgsl/ast/phony_expression.h"
#include "kest/lang/wgsl/ast/return_statement.h"
#include "kest/lang/wgsl/ast/struct.h"
#include "kest/lang/wgsl/ast/templated_identifier.h"
#include "kest/lang/wgsl/ast/unary_op_expression.h"

namespace kest::ast {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;

class ExpressionTest : public AstTest {
  protected:
    Builder dst;
};

TEST_F(ExpressionTest, SuffixTexts) {
    EXPECT_EQ(ToString(IntLiteralExpression::Suffix::kNone), "");
    EXPECT_EQ(ToString(IntLiteralExpression::Suffix::kI), "i");
    EXPECT_EQ(ToString(IntLiteralExpression::Suffix::kU), "u");
    EXPECT_EQ(ToString(static_cast<IntLiteralExpression::Suffix>(3)), "");
    EXPECT_EQ(ToString(FloatLiteralExpression::Suffix::kNone), "");
    EXPECT_EQ(ToString(FloatLiteralExpression::Suffix::kF), "f");
    EXPECT_EQ(ToString(FloatLiteralExpression::Suffix::kH), "h");
    EXPECT_EQ(ToString(static_cast<FloatLiteralExpression::Suffix>(9)), "");
}

TEST_F(ExpressionTest, OperatorTexts) {
    EXPECT_EQ(core::ToString(core::BinaryOp::kAnd), "&");
    EXPECT_EQ(core::ToString(core::BinaryOp::kLogicalOr), "||");
    EXPECT_EQ(core::ToString(core::BinaryOp::kGreaterThanEqual), ">=");
    EXPECT_EQ(core::ToString(core::BinaryOp::kShiftRight), ">>");
    EXPECT_EQ(core::ToString(static_cast<core::BinaryOp>(17)), "%");
    EXPECT_EQ(core::ToString(static_cast<core::BinaryOp>(18)), "<unknown>");
    EXPECT_EQ(core::ToString(core::UnaryOp::kAddressOf), "&");
    EXPECT_EQ(core::ToString(core::UnaryOp::kIndirection), "*");
    EXPECT_EQ(core::ToString(core::UnaryOp::kNot), "!");
}

TEST_F(ExpressionTest, LiteralsKeepTheirValues) {
    auto* minus_one = b.Literal(Source{}, int64_t{-1}, IntLiteralExpression::Suffix::kI);
    EXPECT_EQ(minus_one->value, -1);
    EXPECT_EQ(ToString(minus_one->suffix), "i");
    // An f32 literal keeps the value as read, not rounded to 32 bits.
    auto* tenth = b.Literal(Source{}, 0.1, FloatLiteralExpression::Suffix::kF);
    EXPECT_EQ(tenth->value, 0.1);
    EXPECT_NE(tenth->value, static_cast<double>(0.1f));
}

TEST_F(ExpressionTest, IdentifierChecks) {
    b.Ident(Source{}, Symbol{});
    EXPECT_THAT(Errors(), ElementsAre("KEST_ASSERT(symbol.IsValid())"));
    ice.Reset();

    Builder other;
    b.Ident(Source{}, other.Symbols().Register("x"));
    EXPECT_THAT(Errors(), ElementsAre("KEST_ASSERT_GENERATION_IDS_EQUAL_IF_VALID(symbol, "
                                      "generation_id)"));
    EXPECT_EQ(ice.Reports()[0].file, "src/kest/lang/wgsl/ast/identifier.cc");
}

// An identifier expression checks its identifier only when it is missing or of another origin
// than the expression; another origin of the same generation passes.
TEST_F(ExpressionTest, IdentifierExpressionChecks) {
    Source::File file("other_file.wgsl", "");
    Source in_file;
    in_file.file = &file;
    Builder other;
    struct Case {
        const char* name;
        const Identifier* identifier;
        const Source* source;
        std::vector<std::string> errors;
    };
    const Case cases[] = {
        {"same builder, same origin", b.Ident(Source{}, "a"), nullptr, {}},
        {"same builder, identifier in another file", b.Ident(in_file, "a"), nullptr, {}},
        {"same builder, expression in another file", b.Ident(Source{}, "a"), &in_file, {}},
        {"another builder",
         other.Ident(Source{}, "a"),
         nullptr,
         {"KEST_ASSERT_GENERATION_IDS_EQUAL(identifier, generation_id)"}},
        {"another builder, expression in another file",
         other.Ident(Source{}, "a"),
         &in_file,
         {"KEST_ASSERT_GENERATION_IDS_EQUAL(identifier, generation_id)"}},
        {"no identifier",
         nullptr,
         nullptr,
         {"KEST_ASSERT(identifier != nullptr)",
          "KEST_ASSERT_GENERATION_IDS_EQUAL(identifier, generation_id)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ice.Reset();
        auto* expr = b.create<IdentifierExpression>(c.source ? *c.source : Source{}, c.identifier);
        EXPECT_THAT(Errors(), testing::ElementsAreArray(c.errors));
        for (const auto& report : ice.Reports()) {
            EXPECT_EQ(report.file, "src/kest/lang/wgsl/ast/identifier_expression.cc");
        }
        if (c.identifier != nullptr) {
            EXPECT_EQ(expr->identifier.Node(), c.identifier);
        }
    }
}

TEST_F(ExpressionTest, TemplatedIdentifierChecks) {
    auto symbol = b.Symbols().Register("vec3");
    b.create<TemplatedIdentifier>(symbol, VectorRef<const Expression*>{},
                                  VectorRef<const Attribute*>{});
    EXPECT_THAT(Errors(), ElementsAre("KEST_ASSERT(!arguments.IsEmpty())"));
    ice.Reset();
    // A null argument fails the strict check; a null attribute passes the lenient one.
    b.create<TemplatedIdentifier>(symbol, Vector<const Expression*, 1>{nullptr},
                                  Vector<const Attribute*, 1>{nullptr});
    EXPECT_THAT(Errors(), ElementsAre("KEST_ASSERT_GENERATION_IDS_EQUAL(arg, generation_id)"));
    EXPECT_EQ(ice.Reports()[0].file, "src/kest/lang/wgsl/ast/templated_identifier.cc");
}

TEST_F(ExpressionTest, TemplatedIdentifierTakesOverAHeapList) {
    // A list that outgrew its inline room hands its storage over, and the checks still see it.
    Vector<const Expression*, 1> args;
    for (int i = 0; i < 5; i++) {
        args.Push(b.Expr(i));
    }
    const Expression* first = args[0];
    auto* ident = b.create<TemplatedIdentifier>(b.Symbols().Register("t"), std::move(args),
                                                VectorRef<const Attribute*>{});
    EXPECT_EQ(ident->arguments.Length(), 5u);
    EXPECT_EQ(ident->arguments[0], first);
    EXPECT_TRUE(args.IsEmpty());
    EXPECT_THAT(Errors(), IsEmpty());
}

TEST_F(ExpressionTest, IdentifierExpressionWithoutIdentifier) {
    b.create<IdentifierExpression>(static_cast<const Identifier*>(nullptr));
    EXPECT_THAT(Errors(),
                ElementsAre("KEST_ASSERT(identifier != nullptr)",
                            "KEST_ASSERT_GENERATION_IDS_EQUAL(identifier, generation_id)"));
}

TEST_F(ExpressionTest, TypeDeclarationWithTemplatedName) {
    auto* name = b.Ident(Source{}, "S", Name("f32"));
    b.Struct(Source{}, name, {});
    EXPECT_THAT(Errors(), ElementsAre("KEST_ASSERT(!name->Is<TemplatedIdentifier>())"));
    EXPECT_EQ(ice.Reports()[0].file, "src/kest/lang/wgsl/ast/type_decl.cc");
}

TEST_F(ExpressionTest, MemberAccessorWithTemplatedMember) {
    auto* member = b.Ident(Source{}, "m", Name("f32"));
    auto* accessor = b.MemberAccessor(Source{}, Name("s"), member);
    EXPECT_NE(accessor, nullptr);
    EXPECT_THAT(Errors(), ElementsAre("KEST_ASSERT(!member->Is<TemplatedIdentifier>())"));
}

TEST_F(ExpressionTest, RequiredOperands) {
    struct Case {
        std::function<void()> make;
        std::vector<std::string> errors;
        const char* file;
    };
    const Case cases[] = {
        {[&] { b.IndexAccessor(Source{}, static_cast<const Expression*>(nullptr), nullptr); },
         {"KEST_ASSERT(object)", "KEST_ASSERT(idx)"},
         "src/kest/lang/wgsl/ast/accessor_expression.cc"},
        {[&] { b.MemberAccessor(Source{}, Name("s"), nullptr); },
         {"KEST_ASSERT(member)"},
         "src/kest/lang/wgsl/ast/member_accessor_expression.cc"},
        {[&] { b.Binary(Source{}, core::BinaryOp::kAdd, nullptr, nullptr); },
         {"KEST_ASSERT(lhs)", "KEST_ASSERT(rhs)"},
         "src/kest/lang/wgsl/ast/binary_expression.cc"},
        {[&] { b.Unary(Source{}, core::UnaryOp::kNot, nullptr); },
         {"KEST_ASSERT(expr)"},
         "src/kest/lang/wgsl/ast/unary_op_expression.cc"},
        {[&] { b.Bitcast(Source{}, Type{}, nullptr); },
         {"KEST_ASSERT(type)", "KEST_ASSERT(expr)"},
         "src/kest/lang/wgsl/ast/bitcast_expression.cc"},
        {[&] {
             b.Call(Source{}, static_cast<const IdentifierExpression*>(nullptr),
                    Vector<const Expression*, 2>{Name("a"), nullptr});
         },
         {"KEST_ASSERT(target)", "KEST_ASSERT(arg)"},
         "src/kest/lang/wgsl/ast/call_expression.cc"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        ice.Reset();
        c.make();
        EXPECT_EQ(Errors(), c.errors);
        ASSERT_FALSE(ice.Reports().empty());
        EXPECT_EQ(ice.Reports().front().file, c.file);
    }
}

TEST_F(ExpressionTest, OperandOfAnotherBuilderIsReportedAlone) {
    Builder other;
    struct Case {
        std::function<void()> make;
        const char* error;
    };
    const Case cases[] = {
        {[&] { b.IndexAccessor(Source{}, Name("a"), other.Expr(1)); },
         "KEST_ASSERT_GENERATION_IDS_EQUAL_IF_VALID(idx, generation_id)"},
        {[&] { b.IndexAccessor(Source{}, Name(other, "a"), b.Expr(1)); },
         "KEST_ASSERT_GENERATION_IDS_EQUAL_IF_VALID(object, generation_id)"},
        {[&] { b.MemberAccessor(Source{}, Name("a"), other.Ident(Source{}, "m")); },
         "KEST_ASSERT_GENERATION_IDS_EQUAL_IF_VALID(member, generation_id)"},
        {[&] { b.Binary(Source{}, core::BinaryOp::kAdd, Name("a"), Name(other, "b")); },
         "KEST_ASSERT_GENERATION_IDS_EQUAL_IF_VALID(rhs, generation_id)"},
        {[&] { b.Unary(Source{}, core::UnaryOp::kNot, Name(other, "a")); },
         "KEST_ASSERT_GENERATION_IDS_EQUAL_IF_VALID(expr, generation_id)"},
        {[&] { b.Bitcast(Source{}, Named("u32"), Name(other, "a")); },
         "KEST_ASSERT_GENERATION_IDS_EQUAL_IF_VALID(expr, generation_id)"},
        {[&] { b.Call(Source{}, Name(other, "f"), b.Expr(1)); },
         "KEST_ASSERT_GENERATION_IDS_EQUAL_IF_VALID(target, generation_id)"},
        {[&] { b.Call(Source{}, Name("f"), other.Expr(1)); },
         "KEST_ASSERT_GENERATION_IDS_EQUAL_IF_VALID(arg, generation_id)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        ice.Reset();
        c.make();
        EXPECT_THAT(Errors(), ElementsAre(c.error));
    }
}

TEST_F(ExpressionTest, ClonesCopyEveryField) {
    auto file = std::make_shared<const Source::File>("e.wgsl", "");
    const Source at = At(2, 3, 4, file.get());
    auto* index = b.IndexAccessor(at, Name("a"), b.Expr(1));
    auto* member = b.MemberAccessor(at, Name("s"), b.Ident(Source{}, "m"));
    auto* binary = b.Binary(at, core::BinaryOp::kShiftLeft, Name("x"), Name("y"));
    auto* unary = b.Unary(at, core::UnaryOp::kComplement, Name("x"));
    auto* bitcast = b.Bitcast(at, Named("u32"), Name("x"));
    auto* phony = b.Phony(at);
    auto* boolean = b.Literal(at, false);
    auto* integer = b.Literal(at, int64_t{-5}, IntLiteralExpression::Suffix::kNone);
    auto* real = b.Literal(at, 1.5, FloatLiteralExpression::Suffix::kH);

    CloneContext ctx(&dst, b.ID());
    auto* index_copy = ctx.Clone(index);
    EXPECT_EQ(NameOf(index_copy->object), "a");
    EXPECT_EQ(kest::As<IntLiteralExpression>(index_copy->index)->value, 1);
    auto* member_copy = ctx.Clone(member);
    EXPECT_EQ(member_copy->member->symbol.Name(), "m");
    EXPECT_EQ(NameOf(member_copy->object), "s");
    auto* binary_copy = ctx.Clone(binary);
    EXPECT_EQ(binary_copy->op, core::BinaryOp::kShiftLeft);
    EXPECT_EQ(NameOf(binary_copy->rhs), "y");
    auto* unary_copy = ctx.Clone(unary);
    EXPECT_EQ(unary_copy->op, core::UnaryOp::kComplement);
    EXPECT_EQ(NameOf(unary_copy->expr), "x");
    auto* bitcast_copy = ctx.Clone(bitcast);
    EXPECT_EQ(NameOf(bitcast_copy->type.expr), "u32");
    EXPECT_EQ(NameOf(bitcast_copy->expr), "x");
    auto* phony_copy = ctx.Clone(phony);
    EXPECT_FALSE(ctx.Clone(boolean)->value);
    auto* integer_copy = ctx.Clone(integer);
    EXPECT_EQ(integer_copy->value, -5);
    EXPECT_EQ(integer_copy->suffix, IntLiteralExpression::Suffix::kNone);
    auto* real_copy = ctx.Clone(real);
    EXPECT_EQ(real_copy->value, 1.5);
    EXPECT_EQ(real_copy->suffix, FloatLiteralExpression::Suffix::kH);

    for (const Expression* copy :
         {static_cast<const Expression*>(index_copy), static_cast<const Expression*>(member_copy),
          static_cast<const Expression*>(binary_copy), static_cast<const Expression*>(unary_copy),
          static_cast<const Expression*>(bitcast_copy), static_cast<const Expression*>(phony_copy),
          static_cast<const Expression*>(real_copy)}) {
        EXPECT_EQ(copy->generation_id, dst.ID());
        EXPECT_EQ(copy->source.range, at.range);
        EXPECT_EQ(copy->source.file, file.get());
    }
    EXPECT_THAT(Errors(), IsEmpty());
}

TEST_F(ExpressionTest, CallCloneTakesAnInsertionBeforeTheFirstArgument) {
    auto* call = b.Call(Source{}, b.Ident(Source{}, "f"), Name("x"), Name("y"));
    CloneContext ctx(&dst, b.ID());
    auto* inserted = Name(dst, "first");
    ctx.InsertBefore(call->args, call->args[0], inserted);
    auto* copy = ctx.Clone(call);
    ASSERT_EQ(copy->args.Length(), 3u);
    EXPECT_EQ(copy->args[0], inserted);
    EXPECT_EQ(NameOf(copy->args[1]), "x");
    EXPECT_EQ(NameOf(copy->args[2]), "y");
    EXPECT_EQ(copy->target->generation_id, dst.ID());
    for (const Expression* arg : copy->args) {
        EXPECT_EQ(arg->generation_id, dst.ID());
    }
}

TEST_F(ExpressionTest, ReplacementOfTheWrongClassForAnOperand) {
    // An operand replaced by a statement: the copy has no operand and its constructor says so.
    auto* x = Name("x");
    auto* unary = b.Unary(Source{}, core::UnaryOp::kNegation, x);
    CloneContext ctx(&dst, b.ID());
    ctx.Replace(x, [&] { return dst.Return(Source{}); });
    auto* copy = ctx.Clone(unary);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->expr, nullptr);
    EXPECT_THAT(Errors(), ElementsAre("Cloned object was not of the expected type\n"
                                      "got:      kest::ast::ReturnStatement\n"
                                      "expected: kest::ast::Expression",
                                      "KEST_ASSERT(expr)"));
}

}  // namespace
}  // namespace kest::ast
