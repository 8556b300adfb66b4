// Printing expressions, types and literals: the parentheses, tokens and number forms of the text.
#include <string>
#include <utility>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "kest/lang/core/binary_op.h"
#include "kest/lang/core/unary_op.h"
#include "kest/lang/wgsl/ast/binary_expression.h"
#include "kest/lang/wgsl/ast/bool_literal_expression.h"
#include "kest/lang/wgsl/ast/call_expression.h"
#include "kest/lang/wgsl/ast/expression.h"
#include "kest/lang/wgsl/ast/float_literal_expression.h"
#include "kest/lang/wgsl/ast/identifier_expression.h"
#include "kest/lang/wgsl/ast/int_literal_expression.h"
#include "kest/lang/wgsl/ast/stride_attribute.h"
#include "kest/lang/wgsl/ast/templated_identifier.h"
#include "kest/lang/wgsl/ast/unary_op_expression.h"
#include "kest/lang/wgsl/writer/ast_printer/ast_printer_test_helper.h"
#include "kest/utils/text/string_stream.h"

namespace kest::wgsl::writer {
namespace {

using testing::ElementsAre;
using testing::HasSubstr;
using FloatSuffix = ast::FloatLiteralExpression::Suffix;
using IntSuffix = ast::IntLiteralExpression::Suffix;

// Pairs the source of one expression with the exact text expected for it. Both strings go in after
// "_ = " without a semicolon, which the test adds. They differ wherever the printer has its own
// form: "a + b * c" comes back as "(a + (b * c))", and "0x10" as "16".
struct ExpressionCase {
    const char* wgsl;
    const char* expected;
};

/// Each case is the right side of a phony assignment in a function, read and printed back.
class ASTPrinterExpressionTest : public testing::TestWithParam<ExpressionCase> {};

// The names in the cases (a, v, p, f) are declared nowhere, so the source only has to parse, not
// to resolve. The whole function is compared, so a stray space or line break around the expression
// fails the case too.
TEST_P(ASTPrinterExpressionTest, Prints) {
    const std::string text = PrintWgsl("fn f() {\n  _ = " + std::string(GetParam().wgsl) + ";\n}");
    // The source stops at the closing brace, but the printed text has a line break after it, hence
    // the extra "\n" here.
    EXPECT_EQ(text, "fn f() {\n  _ = " + std::string(GetParam().expected) + ";\n}\n");
}

// The printed parentheses show how the reader grouped the operands. "a - b - c" must give "((a -
// b) - c)"; grouping from the right would give "(a - (b - c))". In "!a && ~b == -c" the comparison
// binds tighter than &&, so it gets the inner pair. The source "- -x" needs its space because "--"
// is a token of its own in WGSL; the printed "-(-(x))" keeps the signs apart with a parenthesis.
INSTANTIATE_TEST_SUITE_P(
    Operators,
    ASTPrinterExpressionTest,
    testing::Values(
        // Every binary operation has its own parentheses, every unary operand too.
        ExpressionCase{"a + b * c", "(a + (b * c))"},
        ExpressionCase{"a * b + c", "((a * b) + c)"},
        ExpressionCase{"a - b - c", "((a - b) - c)"},
        ExpressionCase{"-x", "-(x)"},
        ExpressionCase{"- -x", "-(-(x))"},
        ExpressionCase{"!a && ~b == -c", "(!(a) && (~(b) == -(c)))"},
        ExpressionCase{"&v", "&(v)"},
        ExpressionCase{"*p", "*(p)"},
        ExpressionCase{"a & b", "(a & b)"},
        ExpressionCase{"a | b", "(a | b)"},
        ExpressionCase{"a ^ b", "(a ^ b)"},
        ExpressionCase{"a || b", "(a || b)"},
        ExpressionCase{"a == b", "(a == b)"},
        ExpressionCase{"a != b", "(a != b)"},
        ExpressionCase{"a < b", "(a < b)"},
        ExpressionCase{"a > b", "(a > b)"},
        ExpressionCase{"a <= b", "(a <= b)"},
        ExpressionCase{"a >= b", "(a >= b)"},
        ExpressionCase{"a << b", "(a << b)"},
        ExpressionCase{"a >> b", "(a >> b)"},
        ExpressionCase{"a / b", "(a / b)"},
        ExpressionCase{"a % b", "(a % b)"}));

// Parentheses in the source leave no trace in the tree, so each printed pair comes from the
// printer. "(a + b).x" becomes "((a + b)).x": the inner pair belongs to the addition, the outer
// one to the access. The outer pair matters for "(*p)[0]", since "*(p)[0]" would index first and
// dereference afterwards. A bitcast looks like a call but does not count as one here, so it is
// wrapped before ".x".
INSTANTIATE_TEST_SUITE_P(Accessors,
                         ASTPrinterExpressionTest,
                         testing::Values(
                             // Accessors, calls and names are written bare as the object of an
                             // access; anything else is parenthesised.
                             ExpressionCase{"v[i].y", "v[i].y"},
                             ExpressionCase{"a.b.c[0][1]", "a.b.c[0][1]"},
                             ExpressionCase{"x[y[z]]", "x[y[z]]"},
                             ExpressionCase{"(a + b).x", "((a + b)).x"},
                             ExpressionCase{"(*p)[0]", "(*(p))[0]"},
                             ExpressionCase{"(*p).m", "(*(p)).m"},
                             ExpressionCase{"f(a)[1]", "f(a)[1]"},
                             ExpressionCase{"f().x", "f().x"},
                             ExpressionCase{"(1).x", "(1).x"},
                             ExpressionCase{"bitcast<vec2<u32>>(v).x",
                                            "(bitcast<vec2<u32>>(v)).x"}));

// A trailing comma in the arguments is dropped, and "vec3" without template arguments stays as it
// is, with no element type filled in. The array size "(2 + 1)" is printed as an expression and not
// folded to 3. In "bitcast<u32>((x + 1.0))" one pair belongs to the bitcast and the other to the
// addition.
INSTANTIATE_TEST_SUITE_P(
    CallsAndTypes,
    ASTPrinterExpressionTest,
    testing::Values(ExpressionCase{"f()", "f()"},
                    ExpressionCase{"f(a, b,)", "f(a, b)"},
                    ExpressionCase{"vec4<f32>(x, y, z, 1.0f)", "vec4<f32>(x, y, z, 1.0f)"},
                    ExpressionCase{"vec3(1, 2, 3)", "vec3(1, 2, 3)"},
                    ExpressionCase{"array<f32, 2>(1.0, 2.0)", "array<f32, 2>(1.0, 2.0)"},
                    ExpressionCase{"array<vec2<i32>, (2 + 1)>()", "array<vec2<i32>, (2 + 1)>()"},
                    ExpressionCase{"bitcast<u32>(x + 1.0)", "bitcast<u32>((x + 1.0))"},
                    ExpressionCase{"mat2x2<f32>(m[0], m[1])", "mat2x2<f32>(m[0], m[1])"}));

INSTANTIATE_TEST_SUITE_P(
    Literals,
    ASTPrinterExpressionTest,
    testing::Values(ExpressionCase{"true", "true"},
                    ExpressionCase{"false", "false"},
                    ExpressionCase{"1", "1"},
                    ExpressionCase{"4i", "4i"},
                    ExpressionCase{"4u", "4u"},
                    ExpressionCase{"0x10", "16"},
                    ExpressionCase{"0xFFFFFFFFu", "4294967295u"},
                    ExpressionCase{"2147483647i", "2147483647i"},
                    ExpressionCase{"9223372036854775807", "9223372036854775807"},
                    ExpressionCase{"1.0", "1.0"},
                    ExpressionCase{"2.5", "2.5"},
                    ExpressionCase{"100.", "100.0"},
                    ExpressionCase{"1.5f", "1.5f"},
                    ExpressionCase{"0.5h", "0.5h"},
                    ExpressionCase{"1f", "1.0f"},
                    ExpressionCase{"0.1f", "0.10000000149011611938f"},
                    ExpressionCase{"0.1", "0.10000000000000000555"},
                    ExpressionCase{"1e-3", "0.00100000000000000002"},
                    // Too small for 20 digits after the point: the general form.
                    ExpressionCase{"1e-25f", "1.00000002e-25f"},
                    // Subnormal numbers print in hexadecimal.
                    ExpressionCase{"0x1p-130f", "0x1p-130f"},
                    ExpressionCase{"0x1.8p-130f", "0x1.8p-130f"},
                    ExpressionCase{"0x1p-1074", "0x1p-1074"},
                    ExpressionCase{"0x1.8p1f", "3.0f"},
                    ExpressionCase{"65504h", "65504.0h"}));

// One string is both input and expected output, so a case must already be in the printer's form,
// such as the single space after the comma in "array<f32, 4>".
struct TypeCase {
    const char* type;
};

/// Types as written in a declaration: the printer writes them as the tree holds them.
class ASTPrinterTypeTest : public testing::TestWithParam<TypeCase> {};

// Only the text is examined, so a case may name a type that is not declared, such as S, or one
// that a private variable could not really have, such as sampler.
TEST_P(ASTPrinterTypeTest, PrintsAsWritten) {
    const std::string decl = "var<private> v : " + std::string(GetParam().type) + ";";
    EXPECT_EQ(PrintWgsl(decl), decl + "\n");
}

// The empty first argument leaves the instantiation without a name prefix. The short name "vec4f"
// must come back as written and not be expanded to "vec4<f32>".
INSTANTIATE_TEST_SUITE_P(,
                         ASTPrinterTypeTest,
                         testing::Values(TypeCase{"f32"},
                                         TypeCase{"vec3<f32>"},
                                         TypeCase{"vec4f"},
                                         TypeCase{"mat4x3<f16>"},
                                         TypeCase{"array<f32, 4>"},
                                         TypeCase{"array<S>"},
                                         TypeCase{"array<array<u32, 2>, 8>"},
                                         TypeCase{"atomic<u32>"},
                                         TypeCase{"ptr<function, i32>"},
                                         TypeCase{"ptr<storage, array<u32>, read_write>"},
                                         TypeCase{"sampler"},
                                         TypeCase{"sampler_comparison"},
                                         TypeCase{"texture_2d<f32>"},
                                         TypeCase{"texture_depth_cube"},
                                         TypeCase{"texture_storage_2d<rgba8unorm, write>"},
                                         TypeCase{"texture_external"}));

/// Expressions that the reader never makes: printed directly from a hand-built tree.
class ASTPrinterBuiltExpressionTest : public ASTPrinterTest {
  protected:
    /// The text of `expr`, printed after the builder became a program, and whether printing
    /// succeeded.
    std::pair<std::string, bool> Print(const ast::Expression* expr) {
        // This takes the fixture's builder, so a test can call Print once and must create all its
        // nodes beforehand. The pointer in expr is used after the move and therefore relies on
        // nodes keeping their address when the builder becomes a program.
        Program program(std::move(b));
        ASTPrinter printer(program);
        StringStream out;
        printer.PrintExpression(out, expr);
        // The printer and the program end with this function, so the messages are copied to the
        // fixture, where the test can check them after the call.
        errors = printer.Diagnostics().Str();
        return {out.str(), !printer.Diagnostics().ContainsErrors()};
    }

    // Makes a use of a name without declaring it, which is enough for printing since nothing here
    // is resolved.
    const ast::IdentifierExpression* Name(std::string_view name) {
        return b.Expr(b.Ident(Source{}, name));
    }

    // Diagnostic text of the Print call; it is empty until Print has run.
    std::string errors;
};

// The node itself holds -2, so there is no negation around it and no parentheses appear, unlike
// the "-(x)" printed for a unary operator.
TEST_F(ASTPrinterBuiltExpressionTest, NegativeLiteralsKeepTheirSignInTheLiteral) {
    auto* literal = b.Literal(Source{}, int64_t{-2}, IntSuffix::kNone);
    EXPECT_EQ(Print(literal).first, "-2");
}

// The literals are arguments of one call because Print can run only once per test. Negative zero
// must keep its sign although it compares equal to 0.0, so a check for "less than zero" would not
// be enough to write it. The other values are exact in binary and need few digits.
TEST_F(ASTPrinterBuiltExpressionTest, NegativeFloatsAndZeros) {
    auto* list = b.Call(Source{}, Name("f"),
                        Vector<const ast::Expression*, 4>{
                            b.Literal(Source{}, -1.5, FloatSuffix::kF),
                            b.Literal(Source{}, -0.0, FloatSuffix::kNone),
                            b.Literal(Source{}, -0.25, FloatSuffix::kH),
                            b.Literal(Source{}, 0.0, FloatSuffix::kF),
                        });
    EXPECT_EQ(Print(list).first, "f(-1.5f, -0.0, -0.25h, 0.0f)");
}

TEST_F(ASTPrinterBuiltExpressionTest, SmallestIntegersPrintAsExpressionsThatReadBack) {
    // "-2147483648i" would read as the negation of 2147483648i, which is out of range.
    auto* list = b.Call(Source{}, Name("f"),
                        Vector<const ast::Expression*, 2>{
                            b.Literal(Source{}, int64_t{INT32_MIN}, IntSuffix::kI),
                            b.Literal(Source{}, int64_t{INT64_MIN}, IntSuffix::kNone),
                        });
    // Each operand stays in range: -2147483647 - 1 gives -2147483648. The unsuffixed literal needs
    // the same form, because 9223372036854775808 is one more than the largest 64-bit signed
    // integer. The parentheses keep the difference whole inside a larger expression.
    EXPECT_EQ(Print(list).first, "f((-2147483647i - 1i), (-9223372036854775807 - 1))");
}

TEST_F(ASTPrinterBuiltExpressionTest, SuffixedFloatsRoundToF32) {
    // The value is rounded to the nearest f32 before it is written.
    auto* literal = b.Literal(Source{}, 0.1, FloatSuffix::kF);
    // Without the rounding, the double 0.1 would print as 0.10000000000000000555. The expected
    // digits are those of the f32, the same as for "0.1f" read from source.
    EXPECT_EQ(Print(literal).first, "0.10000000149011611938f");
}

// The second literal holds a finite double, but 1e300 is far above the f32 range and becomes
// infinite when rounded, so its message shows the same 0x1p+128 as the real infinity. The
// unsuffixed NaN has a message of its own.
TEST_F(ASTPrinterBuiltExpressionTest, NonFiniteFloatsFail) {
    auto* list = b.Call(Source{}, Name("f"),
                        Vector<const ast::Expression*, 3>{
                            b.Literal(Source{}, INFINITY, FloatSuffix::kF),
                            b.Literal(Source{}, 1e300, FloatSuffix::kH),
                            b.Literal(Source{}, NAN, FloatSuffix::kNone),
                        });
    // Printing goes on after a failed literal, which is why one call can collect all three
    // messages.
    auto [text, ok] = Print(list);
    EXPECT_FALSE(ok);
    EXPECT_THAT(errors, HasSubstr("non-finite float literal 0x1p+128f has no WGSL text"));
    EXPECT_THAT(errors, HasSubstr("non-finite float literal 0x1p+128h has no WGSL text"));
    EXPECT_THAT(errors, HasSubstr("non-finite abstract-float literal"));
}

TEST_F(ASTPrinterBuiltExpressionTest, TemplatedIdentifiers) {
    // Attributes of a templated identifier are printed in front of its name, so the stride ends up
    // inside the argument list of f, before "array".
    const ast::Attribute* stride = b.Stride(Source{}, 16);
    auto* with_attribute = b.create<ast::TemplatedIdentifier>(
        b.Symbols().Register("array"),
        Vector<const ast::Expression*, 2>{Name("f32"),
                                          b.Literal(Source{}, int64_t{4}, IntSuffix::kNone)},
        Vector<const ast::Attribute*, 1>{stride});
    // An empty argument list still prints its brackets: "vec3<>" and not "vec3". The brackets
    // follow from the kind of node, not from the number of arguments.
    auto* without_arguments = b.create<ast::TemplatedIdentifier>(
        b.Symbols().Register("vec3"), Vector<const ast::Expression*, 0>{},
        Vector<const ast::Attribute*, 0>{});
    auto* list = b.Call(
        Source{}, Name("f"),
        Vector<const ast::Expression*, 2>{b.Expr(with_attribute), b.Expr(without_arguments)});
    auto [text, ok] = Print(list);
    EXPECT_TRUE(ok) << errors;
    EXPECT_EQ(text, "f(@stride(16) array<f32, 4>, vec3<>)");
}

TEST_F(ASTPrinterBuiltExpressionTest, BadOperatorsFail) {
    // The casts produce values that the printer knows no operator for. If an operator is ever
    // added with the value 18 or 5, the test needs other numbers.
    auto* binary =
        b.create<ast::BinaryExpression>(static_cast<core::BinaryOp>(18), Name("a"), Name("b"));
    auto* unary = b.create<ast::UnaryOpExpression>(static_cast<core::UnaryOp>(5), Name("c"));
    auto* list = b.Call(Source{}, Name("f"), Vector<const ast::Expression*, 2>{binary, unary});
    auto [text, ok] = Print(list);
    EXPECT_FALSE(ok);
    // The rest of the expression is still written after the error. The two spaces between a and b
    // are the ones that normally surround the operator, with nothing between them.
    EXPECT_EQ(text, "f((a  b), (c))");
    EXPECT_THAT(errors, HasSubstr("invalid binary op <unknown>"));
    EXPECT_THAT(errors, HasSubstr("invalid unary op <unknown>"));
    // The list must match exactly, so only the binary operator raises an internal error; the unary
    // one is reported in the diagnostics alone.
    EXPECT_THAT(ice.Messages(), ElementsAre("invalid binary op <unknown>"));
}

// A null expression is reported like an unknown kind of node and adds nothing to the text.
TEST_F(ASTPrinterBuiltExpressionTest, MissingExpressionFails) {
    auto [text, ok] = Print(nullptr);
    EXPECT_FALSE(ok);
    EXPECT_EQ(text, "");
    EXPECT_THAT(errors, HasSubstr("unknown expression type"));
}

// Calls the printer for a format alone, with no expression around it.
TEST_F(ASTPrinterTest, TexelFormats) {
    Program program(std::move(b));
    ASTPrinter printer(program);
    StringStream out;
    printer.PrintTexelFormat(out, core::TexelFormat::kRgba8Unorm);
    EXPECT_EQ(out.str(), "rgba8unorm");
    EXPECT_FALSE(printer.Diagnostics().ContainsErrors());
    // The same stream is used again, so the unchanged text below shows that an undefined format
    // writes nothing and only adds an error.
    printer.PrintTexelFormat(out, core::TexelFormat::kUndefined);
    EXPECT_EQ(out.str(), "rgba8unorm");
    EXPECT_THAT(printer.Diagnostics().Str(), HasSubstr("unknown image format"));
}

}  // namespace
}  // namespace kest::wgsl::writer
