// Tests of identifiers and calls: call targets and their sharing, constructors, conversions,
// inferred arrays, builtin calls, referenced globals, texture/sampler pairs and the call errors.
#include <string>

#include "gtest/gtest.h"
#include "kest/lang/wgsl/ast/call_expression.h"
#include "kest/lang/wgsl/ast/call_statement.h"
#include "kest/lang/wgsl/ast/identifier.h"
#include "kest/lang/wgsl/ast/identifier_expression.h"
#include "kest/lang/wgsl/ast/module.h"
#include "kest/lang/wgsl/ast/variable.h"
#include "kest/lang/wgsl/resolver/resolver_test_helper.h"
#include "kest/lang/wgsl/sem/builtin_fn.h"
#include "kest/lang/wgsl/sem/call.h"
#include "kest/lang/wgsl/sem/function.h"
#include "kest/lang/wgsl/sem/function_expression.h"
#include "kest/lang/wgsl/sem/global_variable.h"
#include "kest/lang/wgsl/sem/type_expression.h"
#include "kest/lang/wgsl/sem/value_constructor.h"
#include "kest/lang/wgsl/sem/value_conversion.h"
#include "kest/utils/ice/ice_capture_for_testing.h"

namespace kest::wgsl::resolver {
namespace {

// These two names shorten the stage columns of the tables below. In the value table a kConst row
// also spells out the folded value, while a kRuntime row has "none" there because no constant
// exists.
constexpr auto kConst = core::EvaluationStage::kConstant;
constexpr auto kRuntime = core::EvaluationStage::kRuntime;

// The fields of a row are the source, the type of x, its stage and its constant as text. A const
// keeps an abstract type, so vec3(1, 2, 3) stays vec3<abstract-int>, while a let makes it
// concrete. One typed element settles the others: in array(vec2(1, 2), vec2(3, 4u)) the 4u turns
// both vectors into vec2<u32>. Folding is checked through the text: u32(3.75) drops the fraction
// to give 3, and dot gives 1 * 3 + 2 * 4 = 11.
INSTANTIATE_TEST_SUITE_P(
    Calls,
    ResolverValueTest,
    testing::Values(
        ValueCase{"const x = vec3(1, 2, 3);", "vec3<abstract-int>", kConst, "(1, 2, 3)"},
        ValueCase{"const x = vec3<f32>(1, 2, 3);", "vec3<f32>", kConst, "(1, 2, 3)"},
        ValueCase{"const x = vec3f(1, 2, 3);", "vec3<f32>", kConst, "(1, 2, 3)"},
        ValueCase{"const x = vec2(vec2i(1, 2));", "vec2<i32>", kConst, "(1, 2)"},
        ValueCase{"const x = vec4<u32>(vec2(1u, 2u), 3u, 4u);", "vec4<u32>", kConst,
                  "(1, 2, 3, 4)"},
        ValueCase{"const x = mat2x2<f32>();", "mat2x2<f32>", kConst, "((0, 0), (0, 0))"},
        ValueCase{"const x = f32(7i);", "f32", kConst, "7"},
        ValueCase{"const x = u32(3.75);", "u32", kConst, "3"},
        ValueCase{"const x = i32(true);", "i32", kConst, "1"},
        ValueCase{"const x = bool(0u);", "bool", kConst, "false"},
        ValueCase{"const x = array<i32, 3>(1, 2, 3);", "array<i32, 3>", kConst, "(1, 2, 3)"},
        ValueCase{"const x = array(1, 2.0);", "array<abstract-float, 2>", kConst, "(1, 2)"},
        ValueCase{"const x = array(vec2(1, 2), vec2(3, 4u));", "array<vec2<u32>, 2>", kConst,
                  "((1, 2), (3, 4))"},
        ValueCase{"struct S { a : i32, b : f32 }\nconst x = S(1, 2);", "S", kConst, "(1, 2)"},
        ValueCase{"struct S { a : i32, b : f32 }\nconst x = S();", "S", kConst, "(0, 0)"},
        ValueCase{"const x = max(1, 2.5);", "abstract-float", kConst, "2.5"},
        ValueCase{"const x = clamp(7u, 1u, 5u);", "u32", kConst, "5"},
        ValueCase{"const x = dot(vec2(1, 2), vec2(3, 4));", "abstract-int", kConst, "11"},
        ValueCase{"const x = select(1, 2, true);", "abstract-int", kConst, "2"},
        ValueCase{"fn g() -> i32 { return 1; }\nfn f() { let x = g(); }", "i32", kRuntime, "none"},
        ValueCase{"fn f(p : f32) { let x = sqrt(p); }", "f32", kRuntime, "none"},
        ValueCase{"fn f(p : f32) { let x = vec2(p, 1); }", "vec2<f32>", kRuntime, "none"},
        // The internal builtin materializes: the call has the concrete type.
        ValueCase{"const x = _kest_materialize(3);", "i32", kConst, "3"},
        ValueCase{"const x = _kest_materialize(vec2(1.5, 2));", "vec2<f32>", kConst, "(1.5, 2)"}));

// Compares call targets by address, so equality means that two calls got the very same object and
// not merely equal ones. The arguments' values must not matter, only their types and, for a
// constructor, whether they are constant.
TEST(ResolverCallTest, TargetsAreSharedPerSignature) {
    Program program = ResolveWgsl(R"(
struct S { a : i32, b : i32 }
fn f(p : i32) {
  let s1 = S(1, 2);
  let s2 = S(3, 4);
  let s3 = S(p, 4);
  let m1 = max(1i, 2i);
  let m2 = max(3i, p);
  let m3 = max(1.0f, 2.0f);
  let v1 = vec2<f32>(1, 2);
  let v2 = vec2<f32>(3, 4);
  let c1 = f32(p);
  let c2 = f32(p + 1);
}
)");
    ASSERT_TRUE(program.IsValid()) << DiagnosticsOf(program);
    // The initializer of a let may be an abstract value wrapped in a materialize node, as for S(1,
    // 2) or vec2 calls with other arguments, so the wrapper is taken off before the cast to a
    // call. The name must exist in the source above, since the lookup's result is used without a
    // check.
    auto target = [&](const char* name) {
        const ast::Variable* variable = FindNamed<ast::Variable>(program, name);
        return program.Sem()
            .Get<sem::ValueExpression>(variable->initializer)
            ->UnwrapMaterialize()
            ->As<sem::Call>()
            ->Target();
    };
    EXPECT_EQ(target("s1"), target("s2"));
    EXPECT_NE(target("s1"), target("s3"));  // A runtime argument: another stage.
    EXPECT_TRUE(target("s1")->Is<sem::ValueConstructor>());
    // m1 has constant arguments and m2 takes the parameter p, yet they share one target. Unlike
    // the structure constructor above, a builtin's target does not depend on the stage; only the
    // argument types, as in m3, choose another.
    EXPECT_EQ(target("m1"), target("m2"));
    EXPECT_NE(target("m1"), target("m3"));
    EXPECT_TRUE(target("m1")->Is<sem::BuiltinFn>());
    EXPECT_EQ(target("v1"), target("v2"));
    EXPECT_EQ(target("c1"), target("c2"));
    EXPECT_TRUE(target("c1")->Is<sem::ValueConversion>());
}

// A wrong hit and a missed hit both have to show, so the rows hold pairs that must share a target
// and pairs that must not. The targets alone would not reveal a stale stage, which is why the
// second call's type and stage are checked as well.
TEST(ResolverCallTest, KeptLookupsMatchOnEveryPartOfTheKey) {
    // Pairs of calls whose lookups differ in one part of the key (or not at all): a lookup kept
    // for the first must be found for the second exactly when the two are the same lookup.
    struct Case {
        const char* first;
        const char* second;
        /// Whether the two calls have one overload.
        bool same_target;
        // Type and stage are expected for the second call only, because it is the one that may be
        // answered from what the first call left behind.
        const char* second_type;
        core::EvaluationStage second_stage;
    };
    // The clamp row shows why target and stage are separate columns: both calls use the i32
    // overload, but pi makes the second one a runtime call, so its stage must not come from the
    // first. In the last row 1.0f stands among abstract numbers that become f32 anyway, so both
    // matrices share a target. The sixteen arguments of the mat4x4 rows also make long argument
    // lists.
    const Case cases[] = {
        {"max(1i, 2i)", "max(3i, 4i)", true, "i32", kConst},
        {"max(1i, 2i)", "min(1i, 2i)", false, "i32", kConst},               // callee
        {"max(1i, 2i)", "max(1u, 2u)", false, "u32", kConst},               // argument types
        {"clamp(1i, 2i, 3i)", "clamp(1i, 2i, pi)", true, "i32", kRuntime},  // stage
        {"select(vi, vi, true)", "select(vi, vi, vec2(true))", false, "vec2<i32>",
         kRuntime},  // the last argument type
        {"vec3f(1.0f)", "vec3f(1.0f, 2.0f, 3.0f)", false, "vec3<f32>", kConst},  // argument count
        {"vec3f(1.0f, 2.0f, 3.0f)", "vec3f(4.0f, 5.0f, 6.0f)", true, "vec3<f32>", kConst},
        {"vec2<f32>(vi)", "vec2<u32>(vi)", false, "vec2<u32>", kRuntime},  // element type
        {"vec2<f32>()", "vec2<f32>()", true, "vec2<f32>", kConst},         // no arguments
        {"vec2<f32>()", "vec2<i32>()", false, "vec2<i32>", kConst},
        {"f32(pi)", "f32(pi)", true, "f32", kRuntime},
        {"f32(pi)", "u32(pi)", false, "u32", kRuntime},
        {"mat4x4<f32>(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1)",
         "mat4x4<f32>(2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2)", true, "mat4x4<f32>",
         kConst},
        {"mat4x4<f32>(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1)",
         "mat4x4<f32>(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1.0f)", true, "mat4x4<f32>",
         kConst},
    };
    // Each pair alone, then all pairs in one function after many other lookups, so that the kept
    // lookups outgrow the cache's first slots and their argument lists several chunks.
    auto filler = [](const char* prefix) {
        // Builds the let statements for 3 element types, 3 widths and 2 argument counts, which is
        // 18 lookups per call of this function.
        std::string lets;
        // The counter runs on across all three loops, so the names stay distinct within the one
        // function body, from before0 to before17. The prefix keeps the two batches apart, as WGSL
        // rejects a second declaration of a name in the same scope.
        int made = 0;
        for (const char* type : {"f32", "i32", "u32"}) {
            for (int width = 2; width <= 4; width++) {
                // The step of width - 1 visits exactly two counts, 1 and width: for width 4 these
                // are 1 and 4, and the next value, 7, ends the loop. The width has to start at 2,
                // because a width of 1 would give a step of zero and never end.
                for (int count = 1; count <= width; count += width - 1) {
                    std::string call = "vec" + std::to_string(width) + "<" + type + ">(";
                    for (int i = 0; i < count; i++) {
                        // Adding pi makes the arguments runtime values, and the explicit
                        // conversion gives them the element type, for example vec2<i32>(i32(pi +
                        // 0), i32(pi + 1)).
                        call += std::string(i > 0 ? ", " : "") + type + "(pi + " +
                                std::to_string(i) + ")";
                    }
                    lets += "  let " + std::string(prefix) + std::to_string(made++) + " = " + call +
                            ");\n";
                }
            }
        }
        return lets;
    };
    // Collects the pairs for the combined program. The names carry the index of the case, a3 and
    // b3 for case 3, both here and in the programs of a single pair, so one lookup by name serves
    // both kinds.
    std::string all;
    for (size_t i = 0; i < std::size(cases); i++) {
        all += "  let a" + std::to_string(i) + " = " + cases[i].first + ";\n  let b" +
               std::to_string(i) + " = " + cases[i].second + ";\n";
    }
    // The parameters are what the rows call pi and vi. Being parameters, they are known only at
    // runtime, which gives the rows that use them their kRuntime stage.
    const std::string header = "fn f(pi : i32, vi : vec2<i32>) {\n";
    Vector<std::string, 16> programs;
    for (size_t i = 0; i < std::size(cases); i++) {
        programs.Push(header + "  let a" + std::to_string(i) + " = " + cases[i].first +
                      ";\n  let b" + std::to_string(i) + " = " + cases[i].second + ";\n}\n");
    }
    // The combined program must be pushed last: the checks below take an index past the cases to
    // mean that the program holds all the pairs. Fillers stand on both sides, so the pairs are
    // looked up in a cache that already has entries.
    programs.Push(header + filler("before") + all + filler("after") + "}\n");
    for (size_t p = 0; p < programs.Length(); p++) {
        SCOPED_TRACE(programs[p]);
        Program program = ResolveWgsl(programs[p]);
        ASSERT_TRUE(program.IsValid()) << DiagnosticsOf(program);
        // Gives null when the unwrapped initializer is not a call, which the assertions below
        // report before the pointer is used.
        auto call = [&](const std::string& name) -> const sem::Call* {
            const ast::Variable* variable = FindNamed<ast::Variable>(program, name.c_str());
            return program.Sem()
                .Get<sem::ValueExpression>(variable->initializer)
                ->UnwrapMaterialize()
                ->As<sem::Call>();
        };
        for (size_t i = 0; i < std::size(cases); i++) {
            // Program p holds only case p, so the other cases have no variables to find in it. For
            // the last program p equals the number of cases, the first condition fails and no case
            // is skipped.
            if (p < std::size(cases) && p != i) {
                continue;
            }
            SCOPED_TRACE(std::string(cases[i].first) + " then " + cases[i].second);
            const sem::Call* a = call("a" + std::to_string(i));
            const sem::Call* b = call("b" + std::to_string(i));
            ASSERT_NE(a, nullptr);
            ASSERT_NE(b, nullptr);
            // Comparing the equality itself with the expected flag covers both directions: a
            // shared target where two are expected fails just as two targets do where one is
            // expected.
            EXPECT_EQ(a->Target() == b->Target(), cases[i].same_target);
            EXPECT_EQ(b->Type()->FriendlyName(), cases[i].second_type);
            EXPECT_EQ(b->Stage(), cases[i].second_stage);
        }
    }
}

// The target of a call is an expression with its own semantic node, whose kind tells what is
// called: a function expression for g, a type expression for vec2<f32>.
TEST(ResolverCallTest, CallTargetExpressions) {
    Program program =
        ResolveWgsl("fn g() {}\nfn f() { g(); let v = vec2<f32>(); let x = min(1, 2); }");
    ASSERT_TRUE(program.IsValid()) << DiagnosticsOf(program);
    const ast::BlockStatement* body = FindNamed<ast::Function>(program, "f")->body;
    // The call to g is found by its position, so it has to stay the first statement of f. The
    // constructor call is found through the name of its variable instead.
    auto* call = body->statements[0]->As<ast::CallStatement>()->expr;
    auto* function_expr = program.Sem().Get<sem::FunctionExpression>(call->target);
    ASSERT_NE(function_expr, nullptr);
    EXPECT_EQ(function_expr->Function(), FindFunction(program, "g"));
    auto* v = FindNamed<ast::Variable>(program, "v")->initializer->As<ast::CallExpression>();
    auto* type_expr = program.Sem().Get<sem::TypeExpression>(v->target);
    ASSERT_NE(type_expr, nullptr);
    EXPECT_EQ(type_expr->Type()->FriendlyName(), "vec2<f32>");
    const sem::Function* f = FindFunction(program, "f");
    // The body makes three calls, but two are counted here. Builtins are also listed by
    // themselves, which is how min is told apart.
    ASSERT_EQ(f->DirectCalls().Length(), 2u);
    ASSERT_EQ(f->DirectlyCalledBuiltins().Length(), 1u);
    EXPECT_EQ(std::string(f->DirectlyCalledBuiltins()[0]->str()), "min");
}

// Separates what a body names itself from what it reaches through calls and through the
// declarations of its globals.
TEST(ResolverCallTest, ReferencedGlobalsAndOverrides) {
    Program program = ResolveWgsl(R"(
override n : u32 = 4;
override m = n * 2;
var<workgroup> buffer : array<f32, m>;
var<private> p : f32;
fn g() { p = 1; }
@compute @workgroup_size(1) fn main() { g(); buffer[0] = 2; }
)");
    ASSERT_TRUE(program.IsValid()) << DiagnosticsOf(program);
    const sem::Function* main = FindFunction(program, "main");
    // Each name is followed by a space, the last one too, so the expected strings end in a space.
    // Joining them in order makes the comparison check order and duplicates along with membership.
    auto names = [](const auto& globals) {
        std::string out;
        for (const sem::GlobalVariable* global : globals) {
            out += global->Declaration()->name->symbol.Name() + " ";
        }
        return out;
    };
    // p is assigned in g and m is named only in the type of buffer, so neither counts as a direct
    // reference of main.
    EXPECT_EQ(names(main->DirectlyReferencedGlobals()), "buffer ");
    // The call to g comes first and brings p. Then buffer is followed by m, which sizes it, and by
    // n, which m is computed from.
    EXPECT_EQ(names(main->TransitivelyReferencedGlobals()), "p buffer m n ");
    EXPECT_EQ(names(FindGlobal(program, "m")->ReferencedOverrides()), "n ");
}

// A function lists its globals in the order its body names them and makes its calls, each
// callee's list whole at its first call, each global followed by the overrides it refers to.
TEST(ResolverCallTest, TransitiveGlobalsFollowTheBodysOrder) {
    Program program = ResolveWgsl(R"(
override n : i32 = 4;
override m = n * 2;
override k = 3;
var<workgroup> w : array<i32, m>;
var<private> p : i32 = k;
var<private> a : i32;
var<private> b : i32;
var<private> c : i32;
var<private> x : i32;
var<private> y : i32;
var<private> z : i32;
var<private> dd : i32;
var<private> bb : i32;
var<private> cc : i32;
const kc = 7;
@group(0) @binding(0) var<uniform> u : i32;
fn f() { _ = b; }
fn f2() { _ = x; }
fn g2() { _ = y; }
fn d() { _ = dd; }
fn bf() { d(); _ = bb; }
fn cf() { _ = cc; d(); }
fn takes(v : i32) { _ = y; }
fn empty() {}
fn wrap() { f(); }
fn wrap2() { empty(); wrap(); empty(); }
@compute @workgroup_size(1) fn before_and_after_a_call() { _ = a; f(); _ = c; _ = b; }
@compute @workgroup_size(1) fn repeated_calls() { f2(); g2(); f2(); _ = z; }
@compute @workgroup_size(1) fn diamond() { bf(); cf(); }
@compute @workgroup_size(1) fn through_types_and_initializers() { _ = p; w[0] = 1; _ = k; _ = n; }
@compute @workgroup_size(1) fn argument_before_callee() { takes(x); }
@compute @workgroup_size(1) fn shared_then_override() { wrap2(); _ = m; }
@compute @workgroup_size(1) fn constants_and_resources() { _ = kc; _ = p; _ = u; bf(); w[1] = 2; }
)");
    ASSERT_TRUE(program.IsValid()) << DiagnosticsOf(program);
    auto names_of = [](const auto& globals) {
        std::string out;
        for (const sem::GlobalVariable* global : globals) {
            out += (out.empty() ? "" : " ") + global->Declaration()->name->symbol.Name();
        }
        return out;
    };
    // Expects a function of the given name to exist. The order is part of the result, so swapping
    // two statements in the source above can change an expected string.
    auto names = [&](const char* function) {
        return names_of(FindFunction(program, function)->TransitivelyReferencedGlobals());
    };
    // The pipeline's: without constants and private variables, an override that a private
    // variable refers to in its place.
    auto pipeline = [&](const char* function) {
        return names_of(FindFunction(program, function)->TransitivelyReferencedPipelineGlobals());
    };
    // Traced through the body: kc, then p with k from its initializer, then u. The call to bf
    // brings dd through d and then its own bb. Last comes w with m from its array size and n from
    // m.
    EXPECT_EQ(names("constants_and_resources"), "kc p k u dd bb w m n");
    // The same walk with the constant kc and the private p, dd and bb left out. The override k
    // stays at the place p had, since the pipeline still needs it to initialize p.
    EXPECT_EQ(pipeline("constants_and_resources"), "k u w m n");
    EXPECT_EQ(pipeline("through_types_and_initializers"), "k w m n");
    // The function reaches only private variables without overrides, so nothing is left for the
    // pipeline.
    EXPECT_EQ(pipeline("before_and_after_a_call"), "");
    EXPECT_EQ(names("bf"), "dd bb");
    EXPECT_EQ(names("cf"), "cc dd");
    EXPECT_EQ(names("empty"), "");
    EXPECT_EQ(names("wrap2"), "b");
    // The call to f brings b between a and c, so the later direct use of b neither adds it again
    // nor moves it.
    EXPECT_EQ(names("before_and_after_a_call"), "a b c");
    EXPECT_EQ(names("repeated_calls"), "x y z");
    // bf gives dd and bb. cf then adds only cc, because the dd it reaches through d is already
    // listed.
    EXPECT_EQ(names("diamond"), "dd bb cc");
    EXPECT_EQ(names("through_types_and_initializers"), "p k w m n");
    // The argument x is evaluated in the caller before the call, so it precedes y from the body of
    // takes.
    EXPECT_EQ(names("argument_before_callee"), "x y");
    // The functions without globals around the call in wrap2 add nothing and must not disturb the
    // b that comes up through wrap and f.
    EXPECT_EQ(names("shared_then_override"), "b m n");
}

// N private globals, a function that assigns them all at the bottom of a chain of N, and an
// entry point that calls the top: every function of the chain lists the N globals, in order,
// and they all share one list.
TEST(ResolverCallTest, AChainOverManyGlobalsSharesOneList) {
    constexpr int kCount = 64;
    std::string text;
    std::string assignments;
    for (int i = 0; i < kCount; i++) {
        text += "var<private> g" + std::to_string(i) + " : i32;\n";
        assignments += "  g" + std::to_string(i) + " = " + std::to_string(i) + ";\n";
    }
    text += "fn h0() {\n" + assignments + "}\n";
    // Level i calls level i - 1 and names no global itself, so its list equals that of its callee
    // and can be the same object. Copying instead would store 64 lists of 64 entries, 4096 in all.
    for (int i = 1; i < kCount; i++) {
        text += "fn h" + std::to_string(i) + "() { h" + std::to_string(i - 1) + "(); }\n";
    }
    text += "@compute @workgroup_size(1) fn main() { h" + std::to_string(kCount - 1) + "(); }\n";
    Program program = ResolveWgsl(text);
    ASSERT_TRUE(program.IsValid()) << DiagnosticsOf(program);
    // This has to be bound as a reference, because the address of the list is compared below; a
    // copy would have an address of its own and match none of them.
    const auto& listed = FindFunction(program, "main")->TransitivelyReferencedGlobals();
    ASSERT_EQ(listed.Length(), uint64_t{kCount});
    for (int i = 0; i < kCount; i++) {
        EXPECT_EQ(listed[i], FindVariable(program, "g" + std::to_string(i))) << i;
        // Compares addresses, not contents: equal lists held separately would fail here.
        EXPECT_EQ(&FindFunction(program, "h" + std::to_string(i))->TransitivelyReferencedGlobals(),
                  &listed)
            << i;
    }
}

// A chain that names one global at every level and another at the bottom, with an entry point
// at every level, and a callee of more globals than a short list holds, named between a caller's
// own globals: each list in the order of the body.
TEST(ResolverCallTest, ShortAndLongListsOfCallees) {
    // Each level writes g before it calls the level below, whose list starts with g too. Merging
    // must therefore drop the repeated g at every step and still keep x behind it.
    constexpr int kLevels = 32;
    constexpr int kLong = 12;
    std::string text = "var<private> g : i32;\nvar<private> x : i32;\nvar<private> y : i32;\n";
    std::string long_body;
    for (int i = 0; i < kLong; i++) {
        text += "var<private> l" + std::to_string(i) + " : i32;\n";
        long_body += " l" + std::to_string(i) + " = 1;";
    }
    text += "fn long_list() {" + long_body + " }\n";
    text += "fn h0() { g = 0; x = 1; }\n";
    for (int i = 1; i < kLevels; i++) {
        text += "fn h" + std::to_string(i) + "() { g = 1; h" + std::to_string(i - 1) + "(); }\n";
    }
    for (int i = 0; i < kLevels; i++) {
        text += "@compute @workgroup_size(1) fn e" + std::to_string(i) + "() { h" +
                std::to_string(i) + "(); }\n";
    }
    // Mixes the caller's own globals with a long and a short callee list. The final uses of l5 and
    // x repeat names that long_list and h3 have already brought, so they must leave the list
    // unchanged.
    text += "@compute @workgroup_size(1) fn mixed() { y = 1; long_list(); h3(); l5 = 2; x = 2; }\n";
    Program program = ResolveWgsl(text);
    ASSERT_TRUE(program.IsValid()) << DiagnosticsOf(program);
    auto names = [&](const std::string& function) {
        std::string out;
        for (const sem::GlobalVariable* global :
             FindFunction(program, function)->TransitivelyReferencedGlobals()) {
            out += (out.empty() ? "" : " ") + global->Declaration()->name->symbol.Name();
        }
        return out;
    };
    // The depth of the chain must not show in the result: e0 and e31 both list g once, then x.
    for (int i = 0; i < kLevels; i++) {
        EXPECT_EQ(names("e" + std::to_string(i)), "g x") << i;
    }
    // Built in the order of the body: y, then l0 to l11 from long_list, then g and x from h3.
    std::string expected = "y";
    for (int i = 0; i < kLong; i++) {
        expected += " l" + std::to_string(i);
    }
    EXPECT_EQ(names("mixed"), expected + " g x");
}

// Each override of a chain records only the link it names, so the records of n chained
// overrides hold n - 1 entries, not n * (n - 1) / 2; a function that uses the end of the chain
// still refers to all of it, each override before the ones it refers to.
TEST(ResolverCallTest, ChainedOverridesRecordOneLinkEach) {
    // With 300 overrides the links come to 299, whereas whole lists in each record would hold 300
    // * 299 / 2 = 44850 entries.
    constexpr int kCount = 300;
    std::string text = "override o0 : i32 = 1;\n";
    for (int i = 1; i < kCount; i++) {
        text += "override o" + std::to_string(i) + " : i32 = o" + std::to_string(i - 1) + " + 1;\n";
    }
    const std::string last = "o" + std::to_string(kCount - 1);
    text += "var<workgroup> w : array<f32, " + last + ">;\n";
    // Naming o0 again after the end of the chain checks that an override reached through the links
    // is not listed twice.
    text += "@compute @workgroup_size(1) fn main() { w[0] = f32(" + last + " + o0); }\n";
    Program program = ResolveWgsl(text);
    ASSERT_TRUE(program.IsValid()) << DiagnosticsOf(program);

    uint64_t recorded = 0;
    for (int i = 0; i < kCount; i++) {
        const auto& overrides = FindGlobal(program, "o" + std::to_string(i))->ReferencedOverrides();
        // The first override has a literal as its initializer and so nothing to refer to; it is
        // also the one without a predecessor for the check below.
        if (i == 0) {
            EXPECT_TRUE(overrides.IsEmpty());
            continue;
        }
        ASSERT_EQ(overrides.Length(), 1u) << i;
        EXPECT_EQ(overrides[0], FindVariable(program, "o" + std::to_string(i - 1)));
        recorded += overrides.Length();
    }
    EXPECT_EQ(recorded, uint64_t{kCount - 1});
    // The array size names only the last override, so w records that one link, like the overrides
    // themselves.
    EXPECT_EQ(FindGlobal(program, "w")->ReferencedOverrides().Length(), 1u);

    const sem::Function* main = FindFunction(program, "main");
    const auto& globals = main->TransitivelyReferencedGlobals();
    // One entry for w and one for each of the 300 overrides. The exact length also rules out
    // duplicates, and it must hold before the indexed checks below.
    ASSERT_EQ(globals.Length(), uint64_t{kCount + 1});
    EXPECT_EQ(globals[0], FindVariable(program, "w"));
    for (int i = 0; i < kCount; i++) {
        // The walk goes down the chain, so the indices run backwards: globals[1] is o299 and
        // globals[300] is o0.
        EXPECT_EQ(globals[i + 1], FindVariable(program, "o" + std::to_string(kCount - 1 - i))) << i;
    }
}

// Where overrides share what they refer to, the function lists each once, in the order a depth
// first walk from each use meets them: the order in which the whole lists once were copied.
TEST(ResolverCallTest, SharedOverridesAreListedOnceInWalkOrder) {
    Program program = ResolveWgsl(R"(
override a : i32 = 1;
override b = a + 1;
override c = a * 2;
override d = b + c;
override e = c;
@compute @workgroup_size(1) fn main() { _ = e; _ = d; }
)");
    ASSERT_TRUE(program.IsValid()) << DiagnosticsOf(program);
    std::string names;
    for (const sem::GlobalVariable* global :
         FindFunction(program, "main")->TransitivelyReferencedGlobals()) {
        names += global->Declaration()->name->symbol.Name() + " ";
    }
    // The use of e lists e, c and a. The use of d then adds d and goes on to b, whose a is already
    // there, and then to c, which is there as well, so only d and b are new.
    EXPECT_EQ(names, "e c a d b ");
}

// Inside sample the pair consists of parameters. Seen from main it has to become the global
// variables passed for them.
TEST(ResolverCallTest, TextureSamplerPairs) {
    Program program = ResolveWgsl(R"(
@group(0) @binding(0) var t : texture_2d<f32>;
@group(0) @binding(1) var s : sampler;
@group(0) @binding(2) var u : texture_2d<f32>;
fn sample(tex : texture_2d<f32>, smp : sampler) -> vec4<f32> {
  return textureSampleLevel(tex, smp, vec2(0.5), 0);
}
@fragment fn main() -> @location(0) vec4<f32> {
  return sample(t, s) + textureLoad(u, vec2(0), 0);
}
)");
    ASSERT_TRUE(program.IsValid()) << DiagnosticsOf(program);
    const sem::Function* main = FindFunction(program, "main");
    // One pair comes from the call to sample and one from the direct textureLoad, in that order. A
    // load uses no sampler, so its second member is null.
    ASSERT_EQ(main->TextureSamplerPairs().Length(), 2u);
    EXPECT_EQ(main->TextureSamplerPairs()[0].first, FindVariable(program, "t"));
    EXPECT_EQ(main->TextureSamplerPairs()[0].second, FindVariable(program, "s"));
    EXPECT_EQ(main->TextureSamplerPairs()[1].first, FindVariable(program, "u"));
    EXPECT_EQ(main->TextureSamplerPairs()[1].second, nullptr);
    const sem::Function* sample = FindFunction(program, "sample");
    // The callee keeps its pair in terms of its own parameters; replacing them for main must not
    // change what sample itself reports.
    ASSERT_EQ(sample->TextureSamplerPairs().Length(), 1u);
    EXPECT_EQ(sample->TextureSamplerPairs()[0].first, FindVariable(program, "tex"));
}

// A callee's pairs come at each call with the variables that call passes, in the order of the
// calls; a call that passes what an earlier one passed adds nothing.
TEST(ResolverCallTest, TextureSamplerPairsFollowEachCallsArguments) {
    struct Case {
        const char* name;
        const char* functions;
        /// Each function's pairs, "texture/sampler" with "-" for no sampler.
        const char* expected;
    };
    // In the second case outer first loads u, then inner(y) adds y/- and t/s, while inner(u)
    // repeats u/- and t/s and adds nothing. Replacing y by t for main gives u/-, t/- and t/s, and
    // main's own load of t is a repeat. In the third case helper's t/s is the same whatever is
    // passed, so the second call of mid adds only t/-.
    const Case cases[] = {
        {"one callee, three calls",
         "fn sample(x : texture_2d<f32>, y : sampler) {\n"
         "  _ = textureSampleLevel(x, y, vec2f(), 0.0);\n}\n"
         "@compute @workgroup_size(1) fn main() { sample(u, s); sample(t, s); sample(u, s); }",
         "sample: x/y | main: u/s t/s"},
        {"through two levels, between the body's own pairs",
         "fn inner(x : texture_2d<f32>) {\n"
         "  _ = textureLoad(x, vec2i(), 0);\n"
         "  _ = textureSampleLevel(t, s, vec2f(), 0.0);\n}\n"
         "fn outer(y : texture_2d<f32>) { _ = textureLoad(u, vec2i(), 0); inner(y); inner(u); }\n"
         "@compute @workgroup_size(1) fn main() { outer(t); _ = textureLoad(t, vec2i(), 0); }",
         "inner: x/- t/s | outer: u/- y/- t/s | main: u/- t/- t/s"},
        {"a callee whose pairs name none of its parameters",
         "fn helper(x : texture_2d<f32>) { _ = textureSampleLevel(t, s, vec2f(), 0.0); }\n"
         "fn mid(y : texture_2d<f32>) { helper(y); _ = textureLoad(y, vec2i(), 0); }\n"
         "@compute @workgroup_size(1) fn main() { mid(u); mid(t); }",
         "helper: t/s | mid: t/s y/- | main: t/s u/- t/-"},
    };
    // The three globals are declared in front of each case, so bindings 0 to 2 and the names t, u
    // and s are taken.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Program program = ResolveWgsl(std::string("@group(0) @binding(0) var t : texture_2d<f32>;\n"
                                                  "@group(0) @binding(1) var u : texture_2d<f32>;\n"
                                                  "@group(0) @binding(2) var s : sampler;\n") +
                                      c.functions);
        ASSERT_TRUE(program.IsValid()) << DiagnosticsOf(program);
        std::string text;
        // The functions come in the order of their declaration, so the expected text starts with
        // the callees and ends with main. They are joined by a bar, with the pairs of each after
        // its colon.
        for (const ast::Function* function : program.AST()->functions) {
            text += (text.empty() ? "" : " | ") + function->name->symbol.Name() + ":";
            for (const auto& [texture, sampler] :
                 program.Sem().Get(function)->TextureSamplerPairs()) {
                text += " " + texture->Declaration()->name->symbol.Name() + "/" +
                        (sampler != nullptr ? sampler->Declaration()->name->symbol.Name() : "-");
            }
        }
        EXPECT_EQ(text, c.expected);
    }
}

// The left operand false decides the result of &&, so the right one is still resolved and given
// types but is not folded.
TEST(ResolverCallTest, DeadOperandsAreNotEvaluated) {
    Program program = ResolveWgsl("const x = false && (vec2(1, 2).x == max(3, 4));");
    ASSERT_TRUE(program.IsValid()) << DiagnosticsOf(program);
    const ast::Variable* x = FindNamed<ast::Variable>(program, "x");
    // Visits every node of the program, and so finds both vec2 and max. Both lie in the dead
    // operand; a call added elsewhere in the source would be held to the same expectations.
    for (const ast::Node* node : program.ASTNodes().Objects()) {
        auto* call = node->As<ast::CallExpression>();
        if (call == nullptr) {
            continue;
        }
        const sem::ValueExpression* value = program.Sem().Get<sem::ValueExpression>(call);
        ASSERT_NE(value, nullptr);
        EXPECT_EQ(value->Stage(), core::EvaluationStage::kNotEvaluated);
        EXPECT_EQ(value->ConstantValue(), nullptr);
    }
    // The whole expression still has a constant although a part of it was never evaluated.
    EXPECT_EQ(
        ConstantText(program.Sem().Get<sem::ValueExpression>(x->initializer)->ConstantValue()),
        "false");
}

TEST(ResolverCallTest, FailedLookupsReportOnce) {
    // The overload table words these, with its candidates; one error each, and nothing after.
    for (auto [text, first_line] :
         {std::pair{"fn f() { let x = vec2<f32>(1, 2, 3); }",
                    "1:18 error: no matching constructor for vec2<f32>(abstract-int, "
                    "abstract-int, abstract-int)"},
          std::pair{"fn f() { let x = max(1, true); }",
                    "1:18 error: no matching call to max(abstract-int, bool)"},
          std::pair{"fn f() { var v = 1; v += 1.5; }",
                    "1:23 error: no matching overload for operator += (i32, abstract-float)"},
          std::pair{"fn f() { let x = 1 + true; }",
                    "1:20 error: no matching overload for operator + (abstract-int, bool)"}}) {
        SCOPED_TRACE(text);
        // The capture has to exist before the program is resolved, so that an internal error
        // raised on the way is recorded for the last check.
        ICECaptureForTesting ice;
        Program program = ResolveWgsl(text);
        EXPECT_FALSE(program.IsValid());
        // A failed lookup leaves an expression without a usable type, and the let or assignment
        // around it must not add an error of its own.
        EXPECT_EQ(program.Diagnostics().ErrorCount(), 1u);
        const std::string diagnostics = DiagnosticsOf(program);
        // Only the first line is compared, which leaves the candidates after it out of the
        // expectation. Without a line break find gives npos, and substr then takes the whole text.
        // The columns start at one: for v += 1.5 the error is at 23, the operator, and not at 21,
        // where v stands.
        EXPECT_EQ(diagnostics.substr(0, diagnostics.find('\n')), first_line);
        EXPECT_TRUE(ice.Reports().empty());
    }
}

// A row pairs a source with its error and the notes that follow. Where a note points depends on
// the check: for template arguments on a let it is the name, column 14, but for a var used as a
// call target it is the keyword, column 10. The unknown name nothing is worded as a call target or
// as an identifier, depending on its position. array(1i, 1u) fails because neither concrete type
// converts to the other, unlike the abstract elements in the value table.
INSTANTIATE_TEST_SUITE_P(
    Calls,
    ResolverErrorTest,
    testing::Values(
        ErrorCase{"fn f() { let x = 1i; let y = x<i32>; }",
                  "1:30 error: variable 'x' does not take template arguments\n"
                  "1:14 note: let 'x' declared here"},
        ErrorCase{"fn f() { let a = min; }", "1:18 error: missing '(' for builtin function call"},
        ErrorCase{"fn f() { let a = array(1i, 1u); }",
                  "1:18 error: cannot infer common array element type from constructor arguments\n"
                  "1:24 note: argument 0 is of type 'i32'\n"
                  "1:28 note: argument 1 is of type 'u32'"},
        ErrorCase{
            "fn f() { var v = 1; v(1); }",
            "1:21 error: cannot use var 'v' as call target\n1:10 note: var 'v' declared here"},
        ErrorCase{"fn f() { nothing(1); }", "1:10 error: unresolved call target 'nothing'"},
        ErrorCase{"fn f() { let x = nothing; }", "1:18 error: unresolved identifier 'nothing'"},
        ErrorCase{"fn f() { let x = sampler(); }", "1:18 error: type is not constructible"},
        ErrorCase{"fn g() {}\nfn f() { let x = g<i32>(); }",
                  "2:18 error: function 'g' does not take template arguments\n"
                  "1:1 note: function 'g' declared here"}));

}  // namespace
}  // namespace kest::wgsl::resolver
