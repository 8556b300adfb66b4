// Tests of expression resolution: types, stages and folded values, short-circuits, accessors,
// operators, bitcasts, the depth limit and the expression errors.
#include <string>

#include "gtest/gtest.h"
#include "kest/lang/core/type/f32.h"
#include "kest/lang/wgsl/ast/call_expression.h"
#include "kest/lang/wgsl/ast/identifier_expression.h"
#include "kest/lang/wgsl/ast/parameter.h"
#include "kest/lang/wgsl/ast/unary_op_expression.h"
#include "kest/lang/wgsl/ast/variable.h"
#include "kest/lang/wgsl/ast/variable_decl_statement.h"
#include "kest/lang/wgsl/program/program_builder.h"
#include "kest/lang/wgsl/resolver/resolver_test_helper.h"
#include "kest/lang/wgsl/sem/value_expression.h"
#include "kest/utils/ice/ice_capture_for_testing.h"

namespace kest::wgsl::resolver {
namespace {

// Third field of every ValueCase below. Rows at kConst expect a folded value as text, while rows
// at kOverride or kRuntime expect "none", so a new row has to keep the two fields in step.
constexpr auto kConst = core::EvaluationStage::kConstant;
constexpr auto kOverride = core::EvaluationStage::kOverride;
constexpr auto kRuntime = core::EvaluationStage::kRuntime;

// The f32 and f16 rows expect the rounded value, not the source text: 0.1 is 1.6 * 2^-4, and ten
// mantissa bits keep 614/1024 of the 0.6, giving 0.0999755859375 for 0.1h. The value 4294967296 is
// 2^32, one more than u32 can hold, so it shows that an unsuffixed integer is kept wider than 32
// bits. An f16 literal needs the enable line first; the last row of the Expressions suite covers
// its absence.
INSTANTIATE_TEST_SUITE_P(
    Literals,
    ResolverValueTest,
    testing::Values(ValueCase{"const x = 1;", "abstract-int", kConst, "1"},
                    ValueCase{"const x = 1.5;", "abstract-float", kConst, "1.5"},
                    ValueCase{"const x = 4294967296;", "abstract-int", kConst, "4294967296"},
                    ValueCase{"const x = 7i;", "i32", kConst, "7"},
                    ValueCase{"const x = 7u;", "u32", kConst, "7"},
                    ValueCase{"const x = 0.1f;", "f32", kConst, "0.10000000149011612"},
                    ValueCase{"enable f16;\nconst x = 0.1h;", "f16", kConst, "0.0999755859375"},
                    ValueCase{"const x = true;", "bool", kConst, "true"}));

INSTANTIATE_TEST_SUITE_P(Materialization,
                         ResolverValueTest,
                         testing::Values(ValueCase{"const x : u32 = 1;", "u32", kConst, "1"},
                                         ValueCase{"const x : f32 = 1;", "f32", kConst, "1"},
                                         ValueCase{"fn f() { let x = 1; }", "i32", kConst, "1"},
                                         ValueCase{"fn f() { let x = 1.5; }", "f32", kConst, "1.5"},
                                         ValueCase{"fn f() { var x = 1; }", "i32", kConst, "1"},
                                         ValueCase{"fn f() { let x = vec2(1, 2); }", "vec2<i32>",
                                                   kConst, "(1, 2)"},
                                         ValueCase{"fn f() { let x = mat2x2(1.0, 2, 3, 4); }",
                                                   "mat2x2<f32>", kConst, "((1, 2), (3, 4))"},
                                         ValueCase{"fn f() { let x = array(1, 2.0); }",
                                                   "array<f32, 2>", kConst, "(1, 2)"}));

// The result has the latest stage among its operands: o is an override, so o * 2 is kOverride and
// has no folded value even though o has the initializer 3, and p + 1 is kRuntime because of the
// parameter. A concrete operand also fixes the type of an abstract one, so the 2 in o * 2 becomes
// i32. Integer division truncates, giving 3 for 7 / 2. The parentheses in -(-2147483647i) are
// needed because WGSL reserves the token "--".
INSTANTIATE_TEST_SUITE_P(
    Operators,
    ResolverValueTest,
    testing::Values(
        ValueCase{"const x = 1 + 2;", "abstract-int", kConst, "3"},
        ValueCase{"const x = 1 + 2.5;", "abstract-float", kConst, "3.5"},
        ValueCase{"const x = 7 / 2;", "abstract-int", kConst, "3"},
        ValueCase{"const x = -(-2147483647i);", "i32", kConst, "2147483647"},
        // Concrete integers wrap; abstract ones are checked.
        ValueCase{"const x = 2147483647i + 1i;", "i32", kConst, "-2147483648"},
        ValueCase{"const x = ~0u;", "u32", kConst, "4294967295"},
        ValueCase{"const x = !true;", "bool", kConst, "false"},
        ValueCase{"const x = 1u << 31u;", "u32", kConst, "2147483648"},
        ValueCase{"const x = vec3(1, 2, 3) * 2;", "vec3<abstract-int>", kConst, "(2, 4, 6)"},
        ValueCase{"const x = 2 > 1;", "bool", kConst, "true"},
        ValueCase{"override o : i32 = 3;\noverride x = o * 2;", "i32", kOverride, "none"},
        ValueCase{"fn f(p : i32) { let x = p + 1; }", "i32", kRuntime, "none"}));

// 9223372036854775807 is the largest 64-bit signed integer, so adding 1 overflows abstract-int,
// and index 5 lies outside a vec2. Either would be an error if folded. In the last row the left
// side does not decide the result, so the right side is folded; the first row of the Expressions
// suite pairs the same left side with the overflow and expects the error.
INSTANTIATE_TEST_SUITE_P(
    ShortCircuits,
    ResolverValueTest,
    testing::Values(
        // The right operands are type-checked but never folded, so their overflow is no error.
        ValueCase{"const x = false && (9223372036854775807 + 1 == 0);", "bool", kConst, "false"},
        ValueCase{"const x = true || (9223372036854775807 + 1 == 0);", "bool", kConst, "true"},
        ValueCase{"const x = false && (vec2(1i, 2i)[5] == 0);", "bool", kConst, "false"},
        ValueCase{"const x = true && (1 < 2);", "bool", kConst, "true"}));

// A runtime index makes the whole access runtime, and since abstract types exist only in constant
// expressions, vec2(1, 2)[i] yields i32 rather than abstract-int. Indexing a matrix selects a
// column: mat2x3 has two columns of three, so [1] is (4, 5, 6). The swizzle wzx reads components
// 3, 2 and 0, and g names the same component as y. The struct constructor converts its arguments
// to the member types, so b.y is i32. Accesses through a var expect the plain value type, not a
// reference.
INSTANTIATE_TEST_SUITE_P(
    Accessors,
    ResolverValueTest,
    testing::Values(
        ValueCase{"const x = vec2(1, 2)[1];", "abstract-int", kConst, "2"},
        ValueCase{"fn f(i : i32) { let x = vec2(1, 2)[i]; }", "i32", kRuntime, "none"},
        ValueCase{"const x = mat2x3(1.0, 2, 3, 4, 5, 6)[1];", "vec3<abstract-float>", kConst,
                  "(4, 5, 6)"},
        ValueCase{"const x = array(1u, 2u, 3u)[2];", "u32", kConst, "3"},
        ValueCase{"const x = vec4(1, 2, 3, 4).wzx;", "vec3<abstract-int>", kConst, "(4, 3, 1)"},
        ValueCase{"const x = vec4(1, 2, 3, 4).g;", "abstract-int", kConst, "2"},
        ValueCase{"struct S { a : f32, b : vec2<i32> }\nconst x = S(1, vec2(2, 3)).b.y;", "i32",
                  kConst, "3"},
        ValueCase{"fn f() { var v = vec3(1.0f); let x = v.xy; }", "vec2<f32>", kRuntime, "none"},
        ValueCase{"fn f() { var v = vec3(1.0f); let x = v.y; }", "f32", kRuntime, "none"}));

// The bits are kept and only the type changes: -1i has all 32 bits set, which reads as 4294967295
// in u32. An abstract argument becomes concrete first, so bitcast<i32>(1) starts from an i32. The
// last row splits one 32-bit value into two 16-bit floats, and its parameter keeps it from
// folding.
INSTANTIATE_TEST_SUITE_P(
    Bitcasts,
    ResolverValueTest,
    testing::Values(ValueCase{"const x = bitcast<u32>(-1i);", "u32", kConst, "4294967295"},
                    ValueCase{"const x = bitcast<f32>(0x3f800000u);", "f32", kConst, "1"},
                    ValueCase{"const x = bitcast<i32>(1);", "i32", kConst, "1"},
                    ValueCase{"enable f16;\nfn f(p : u32) { let x = bitcast<vec2<f16>>(p); }",
                              "vec2<f16>", kRuntime, "none"}));

// Expected text is "line:column severity: message", counted from 1, with several diagnostics
// joined by a newline. The column marks the part at fault, not the start of the statement: 1:40 in
// the first row is the '+', and for v.xq it is the 'q' rather than the 'x'. Editing a source
// string therefore shifts its expected column. Indexing an i32 with 1.0 reports the object, not
// the index, so the object's type is checked first.
INSTANTIATE_TEST_SUITE_P(
    Expressions,
    ResolverErrorTest,
    testing::Values(
        ErrorCase{"const x = true && (9223372036854775807 + 1 == 0);",
                  "1:40 error: '9223372036854775807 + 1' cannot be represented as 'abstract-int'"},
        ErrorCase{"fn f() { var a : array<f32, 4>; let x = a[1.0]; }",
                  "1:43 error: index must be of type 'i32' or 'u32', found: 'f32'"},
        ErrorCase{"fn f() { let i = 1i; let x = i[1.0]; }", "1:30 error: cannot index type 'i32'"},
        ErrorCase{"const x = vec2(1, 2)[2];", "1:22 error: index 2 out of bounds [0..1]"},
        ErrorCase{"fn f() { var v : vec4<f32>; let x = v.xyzwx; }",
                  "1:39 error: invalid vector swizzle size"},
        ErrorCase{"fn f() { var v : vec4<f32>; let x = v.xq; }",
                  "1:40 error: invalid vector swizzle character"},
        ErrorCase{"fn f() { var v : vec2<f32>; let x = v.z; }",
                  "1:39 error: invalid vector swizzle member"},
        ErrorCase{"fn f() { var v : vec4<f32>; let x = v.xg; }",
                  "1:39 error: invalid mixing of vector swizzle characters rgba with xyzw"},
        ErrorCase{"struct S { a : i32 }\nfn f() { var s : S; let x = s.b; }",
                  "2:29 error: struct member b not found"},
        ErrorCase{"fn f() { let i = 1i; let x = i.x; }",
                  "1:32 error: invalid member accessor expression. Expected vector or struct, got "
                  "'i32'"},
        ErrorCase{"fn f() { var v : vec4<f32>; let p = &v[0]; }",
                  "1:38 error: cannot take the address of a vector component"},
        ErrorCase{"fn f() { var v : vec4<f32>; let p = &v.x; }",
                  "1:38 error: cannot take the address of a vector component"},
        ErrorCase{"fn f() { let p = &1; }", "1:19 error: cannot take the address of expression"},
        ErrorCase{"@group(0) @binding(0) var t : texture_2d<f32>;\nfn f() { let p = &t; }",
                  "2:19 error: cannot take the address of expression in handle address space"},
        ErrorCase{"fn f() { let i = 1i; let x = *i; }",
                  "1:31 error: cannot dereference expression of type 'i32'"},
        ErrorCase{"fn f() { let x = f32; }",
                  "1:18 error: cannot use type 'f32' as value\n"
                  "1:21 note: are you missing '()' for value constructor?"},
        ErrorCase{"const x = 1h;", "1:11 error: f16 type used without 'f16' extension enabled"}));

// Operands resolve left to right, each before the expression that holds it, so of two bad names
// the one reported is the leftmost: through every operator, call and accessor, and however the
// operands nest.
INSTANTIATE_TEST_SUITE_P(
    OperandOrder,
    ResolverErrorTest,
    testing::Values(
        ErrorCase{"fn f() { let x = a + b; }", "1:18 error: unresolved identifier 'a'"},
        ErrorCase{"fn f() { let x = a + b * c; }", "1:18 error: unresolved identifier 'a'"},
        ErrorCase{"fn f() { let x = (a + b) * c; }", "1:19 error: unresolved identifier 'a'"},
        ErrorCase{"fn f() { let x = max(a, b); }", "1:22 error: unresolved identifier 'a'"},
        ErrorCase{"fn f() { let x = clamp(1, a, b); }", "1:27 error: unresolved identifier 'a'"},
        ErrorCase{"fn f() { let x = max(1, min(a, b)); }", "1:29 error: unresolved identifier 'a'"},
        ErrorCase{"fn f() { let x = min(max(a, 1), b); }", "1:26 error: unresolved identifier 'a'"},
        ErrorCase{"fn f() { let x = a[b]; }", "1:18 error: unresolved identifier 'a'"},
        ErrorCase{"fn f() { var v : vec4<f32>; let x = v[a + b]; }",
                  "1:39 error: unresolved identifier 'a'"},
        ErrorCase{"fn f() { let x = a.y.z + b; }", "1:18 error: unresolved identifier 'a'"},
        ErrorCase{"fn f() { let x = -(a * b); }", "1:20 error: unresolved identifier 'a'"},
        ErrorCase{"fn f() { let x = !a || b; }", "1:19 error: unresolved identifier 'a'"},
        ErrorCase{"fn f() { let x = bitcast<u32>(a) + b; }",
                  "1:31 error: unresolved identifier 'a'"}));

// The tree is built by hand rather than parsed, so its depth is exactly the loop count. Negating
// an i32 is valid at every level, which leaves depth as the only thing that can fail.
TEST(ResolverExpressionTest, DepthLimit) {
    // 512 negations below the root resolve; one more is too deep, reported at the identifier.
    for (int depth : {512, 513}) {
        // Both depths share the assertions below, so the trace tells which one failed.
        SCOPED_TRACE(depth);
        // Has to be in place before Resolve runs, as its reports are checked at the end of the
        // iteration.
        ICECaptureForTesting ice;
        ProgramBuilder b;
        Source identifier_source;
        // The other nodes get an empty Source, so 7:3 in a diagnostic can only come from this
        // identifier.
        identifier_source.range.begin = {7, 3};
        const ast::Expression* expr = b.Expr(b.Ident(identifier_source, "p"));
        // Wraps from the inside out, so the last negation made is the root. With depth 2 the
        // result is -(-p), where p sits two levels below the root; with 513 it sits one level past
        // the limit.
        for (int i = 0; i < depth; i++) {
            expr = b.Unary(Source{}, core::UnaryOp::kNegation, expr);
        }
        // Equivalent to a function f(p : i32) whose body is a single let holding the nested
        // expression. The parameter must share the identifier's name, or the 512 case would fail
        // on an unresolved identifier.
        b.Func(Source{}, "f",
               Vector<const ast::Parameter*, 1>{b.create<ast::Parameter>(
                   Source{}, b.Ident(Source{}, "p"), b.ty(b.Symbols().Register("i32")),
                   Vector<const ast::Attribute*, 0>{})},
               ast::Type{},
               Vector<const ast::Statement*, 1>{
                   static_cast<const ast::Statement*>(b.DeclareAsLet(expr))});
        Program program = Resolve(b);
        if (depth == 512) {
            EXPECT_TRUE(program.IsValid()) << DiagnosticsOf(program);
        } else {
            // Comparing the whole text also proves that the error is reported once, with no
            // follow-up errors from the enclosing negations.
            EXPECT_EQ(DiagnosticsOf(program), "7:3 error: reached max expression depth of 512");
        }
        // Holds for both depths: going too deep must end in an ordinary diagnostic, not an
        // internal compiler error.
        EXPECT_TRUE(ice.Reports().empty());
    }
}

}  // namespace
}  // namespace kest::wgsl::resolver
