// Tests of the validator's checks of calls, builtin calls, bitcasts and evaluation stages.
#include <string>

#include "gtest/gtest.h"
#include "kest/lang/wgsl/resolver/validator_test_helper.h"

namespace kest::wgsl::resolver {
namespace {

/// A texture and a sampler to gather from.
constexpr const char* kTexture =
    "@group(0) @binding(0) var t : texture_2d<f32>;\n"
    "@group(0) @binding(1) var s : sampler;\n";

// Puts `arguments` between the parentheses of one `textureGather` call, after the two
// declarations: `Gather("4, t, s, vec2<f32>()")` ends in `return textureGather(4, t, s,
// vec2<f32>()); }`. The component comes first and an offset, if given, last. The return type
// `vec4<f32>` fits a gather from a `texture_2d<f32>`, so no type error joins the one under test.
// `kTexture` is a plain character pointer, so its neighbour has to be a `std::string` for `+` to
// join them, and the view is converted for the same reason.
std::string Gather(std::string_view arguments) {
    return kTexture + std::string("fn f() -> vec4<f32> { return textureGather(") +
           std::string(arguments) + "); }";
}

// One fixture serves all the suites below, which differ just in their lists of cases. GoogleTest
// puts the name of the instantiation before that of the fixture, so a case name has to be unique
// within its own list but may return in another. The name that `CaseName` returns may hold only
// letters, digits and underscores.
class ValidatorCallCase : public testing::TestWithParam<InvalidCase> {};
// Runs once for each entry of each list, so a new case needs an entry and no new test body. The
// text given to `Error` or `Note` is a piece of the faulty source that begins at the construct to
// blame. It has to be long enough to miss earlier matches: `g(1` finds the call and not the
// declaration `fn g(a`.
TEST_P(ValidatorCallCase, Check) {
    CheckCase(GetParam());
}

// Covers the failures of `FunctionCall` in roughly the order of its checks. A call in the
// initializer of a module variable belongs to no statement, and its counterpart moves the call
// into a function body. The argument number in the message counts from 1, so `1u` in `g(1, 1u)` is
// argument 2. In the two pointer cases the parameter type matches the argument, so the type check
// passes and the comparison with the root variable fails: `&a[0]` stores `i32` but `a` stores
// `array<i32, 2>`. The counterparts pass the whole variable.
INSTANTIATE_TEST_SUITE_P(
    FunctionCalls,
    ValidatorCallCase,
    testing::Values(
        InvalidCase{
            "AtModuleScope",
            "fn g() -> i32 { return 1; }\nvar<private> v : i32 = g();",
            {Error("g();", "functions cannot be called at module-scope")},
            "fn g() -> i32 { return 1; }\nvar<private> v : i32;\nfn f() { v = g(); }",
        },
        InvalidCase{
            "OfEntryPoint",
            "@compute @workgroup_size(1) fn main() {}\nfn f() { main(); }",
            {Error("main();", "entry point functions cannot be the target of a function call")},
            "fn g() {}\n@compute @workgroup_size(1) fn main() { g(); }",
        },
        InvalidCase{
            "TooManyArguments",
            "fn g(a : i32) {}\nfn f() { g(1, 2); }",
            {Error("g(1", "too many arguments in call to 'g', expected 1, got 2")},
            "fn g(a : i32) {}\nfn f() { g(1); }",
        },
        InvalidCase{
            "TooFewArguments",
            "fn g(a : i32) {}\nfn f() { g(); }",
            {Error("g(); }", "too few arguments in call to 'g', expected 1, got 0")},
            "fn g(a : i32) {}\nfn f() { g(2); }",
        },
        InvalidCase{
            "ArgumentOfOtherType",
            "fn g(a : i32, b : f32) {}\nfn f() { g(1, 1u); }",
            {Error("1u", "type mismatch for argument 2 in call to 'g', expected 'f32', got 'u32'")},
            "fn g(a : i32, b : f32) {}\nfn f() { var x = 1; g(x, 1); }",
        },
        InvalidCase{
            "PointerToElement",
            "fn g(p : ptr<function, i32>) {}\nfn f() { var a : array<i32, 2>; g(&a[0]); }",
            {Error("&a[0]",
                   "arguments of pointer type must not point to a subset of the "
                   "originating variable")},
            "fn g(p : ptr<function, array<i32, 2>>) {}\n"
            "fn f() { var a : array<i32, 2>; g(&a); }",
        },
        InvalidCase{
            "PointerToMember",
            "struct S { a : i32, b : i32 }\nvar<private> s : S;\n"
            "fn g(p : ptr<private, i32>) {}\nfn f() { g(&s.b); }",
            {Error("&s.b",
                   "arguments of pointer type must not point to a subset of the "
                   "originating variable")},
            "struct S { a : i32, b : i32 }\nvar<private> s : S;\n"
            "fn g(p : ptr<private, S>) {}\nfn f() { g(&s); }",
        },
        InvalidCase{
            "ResultOfVoidFunction",
            "fn g() {}\nfn f() { let x = g(); }",
            {Error("g(); }", "function 'g' does not return a value")},
            "fn g() {}\nfn f() { g(); }",
        }),
    CaseName{});

// The first four cases drop a result that must be used and reach a different branch of `MustUse`
// each: user function, builtin, constructor and conversion. The user function also expects a note
// at its declaration. Its counterpart uses the result twice, through `_ =` and through `let`, as
// either one is enough. The last case goes the other way: `workgroupBarrier` has no result, so
// binding it to `x` fails in `BuiltinCall`, while the bare statement is accepted.
INSTANTIATE_TEST_SUITE_P(
    DiscardedResults,
    ValidatorCallCase,
    testing::Values(
        InvalidCase{
            "MustUseFunction",
            "@must_use fn g() -> i32 { return 1; }\nfn f() { g(); }",
            {Error("g(); }", "ignoring return value of function 'g' annotated with @must_use"),
             Note("fn g", "function 'g' declared here")},
            "@must_use fn g() -> i32 { return 1; }\nfn f() { _ = g(); let x = g(); }",
        },
        InvalidCase{
            "MustUseBuiltin",
            "fn f() { sin(1.0); }",
            {Error("sin", "ignoring return value of builtin 'sin'")},
            "fn f() { _ = sin(1.0); }",
        },
        InvalidCase{
            "ValueConstructor",
            "fn f() { vec2f(1.0); }",
            {Error("vec2f", "value constructor evaluated but not used")},
            "fn f() { let v = vec2f(1.0); }",
        },
        InvalidCase{
            "ValueConversion",
            "fn f() { f32(1u); }",
            {Error("f32", "value conversion evaluated but not used")},
            "fn f() { _ = f32(1u); }",
        },
        InvalidCase{
            "BuiltinWithoutResult",
            "fn f() { let x = workgroupBarrier(); }",
            {Error("workgroupBarrier", "builtin 'workgroupBarrier' does not return a value")},
            "fn f() { workgroupBarrier(); }",
        }),
    CaseName{});

// The gather values sit right at the limits: -9 and 8 fail where -8 and 7 pass, and component 4
// fails where 3 passes. `GatherOffsetBeforeComponent` breaks both rules at once and expects one
// error, which pins the order in `TextureBuiltinFn`. The broadcast counterpart passes the run-time
// value `f32(l)` with the constant lane `1u`, showing that the lane alone must be constant. The
// atomic is tried bare, in an array and in a structure, since `WorkgroupUniformLoad` finds a bare
// one by its type and the others by lookup.
INSTANTIATE_TEST_SUITE_P(
    BuiltinCalls,
    ValidatorCallCase,
    testing::Values(
        InvalidCase{
            "Dot4U8PackedWithoutExtension",
            "fn f() -> u32 { return dot4U8Packed(1u, 2u); }",
            {Error("dot4U8Packed",
                   "cannot call built-in function 'dot4U8Packed' without "
                   "extension brisalin_experimental_dp4a")},
            "enable brisalin_experimental_dp4a;\nfn f() -> u32 { return dot4U8Packed(1u, 2u); }",
        },
        InvalidCase{
            "Dot4I8PackedWithoutExtension",
            "fn f() -> i32 { return dot4I8Packed(1u, 2u); }",
            {Error("dot4I8Packed",
                   "cannot call built-in function 'dot4I8Packed' without "
                   "extension brisalin_experimental_dp4a")},
            "enable brisalin_experimental_dp4a;\nfn f() -> i32 { return dot4I8Packed(1u, 2u); }",
        },
        InvalidCase{
            "TextureBarrierWithoutExtension",
            "fn f() { textureBarrier(); }",
            {Error("textureBarrier",
                   "cannot call built-in function 'textureBarrier' without "
                   "extension brisalin_experimental_read_write_storage_texture")},
            "enable brisalin_experimental_read_write_storage_texture;\n"
            "fn f() { textureBarrier(); }",
        },
        InvalidCase{
            "SubgroupBallotWithoutExtension",
            "fn f() -> vec4<u32> { return subgroupBallot(); }",
            {Error("subgroupBallot",
                   "cannot call built-in function 'subgroupBallot' without "
                   "extension brisalin_experimental_subgroups")},
            "enable brisalin_experimental_subgroups;\n"
            "fn f() -> vec4<u32> { return subgroupBallot(); }",
        },
        InvalidCase{
            "SubgroupBroadcastOfRuntimeLane",
            "enable brisalin_experimental_subgroups;\n"
            "fn f(l : u32) -> f32 { return subgroupBroadcast(1.0, l); }",
            {Error("l); }",
                   "the sourceLaneIndex argument of subgroupBroadcast must be a "
                   "const-expression")},
            "enable brisalin_experimental_subgroups;\n"
            "fn f(l : u32) -> f32 { return subgroupBroadcast(f32(l), 1u); }",
        },
        InvalidCase{
            "WorkgroupUniformLoadOfAtomic",
            "var<workgroup> w : atomic<u32>;\nfn f() { let x = workgroupUniformLoad(&w); }",
            {Error("&w",
                   "workgroupUniformLoad must not be called with an argument that contains "
                   "an atomic type")},
            "var<workgroup> w : u32;\nfn f() { let x = workgroupUniformLoad(&w); }",
        },
        InvalidCase{
            "WorkgroupUniformLoadOfAtomicArray",
            "var<workgroup> w : array<atomic<u32>, 4>;\n"
            "fn f() { let x = workgroupUniformLoad(&w); }",
            {Error("&w",
                   "workgroupUniformLoad must not be called with an argument that contains "
                   "an atomic type")},
            "var<workgroup> w : array<u32, 4>;\nfn f() { let x = workgroupUniformLoad(&w); }",
        },
        InvalidCase{
            "WorkgroupUniformLoadOfStructureWithAtomic",
            "struct S { n : u32, a : atomic<i32> }\nvar<workgroup> w : S;\n"
            "fn f() { let x = workgroupUniformLoad(&w); }",
            {Error("&w",
                   "workgroupUniformLoad must not be called with an argument that contains "
                   "an atomic type")},
            "struct S { n : u32, a : i32 }\nvar<workgroup> w : S;\n"
            "fn f() { let x = workgroupUniformLoad(&w); }",
        },
        InvalidCase{
            "GatherOffsetOutOfRange",
            Gather("0, t, s, vec2<f32>(), vec2<i32>(-9, 0)"),
            {Error("vec2<i32>(-9",
                   "each component of the offset argument must be at least -8 and "
                   "at most 7. offset component 0 is -9")},
            Gather("0, t, s, vec2<f32>(), vec2<i32>(-8, 7)"),
        },
        InvalidCase{
            "GatherOffsetSecondComponent",
            Gather("1, t, s, vec2<f32>(), vec2(2, 8)"),
            {Error("vec2(2",
                   "each component of the offset argument must be at least -8 and at "
                   "most 7. offset component 1 is 8")},
            Gather("1, t, s, vec2<f32>(), vec2(2, 7)"),
        },
        InvalidCase{
            "GatherComponentOutOfRange",
            Gather("4, t, s, vec2<f32>()"),
            {Error("4, t",
                   "the component argument must be at least 0 and at most 3. component "
                   "is 4")},
            Gather("3, t, s, vec2<f32>()"),
        },
        InvalidCase{
            "GatherOffsetOfLet",
            kTexture + std::string("fn f() -> vec4<f32> { let o = vec2<i32>(1, 1);\n"
                                   "  return textureGather(0, t, s, vec2<f32>(), o); }"),
            {Error("o); }", "the offset argument must be a const-expression")},
            kTexture + std::string("fn f() -> vec4<f32> { const o = vec2<i32>(1, 1);\n"
                                   "  return textureGather(0, t, s, vec2<f32>(), o); }"),
        },
        InvalidCase{
            "GatherOffsetBeforeComponent",
            Gather("5, t, s, vec2<f32>(), vec2<i32>(8, 0)"),
            {Error("vec2<i32>(8",
                   "each component of the offset argument must be at least -8 and "
                   "at most 7. offset component 0 is 8")},
            Gather("2, t, s, vec2<f32>(), vec2<i32>(7, 0)"),
        }),
    CaseName{});

// An f16 type can enter a shader by its name, by the suffix `h` of a literal or by a conversion,
// and each way has to lead to the same error. The sources contain no other fault: each counterpart
// is the same text with `enable f16;` in front. A new way of producing an f16 value deserves a
// case here, because `CheckF16Enabled` knows nothing of types and relies on being called.
INSTANTIATE_TEST_SUITE_P(HalfPrecision,
                         ValidatorCallCase,
                         testing::Values(
                             InvalidCase{
                                 "TypeName",
                                 "var<private> x : f16;",
                                 {Error("f16", "f16 type used without 'f16' extension enabled")},
                                 "enable f16;\nvar<private> x : f16;",
                             },
                             InvalidCase{
                                 "Literal",
                                 "fn f() { let x = 1.5h; }",
                                 {Error("1.5h", "f16 type used without 'f16' extension enabled")},
                                 "enable f16;\nfn f() { let x = 1.5h; }",
                             },
                             InvalidCase{
                                 "Conversion",
                                 "fn f() { let x = f16(1); }",
                                 {Error("f16", "f16 type used without 'f16' extension enabled")},
                                 "enable f16;\nfn f() { let x = f16(1); }",
                             }),
                         CaseName{});

// There is one case for each failure in `Bitcast`. `vec2<f32>` takes 8 bytes and `u32` takes 4, so
// the sizes differ; the counterpart casts to `vec2<u32>`, again 8 bytes. The structure holds a
// single `u32` and so has the size of the operand, which means that its kind and not its size must
// cause the error. The counterpart there casts 4 bytes to `vec2<f16>`, also 4 bytes, and needs
// `enable f16;` for that type. `S>(` finds the target type and not the declaration `struct S`.
INSTANTIATE_TEST_SUITE_P(Bitcasts,
                         ValidatorCallCase,
                         testing::Values(
                             InvalidCase{
                                 "OfOtherSize",
                                 "fn f() { let x = bitcast<u32>(vec2<f32>()); }",
                                 {Error("bitcast", "cannot bitcast from 'vec2<f32>' to 'u32'")},
                                 "fn f() { let x = bitcast<vec2<u32>>(vec2<f32>()); }",
                             },
                             InvalidCase{
                                 "OfBool",
                                 "fn f() { let x = bitcast<u32>(true); }",
                                 {Error("true", "'bool' cannot be bitcast")},
                                 "fn f() { let x = bitcast<u32>(1.0f); }",
                             },
                             InvalidCase{
                                 "ToStructure",
                                 "struct S { a : u32 }\nfn f() { let x = bitcast<S>(1u); }",
                                 {Error("S>(", "cannot bitcast to 'S'")},
                                 "enable f16;\nfn f() { let x = bitcast<vec2<f16>>(1u); }",
                             }),
                         CaseName{});

// The stages run from const through override to runtime, and an expression takes the latest stage
// among its operands: `v + 1` is a runtime-expression because `v` is a `let`. Each case puts a
// later stage where a const-expression is required. The counterparts either raise the declaration
// to the later stage, as `override c = o * 2` does, or make the operand a `const`. The first case
// alone expects a note, which suggests `let`; the module-scope one expects none.
INSTANTIATE_TEST_SUITE_P(
    EvaluationStages,
    ValidatorCallCase,
    testing::Values(
        InvalidCase{
            "ConstFromLet",
            "fn f() { let v = 1; const c = v + 1; }",
            {Error("v + 1",
                   "const initializer requires a const-expression, but expression is a "
                   "runtime-expression"),
             Note("const c", "consider changing 'const' to 'let'")},
            "fn f() { let v = 1; let c = v + 1; }",
        },
        InvalidCase{
            "ModuleConstFromOverride",
            "override o = 1;\nconst c = o * 2;",
            {Error("o * 2",
                   "const initializer requires a const-expression, but expression is an "
                   "override-expression")},
            "override o = 1;\noverride c = o * 2;",
        },
        InvalidCase{
            "ConstAssertion",
            "fn f() { let v = 1; const_assert v == 1; }",
            {Error("v == 1",
                   "const assertion requires a const-expression, but expression is a "
                   "runtime-expression")},
            "fn f() { const v = 1; const_assert v == 1; }",
        },
        InvalidCase{
            "LocationOfOverride",
            "override o = 0;\n@fragment fn main(@location(o) v : f32) {}",
            {Error("o) v",
                   "@location value requires a const-expression, but expression is an "
                   "override-expression")},
            "const o = 0;\n@fragment fn main(@location(o) v : f32) {}",
        }),
    CaseName{});

}  // namespace
}  // namespace kest::wgsl::resolver
