// Tests of the dependency graph on parsed WGSL: order, resolutions, shadowing, errors, depth.

#include "kest/lang/wgsl/resolver/dependency_graph.h"

#include <algorithm>
#include <cstddef>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "kest/lang/wgsl/ast/binary_expression.h"
#include "kest/lang/wgsl/ast/const_assert.h"
#include "kest/lang/wgsl/ast/diagnostic_directive.h"
#include "kest/lang/wgsl/ast/enable.h"
#include "kest/lang/wgsl/ast/function.h"
#include "kest/lang/wgsl/ast/identifier.h"
#include "kest/lang/wgsl/ast/identifier_expression.h"
#include "kest/lang/wgsl/ast/let.h"
#include "kest/lang/wgsl/ast/module.h"
#include "kest/lang/wgsl/ast/statement.h"
#include "kest/lang/wgsl/ast/type_decl.h"
#include "kest/lang/wgsl/ast/variable.h"
#include "kest/lang/wgsl/ast/variable_decl_statement.h"
#include "kest/lang/wgsl/program/program.h"
#include "kest/lang/wgsl/program/program_builder.h"
#include "kest/lang/wgsl/reader/parser/parser.h"
#include "kest/lang/wgsl/resolver/analysis_test_helper.h"
#include "kest/utils/diagnostic/diagnostic.h"
#include "kest/utils/diagnostic/source.h"
#include "kest/utils/ice/ice_capture_for_testing.h"

namespace kest::wgsl::resolver {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

/// The syntax tree of `file`, parsed but not resolved: the graph is computed before the
/// resolver runs, and on trees with errors the resolver would report.
Program ParseOnly(const Source::File* file) {
    // The parser is local to this call and nothing checks for parse errors here. A caller that
    // needs an error-free tree has to ask the returned program's IsValid() itself.
    reader::Parser parser(file);
    parser.Parse();
    // Moving the builder takes the nodes, symbols and parse diagnostics out of the parser before
    // it is destroyed. The file stays with the caller and is not copied here.
    return Program(std::move(parser.builder()));
}

/// A parsed module and the graph computed from it.
struct Computed {
    // Held on the heap so that the raw pointer given to the parser stays good when a Computed is
    // moved. As the first member it is also destroyed last, after the program and the graph.
    std::unique_ptr<Source::File> file;
    // The graph below refers to nodes of this program by pointer, so the program must stay
    // declared before it: members are destroyed in reverse order.
    Program program;
    diag::List diagnostics;
    DependencyGraph graph;
    bool result = false;
};

// Parses `text`, then fills the graph and the diagnostics. A parse error marks the test as failed
// but does not stop it, because EXPECT_TRUE is not fatal, so the graph is still computed on
// whatever tree came out.
Computed Compute(std::string_view text) {
    Computed out;
    out.file = std::make_unique<Source::File>("test.wgsl", text);
    out.program = ParseOnly(out.file.get());
    EXPECT_TRUE(out.program.IsValid()) << out.program.Diagnostics().Str();
    // The graph's diagnostics go to a list of their own, apart from those of the parser, so the
    // tests can compare the whole list with what the graph alone reported.
    out.result = DependencyGraph::Compute(*out.program.AST(), out.diagnostics, out.graph);
    return out;
}

/// The name a declaration introduces, or its kind for those that name nothing.
std::string DeclarationLabel(const ast::Node* node) {
    // The chain tries one class after another. Types, functions and variables yield their symbol's
    // name; the variable branch serves `const`, `override` and `var` alike, because it asks for
    // the common base class.
    if (auto* type = node->As<ast::TypeDecl>()) {
        return type->name->symbol.Name();
    }
    if (auto* function = node->As<ast::Function>()) {
        return function->name->symbol.Name();
    }
    if (auto* variable = node->As<ast::Variable>()) {
        return variable->name->symbol.Name();
    }
    // Directives and assertions introduce no name, so a fixed word stands for them in the expected
    // orders, as in {"a", "const_assert"}. Two enables in one module would get the same label.
    if (node->Is<ast::Enable>()) {
        return "enable";
    }
    if (node->Is<ast::DiagnosticDirective>()) {
        return "diagnostic";
    }
    if (node->Is<ast::ConstAssert>()) {
        return "const_assert";
    }
    // A node of another class gets a visible placeholder, so it shows up as a mismatch in the
    // compared list instead of being dropped from it.
    return "?";
}

// Turns the sorted declarations into labels that can be compared and printed. When the graph
// ordered nothing the result is empty, which is what the redeclaration cases expect.
std::vector<std::string> Order(const Computed& computed) {
    std::vector<std::string> order;
    for (const ast::Node* node : computed.graph.sorted_globals) {
        order.push_back(DeclarationLabel(node));
    }
    return order;
}

/// The node of the name that starts where `word` appears for the `occurrence`-th time: an
/// identifier node, or an identifier expression that holds a plain name.
const ast::Node* IdentifierAt(const Computed& computed, std::string_view word, size_t occurrence) {
    // Occurrences count from 0 and match whole words, and declarations count too. In `alias f32 =
    // i32; var<private> x : f32;` occurrence 0 of `f32` is the alias's own name and occurrence 1
    // is the use; the `p` in `private` does not count as the word `p`.
    const Source::Location location = FindWord(computed.file->content.data, word, occurrence);
    // Walks every node of the program, since there is no index by position. Both node classes have
    // to be accepted because either can be the key of a resolution: a plain name in an expression
    // may be held by the expression itself.
    for (const ast::Node* node : computed.program.ASTNodes().Objects()) {
        auto* expr = node->As<ast::IdentifierExpression>();
        if (node->Is<ast::Identifier>() || (expr != nullptr && expr->identifier.IsHeld())) {
            // Comparing the start alone is enough after the class test: other nodes that begin at
            // the same place, such as a binary expression starting with this name, have already
            // been excluded.
            if (node->source.range.begin == location) {
                return node;
            }
        }
    }
    // Reached when the word exists but is not an identifier node there, for instance after a wrong
    // occurrence number in a case. The failure is recorded and the caller carries on with null.
    ADD_FAILURE() << "no identifier at occurrence " << occurrence << " of '" << word << "'";
    return nullptr;
}

/// The resolution of an identifier: its description, with the declaration's position for a
/// declaration, or "no entry".
std::string Resolution(const Computed& computed, std::string_view word, size_t occurrence) {
    const ast::Node* identifier = IdentifierAt(computed, word, occurrence);
    auto resolved = computed.graph.identifier_resolutions.Get(identifier);
    // "no entry" differs from "unresolved identifier 'x'": the first means that the table holds
    // nothing for the node, as for a name being declared or a member after a dot; the second is an
    // entry saying that the lookup found no declaration and no predeclared name.
    if (!resolved) {
        return "no entry";
    }
    std::string text = resolved->Describe();
    if (const ast::Node* declaration = resolved->AsDeclaration()) {
        // The position tells apart declarations that share a name and a kind. Without it the two
        // lets in LocalsHideModuleScopeDeclarations would both read "let 'x'"; with it they are
        // "let 'x' @3:7" and "let 'x' @4:9".
        text += " @" + Position(declaration->source);
    }
    return text;
}

// --- Order of the declarations -------------------------------------------------------------------

struct OrderCase {
    // Becomes the last part of the test's name through the generator at the end of the
    // instantiation, so it must be unique within the suite and made of letters, digits or
    // underscores.
    const char* name;
    const char* wgsl;
    // Labels as DeclarationLabel gives them, for the complete module and not just for the
    // declarations of interest.
    std::vector<std::string> order;
};

// GoogleTest finds this by argument-dependent lookup and uses it to show the parameter. Without it
// a failing case would be printed as the raw bytes of the structure. The other case types have the
// same function for the same reason.
void PrintTo(const OrderCase& c, std::ostream* os) {
    *os << c.name;
}

class DependencyGraphOrderTest : public testing::TestWithParam<OrderCase> {};

// The order is compared exactly, in length and in sequence, so a declaration that is missing,
// listed twice or merely in another valid topological place fails the case.
TEST_P(DependencyGraphOrderTest, SortedGlobals) {
    Computed computed = Compute(GetParam().wgsl);
    EXPECT_TRUE(computed.result);
    EXPECT_THAT(DiagnosticLines(computed.diagnostics), IsEmpty());
    EXPECT_THAT(Order(computed), ElementsAreArray(GetParam().order));
}

// Declarations are taken in source order, and each is preceded by those it references, in the
// order of first reference. For `P = R; Q = 1; R = 2` that gives R, P, Q. In `-A[B] + S.m * C` the
// names come left to right, and T lands before S because S is initialized with `T(2)`: A, B, T, S,
// C, f. A module variable's type is visited before its attributes (T, G, B), a member's attributes
// before its type (A, T), and template arguments from last to first (N, S).
INSTANTIATE_TEST_SUITE_P(
    All,
    DependencyGraphOrderTest,
    testing::Values(
        OrderCase{"Empty", "", {}},
        OrderCase{"ConstantsAfterWhatTheyUse",
                  "const A = B + C;\nconst B = 1;\nconst C = 2;\n",
                  {"B", "C", "A"}},
        OrderCase{"CalleesInFirstCallOrder",
                  "fn main() { g(); f(); }\nfn f() {}\nfn g() {}\n",
                  {"g", "f", "main"}},
        OrderCase{"UnrelatedDeclarationsKeepTheirPlace",
                  "const P = R;\nconst Q = 1;\nconst R = 2;\n",
                  {"R", "P", "Q"}},
        OrderCase{"RepeatedCallsCountOnce",
                  "fn main() { f(); g(); f(); }\nfn g() {}\nfn f() {}\n",
                  {"f", "g", "main"}},
        OrderCase{"DirectivesFirstInTheirOwnOrder",
                  "diagnostic(off, derivative_uniformity);\nenable f16;\n"
                  "const a = b;\nconst b = 1;\n",
                  {"diagnostic", "enable", "b", "a"}},
        OrderCase{"OverrideUsingALaterOverride",
                  "override o1 : i32 = o2 * 2;\noverride o2 : i32 = 3;\n",
                  {"o2", "o1"}},
        OrderCase{"ForwardTypesOfParametersAndResults",
                  "fn f(s : S) -> T { return T(); }\nstruct S { x : i32 }\nalias T = u32;\n",
                  {"S", "T", "f"}},
        OrderCase{"WorkgroupSizeAttribute",
                  "@compute @workgroup_size(X, Y) fn main() {}\nconst Y = 2;\nconst X = 4;\n",
                  {"X", "Y", "main"}},
        OrderCase{"BindingAttributesBeforeTheType",
                  "@group(G) @binding(B) var<storage> buffer : T;\n"
                  "alias T = array<u32>;\nconst B = 1;\nconst G = 0;\n",
                  {"T", "G", "B", "buffer"}},
        OrderCase{"TemplateArgumentsLastFirst",
                  "var<private> x : array<S, N>;\nstruct S { m : i32 }\nconst N = 4;\n",
                  {"N", "S", "x"}},
        OrderCase{"MemberAttributesBeforeMemberTypes",
                  "struct S { @align(A) m : T }\nalias T = f32;\nconst A = 16;\n",
                  {"A", "T", "S"}},
        OrderCase{"ConstAssertAfterWhatItChecks",
                  "const_assert a == 1;\nconst a = 1;\n",
                  {"a", "const_assert"}},
        OrderCase{"BitcastTargetType",
                  "fn f() { let x = bitcast<T>(1i); }\nalias T = u32;\n",
                  {"T", "f"}},
        OrderCase{"BitcastOperandAfterTheType",
                  "fn f() { let x = bitcast<T>(a); }\nconst a = 1i;\nalias T = u32;\n",
                  {"T", "a", "f"}},
        OrderCase{"OperandsLeftToRightThroughEveryOperator",
                  "fn f() { let x = -A[B] + S.m * C; }\nconst C = 1;\nconst S = T(2);\n"
                  "struct T { m : i32 }\nconst B = 0;\nconst A = array(3, 4);\n",
                  {"A", "B", "T", "S", "C", "f"}},
        OrderCase{"CallTargetTemplateArgumentsBeforeArguments",
                  "fn f() { let v = vec2<T>(c); }\nconst c = 1.0;\nalias T = f32;\n",
                  {"T", "c", "f"}},
        OrderCase{"LocalHidesAModuleConstantAfterItsDeclaration",
                  "fn f() { let c = 1; _ = c; }\nconst c = 2;\n",
                  {"f", "c"}},
        OrderCase{"LocalInitializerReadsTheModuleConstant",
                  "fn f() { let c = c; }\nconst c = 2;\n",
                  {"c", "f"}},
        OrderCase{"ParameterNamedLikeItsType",
                  "fn f(S : S) { _ = S; }\nstruct S { x : i32 }\n",
                  {"S", "f"}},
        OrderCase{
            "ReferencesInNestedStatements",
            "fn f() {\n"
            "  loop { if a { break; } else if b { _ = a; } continuing { break if c; } }\n"
            "  for (var i = d; i < e; i += g) { while h { h2(); } }\n"
            "  switch k { case l, m { n = 1; } default { o++; } }\n"
            "  { p += 1; return q; }\n"
            "}\n"
            "const a = true;\nconst b = true;\nconst c = true;\nconst d = 0;\n"
            "const e = 1;\nconst g = 1;\nconst h = false;\nfn h2() {}\nconst k = 1;\n"
            "const l = 1;\nconst m = 2;\nvar<private> n : i32;\nvar<private> o : i32;\n"
            "var<private> p : i32;\nconst q = 0;\n",
            {"a", "b", "c", "d", "e", "g", "h", "h2", "k", "l", "m", "n", "o", "p", "q", "f"}},
        OrderCase{"ContinuingSeesTheLoopBodysDeclarations",
                  "fn f() { loop { let x = 1; continuing { break if x > 0; } } }\n"
                  "const x = 2;\n",
                  {"f", "x"}},
        OrderCase{"BlockDeclarationsEndWithTheBlock",
                  "fn f() { { let x = 1; } _ = x; }\nconst x = 2;\n",
                  {"x", "f"}},
        OrderCase{"ForLoopDeclarationsEndWithTheLoop",
                  "fn f() { for (var x = 0; x < 2; x++) { _ = x; } _ = x; }\nconst x = 2;\n",
                  {"x", "f"}},
        OrderCase{"ModuleScopeVariablesThroughFunctions",
                  "@compute @workgroup_size(1) fn main() { v = helper(); }\n"
                  "fn helper() -> i32 { return w; }\nvar<private> v : i32;\n"
                  "var<workgroup> w : i32;\n",
                  {"v", "w", "helper", "main"}}),
    [](const testing::TestParamInfo<OrderCase>& info) { return info.param.name; });

// --- What identifiers resolve to -----------------------------------------------------------------

struct Expected {
    const char* word;
    // Counted from 0 over whole words in the entire text, so adding a use or a declaration of the
    // same word earlier in a case shifts the numbers after it.
    size_t occurrence;
    // Written in the form that Resolution returns: the description, followed by " @line:column" if
    // the name stands for a declaration of the module.
    const char* resolution;
};

struct ResolutionCase {
    const char* name;
    const char* wgsl;
    // The probes need not cover the whole module. Names that are left out are simply not checked,
    // unlike in the order cases.
    std::vector<Expected> expected;
};

void PrintTo(const ResolutionCase& c, std::ostream* os) {
    *os << c.name;
}

class DependencyGraphResolutionTest : public testing::TestWithParam<ResolutionCase> {};

TEST_P(DependencyGraphResolutionTest, IdentifierResolutions) {
    Computed computed = Compute(GetParam().wgsl);
    EXPECT_TRUE(computed.result);
    EXPECT_THAT(DiagnosticLines(computed.diagnostics), IsEmpty());
    for (const Expected& expected : GetParam().expected) {
        // The probes run in one loop with expectations that do not stop it, so a failure needs the
        // word and the occurrence to show which probe it belongs to.
        SCOPED_TRACE(std::string(expected.word) + " #" + std::to_string(expected.occurrence));
        EXPECT_EQ(Resolution(computed, expected.word, expected.occurrence), expected.resolution);
    }
}

// A local becomes visible after its own initializer. In LocalsHideModuleScopeDeclarations,
// occurrence 2 of `x` (in `let x = x + 1`) is still the const at 1:7, occurrence 4 (in `let x = x
// * 2`) is the let at 3:7, occurrence 5 is the inner let at 4:9, and occurrence 6, after the
// block, is 3:7 again. Positions depend on the kind: functions, types and local `var`s are placed
// at their keyword; consts, overrides, lets, parameters and module-scope `var`s at their name.
INSTANTIATE_TEST_SUITE_P(
    All,
    DependencyGraphResolutionTest,
    testing::Values(
        ResolutionCase{"PredeclaredNames",
                       "@fragment fn main(@builtin(position) pos : vec4<f32>,\n"
                       "  @location(0) @interpolate(flat, center) c : u32) {\n"
                       "  let m = min(1, 2);\n"
                       "}\n"
                       "var<storage, read_write> buf : array<f32>;\n"
                       "@group(0) @binding(0) var tex : texture_storage_2d<rgba8unorm, write>;\n",
                       {
                           {"f32", 0, "builtin type 'f32'"},
                           {"vec4", 0, "builtin type 'vec4'"},
                           {"u32", 0, "builtin type 'u32'"},
                           {"min", 0, "builtin function 'min'"},
                           {"position", 0, "builtin value 'position'"},
                           {"storage", 0, "address space 'storage'"},
                           {"read_write", 0, "access 'read_write'"},
                           {"rgba8unorm", 0, "texel format 'rgba8unorm'"},
                           {"write", 0, "access 'write'"},
                           {"flat", 0, "interpolation type 'flat'"},
                           {"center", 0, "interpolation sampling 'center'"},
                           {"texture_storage_2d", 0, "builtin type 'texture_storage_2d'"},
                       }},
        ResolutionCase{"ADeclarationWinsOverABuiltin",
                       "alias f32 = i32;\nvar<private> x : f32;\nfn min() {}\n"
                       "fn f() { min(); let v = vec2<f32>(); }\n",
                       {
                           {"f32", 1, "type 'f32' @1:1"},
                           {"f32", 2, "type 'f32' @1:1"},
                           {"min", 1, "function 'min' @3:1"},
                           {"i32", 0, "builtin type 'i32'"},
                       }},
        ResolutionCase{"UnresolvedNames",
                       "fn f() { let x = foo + bar(baz); }\n",
                       {
                           {"foo", 0, "unresolved identifier 'foo'"},
                           {"bar", 0, "unresolved identifier 'bar'"},
                           {"baz", 0, "unresolved identifier 'baz'"},
                       }},
        ResolutionCase{
            "DeclarationKinds",
            "struct S { m : i32 }\nalias A = S;\nconst c = 1;\noverride o = 2;\n"
            "var<private> v : i32;\n"
            "fn f(p : i32) -> i32 { let l = p; var w = l; return c + o + v + w + g(); }\n"
            "fn g() -> i32 { return 0; }\n",
            {
                {"S", 1, "type 'S' @1:1"},
                {"p", 1, "parameter 'p' @6:6"},
                {"l", 1, "let 'l' @6:28"},
                {"w", 1, "var 'w' @6:35"},
                {"c", 1, "const 'c' @3:7"},
                {"o", 1, "override 'o' @4:10"},
                {"v", 1, "var 'v' @5:14"},
                {"g", 0, "function 'g' @7:1"},
            }},
        ResolutionCase{"NamesDeclarationsIntroduceHaveNoEntry",
                       "struct S { m : i32 }\nfn f(p : S) -> i32 { let l = p.m; return l; }\n",
                       {
                           {"S", 0, "no entry"},
                           {"m", 0, "no entry"},
                           {"f", 0, "no entry"},
                           {"p", 0, "no entry"},
                           {"l", 0, "no entry"},
                           {"m", 1, "no entry"},
                           {"p", 1, "parameter 'p' @2:6"},
                       }},
        ResolutionCase{"LocalsHideModuleScopeDeclarations",
                       "const x = 1;\n"
                       "fn f() {\n"
                       "  let x = x + 1;\n"
                       "  { let x = x * 2; _ = x; }\n"
                       "  _ = x;\n"
                       "}\n",
                       {
                           {"x", 2, "const 'x' @1:7"},
                           {"x", 4, "let 'x' @3:7"},
                           {"x", 5, "let 'x' @4:9"},
                           {"x", 6, "let 'x' @3:7"},
                       }},
        ResolutionCase{"ParameterNamedLikeItsType",
                       "struct S { x : i32 }\nfn f(S : S) -> i32 { return S.x; }\n",
                       {
                           {"S", 2, "type 'S' @1:1"},
                           {"S", 3, "parameter 'S' @2:6"},
                       }},
        ResolutionCase{"LoopBodyDeclarationsInTheContinuingBlock",
                       "fn f() { loop { let i = 1; continuing { break if i > 0; } } }\n",
                       {
                           {"i", 1, "let 'i' @1:21"},
                       }},
        ResolutionCase{"ForLoopInitializerInEveryPart",
                       "fn f() { for (var i = 0; i < 4; i++) { _ = i; } _ = i; }\n",
                       {
                           {"i", 1, "var 'i' @1:15"},
                           {"i", 2, "var 'i' @1:15"},
                           {"i", 3, "var 'i' @1:15"},
                           {"i", 4, "unresolved identifier 'i'"},
                       }},
        ResolutionCase{"SwitchCaseScopes",
                       "fn f(k : i32) { switch k { case 0 { let a = 1; } default { _ = a; } } }\n",
                       {
                           {"k", 1, "parameter 'k' @1:6"},
                           {"a", 1, "unresolved identifier 'a'"},
                       }},
        ResolutionCase{"WhileConditionAndBody",
                       "fn f() { var n = 3; while n > 0 { n--; } }\n",
                       {
                           {"n", 1, "var 'n' @1:10"},
                           {"n", 2, "var 'n' @1:10"},
                       }},
        ResolutionCase{"AttributeArguments",
                       "const L = 1;\n@fragment fn f(@location(L) c : f32) -> @location(L) f32 "
                       "{ return c; }\n",
                       {
                           {"L", 1, "const 'L' @1:7"},
                           {"L", 2, "const 'L' @1:7"},
                           {"c", 1, "parameter 'c' @2:29"},
                       }}),
    [](const testing::TestParamInfo<ResolutionCase>& info) { return info.param.name; });

// Checks the typed accessors, where the cases above compare descriptions. The module is the one
// from PredeclaredNames with a function added, which supplies an unresolved name and a use of
// `buf`.
TEST(DependencyGraphTest, ResolutionAccessorsOfEachKind) {
    Computed computed = Compute(
        "@fragment fn main(@builtin(position) pos : vec4<f32>,\n"
        "  @location(0) @interpolate(flat, center) c : u32) {\n"
        "  let m = min(1, 2);\n"
        "}\n"
        "var<storage, read_write> buf : array<f32>;\n"
        "@group(0) @binding(0) var tex : texture_storage_2d<rgba8unorm, write>;\n"
        "fn g() { _ = nothing; _ = buf; }\n");
    // Looks at the first occurrence of the word and unwraps the entry directly, so it suits words
    // whose first occurrence is a use. `buf` is first seen where it is declared and has no entry
    // there, which is why it is looked up separately below.
    auto resolution = [&](std::string_view word) {
        return computed.graph.identifier_resolutions.Get(IdentifierAt(computed, word, 0)).value();
    };
    EXPECT_EQ(resolution("f32").AsBuiltinType(), core::BuiltinType::kF32);
    EXPECT_EQ(resolution("min").AsBuiltinFn(), wgsl::BuiltinFn::kMin);
    EXPECT_EQ(resolution("position").AsBuiltinValue(), core::BuiltinValue::kPosition);
    EXPECT_EQ(resolution("storage").AsAddressSpace(), core::AddressSpace::kStorage);
    EXPECT_EQ(resolution("read_write").AsAccess(), core::Access::kReadWrite);
    EXPECT_EQ(resolution("rgba8unorm").AsTexelFormat(), core::TexelFormat::kRgba8Unorm);
    EXPECT_EQ(resolution("flat").AsInterpolationType(), core::InterpolationType::kFlat);
    EXPECT_EQ(resolution("center").AsInterpolationSampling(), core::InterpolationSampling::kCenter);
    // The fatal form is needed here because the next statement dereferences the pointer.
    ASSERT_NE(resolution("nothing").AsUnresolved(), nullptr);
    EXPECT_EQ(resolution("nothing").AsUnresolved()->name, "nothing");

    // Every accessor answers its "none" value when another alternative is held.
    const ResolvedIdentifier builtin_type = resolution("f32");
    // The two pointer accessors answer null. Those that return enumerators answer the
    // enumeration's own empty value, which is kNone for builtin functions and kUndefined for the
    // others.
    EXPECT_EQ(builtin_type.AsUnresolved(), nullptr);
    EXPECT_EQ(builtin_type.AsDeclaration(), nullptr);
    EXPECT_EQ(builtin_type.AsBuiltinFn(), wgsl::BuiltinFn::kNone);
    EXPECT_EQ(builtin_type.AsAccess(), core::Access::kUndefined);
    EXPECT_EQ(builtin_type.AsAddressSpace(), core::AddressSpace::kUndefined);
    EXPECT_EQ(builtin_type.AsBuiltinValue(), core::BuiltinValue::kUndefined);
    EXPECT_EQ(builtin_type.AsInterpolationSampling(), core::InterpolationSampling::kUndefined);
    EXPECT_EQ(builtin_type.AsInterpolationType(), core::InterpolationType::kUndefined);
    EXPECT_EQ(builtin_type.AsTexelFormat(), core::TexelFormat::kUndefined);
    // The reverse direction: with a builtin function held, the accessor that succeeded for `f32`
    // has to come back empty.
    EXPECT_EQ(resolution("min").AsBuiltinType(), core::BuiltinType::kUndefined);

    // A declaration is the very node of the module.
    const ast::Node* buf = computed.program.AST()->global_variables[0];
    // The declared name itself has no entry.
    EXPECT_FALSE(
        computed.graph.identifier_resolutions.Get(IdentifierAt(computed, "buf", 0)).has_value());
    // Compares addresses, not names. `buf` is the first module-scope variable in the text, hence
    // global_variables[0], and occurrence 1 is its use in `g`.
    EXPECT_EQ(computed.graph.identifier_resolutions.Get(IdentifierAt(computed, "buf", 1))
                  ->AsDeclaration(),
              buf);
}

// Covers each way of hiding: a parameter over a module constant, a local over a module variable, a
// local over an outer local, and a local in a nested block over a parameter. The last is allowed
// because the block opens a scope of its own; directly in the body the same name would be a
// redeclaration.
TEST(DependencyGraphTest, ShadowedDeclarations) {
    Computed computed = Compute(
        "const a = 1;\n"
        "var<private> b : i32;\n"
        "fn f(a : i32, q : i32) {\n"
        "  let b = a;\n"
        "  { var b = 2; let q = b; }\n"
        "  let fresh = 3;\n"
        "}\n");
    ASSERT_TRUE(computed.result);
    std::vector<std::string> shadows;
    // Listed in source order of the shadowing declaration; the map's order is its own.
    for (const ast::Node* node : computed.program.ASTNodes().Objects()) {
        // Parameters, lets, vars and consts are all variables, so one test of the class finds each
        // possible key in this module.
        auto* variable = node->As<ast::Variable>();
        if (variable == nullptr) {
            continue;
        }
        // A variable that hides nothing has no entry. Here that holds for both module-scope
        // declarations, for the parameters' `q` and for `fresh`.
        if (auto hidden = computed.graph.shadowed_declarations.Get(variable)) {
            shadows.push_back(Position(variable->source) + " hides " + Position((*hidden)->source));
        }
    }
    EXPECT_THAT(shadows, ElementsAre("3:6 hides 1:7",   // parameter a hides const a
                                     "4:7 hides 2:14",  // let b hides var b
                                     "5:5 hides 4:7",   // inner var b hides the outer let b
                                     "5:20 hides 3:15"  // let q hides parameter q
                                     ));
    // The loop looks up variables alone, so the count is what shows that the map has no further
    // keys of another class.
    EXPECT_EQ(computed.graph.shadowed_declarations.Count(), 4u);
}

// --- Redeclarations and cycles -------------------------------------------------------------------

struct ErrorCase {
    const char* name;
    const char* wgsl;
    // One string for each diagnostic, errors and notes alike, in the order reported: severity,
    // position, message. The list must match in full.
    std::vector<std::string> diagnostics;
    /// After a cycle every declaration is still ordered; after a redeclaration none.
    std::vector<std::string> order;
};

void PrintTo(const ErrorCase& c, std::ostream* os) {
    *os << c.name;
}

class DependencyGraphErrorTest : public testing::TestWithParam<ErrorCase> {};

// Shared by redeclarations and cycles, which both make Compute return false but leave different
// orders behind. The order is therefore checked in each case, even where it is expected to be
// empty.
TEST_P(DependencyGraphErrorTest, Diagnostics) {
    Computed computed = Compute(GetParam().wgsl);
    EXPECT_FALSE(computed.result);
    EXPECT_THAT(DiagnosticLines(computed.diagnostics), ElementsAreArray(GetParam().diagnostics));
    EXPECT_THAT(Order(computed), ElementsAreArray(GetParam().order));
}

// A name declared again is reported against the latest declaration before it, so the third `a`
// points at the second. Redeclarations end the work before any ordering, so the self-call in
// RedeclarationHidesACycle is not reported. A cycle is reported from the member where the walk
// entered it: with a -> b -> c -> b the message reads 'b' -> 'c' -> 'b' and leaves `a` out, yet
// the order still lists all three as c, b, a. Independent cycles in one module each get their own
// error, and each note marks the first reference that forms the link.
INSTANTIATE_TEST_SUITE_P(
    All,
    DependencyGraphErrorTest,
    testing::Values(
        ErrorCase{"VariableAndFunctionOfOneName",
                  "var<private> a : i32;\nfn a() {}\n",
                  {"error 2:1 redeclaration of 'a'", "note 1:14 'a' previously declared here"},
                  {}},
        ErrorCase{"ThirdDeclarationAgainstTheSecond",
                  "const a = 1;\nstruct a { m : i32 }\nalias a = i32;\n",
                  {"error 2:1 redeclaration of 'a'", "note 1:7 'a' previously declared here",
                   "error 3:1 redeclaration of 'a'", "note 2:1 'a' previously declared here"},
                  {}},
        ErrorCase{"TwoParametersOfOneName",
                  "fn f(p : i32, p : u32) {}\n",
                  {"error 1:15 redeclaration of 'p'", "note 1:6 'p' previously declared here"},
                  {}},
        ErrorCase{"ParameterAndLocalOfOneName",
                  "fn f(p : i32) { let p = 1; }\n",
                  {"error 1:21 redeclaration of 'p'", "note 1:6 'p' previously declared here"},
                  {}},
        ErrorCase{"TwoLocalsOfOneBlock",
                  "fn f() { let x = 1; { var y = 1; let y = 2; } var x = 3; }\n",
                  {"error 1:38 redeclaration of 'y'", "note 1:23 'y' previously declared here",
                   "error 1:47 redeclaration of 'x'", "note 1:14 'x' previously declared here"},
                  {}},
        ErrorCase{"RedeclarationHidesACycle",
                  "fn a() { a(); }\nconst a = 1;\n",
                  {"error 2:7 redeclaration of 'a'", "note 1:1 'a' previously declared here"},
                  {}},
        ErrorCase{"FunctionsCallingEachOther",
                  "fn a() { b(); }\nfn b() { a(); }\n",
                  {"error 1:1 cyclic dependency found: 'a' -> 'b' -> 'a'",
                   "note 1:10 function 'a' references function 'b' here",
                   "note 2:10 function 'b' references function 'a' here"},
                  {"b", "a"}},
        ErrorCase{"FunctionCallingItself",
                  "fn f() { f(); }\n",
                  {"error 1:1 cyclic dependency found: 'f' -> 'f'",
                   "note 1:10 function 'f' references function 'f' here"},
                  {"f"}},
        ErrorCase{"CycleBelowTheRoot",
                  "fn a() { b(); }\nfn b() { c(); }\nfn c() { b(); }\n",
                  {"error 2:1 cyclic dependency found: 'b' -> 'c' -> 'b'",
                   "note 2:10 function 'b' references function 'c' here",
                   "note 3:10 function 'c' references function 'b' here"},
                  {"c", "b", "a"}},
        ErrorCase{"StructureContainingItself",
                  "struct S { m : S }\n",
                  {"error 1:1 cyclic dependency found: 'S' -> 'S'",
                   "note 1:16 struct 'S' references struct 'S' here"},
                  {"S"}},
        ErrorCase{"AliasesNamingEachOther",
                  "alias A = B;\nalias B = A;\n",
                  {"error 1:1 cyclic dependency found: 'A' -> 'B' -> 'A'",
                   "note 1:11 alias 'A' references alias 'B' here",
                   "note 2:11 alias 'B' references alias 'A' here"},
                  {"B", "A"}},
        ErrorCase{"StructureThroughAnAlias",
                  "struct S { m : array<T, 2> }\nalias T = S;\n",
                  {"error 1:1 cyclic dependency found: 'S' -> 'T' -> 'S'",
                   "note 1:22 struct 'S' references alias 'T' here",
                   "note 2:11 alias 'T' references struct 'S' here"},
                  {"T", "S"}},
        ErrorCase{"ConstantsAndOverrides",
                  "const a = b;\nconst b = a;\noverride o = p;\noverride p = o;\n",
                  {"error 1:7 cyclic dependency found: 'a' -> 'b' -> 'a'",
                   "note 1:11 const 'a' references const 'b' here",
                   "note 2:11 const 'b' references const 'a' here",
                   "error 3:10 cyclic dependency found: 'o' -> 'p' -> 'o'",
                   "note 3:14 override 'o' references override 'p' here",
                   "note 4:14 override 'p' references override 'o' here"},
                  {"b", "a", "p", "o"}},
        ErrorCase{"VariableAndFunction",
                  "var<private> v = f();\nfn f() -> i32 { return v; }\n",
                  {"error 1:14 cyclic dependency found: 'v' -> 'f' -> 'v'",
                   "note 1:18 var 'v' references function 'f' here",
                   "note 2:24 function 'f' references var 'v' here"},
                  {"f", "v"}},
        ErrorCase{"NoteAtTheFirstReference",
                  "fn a() { b(); b(); }\nfn b() { _ = 1; a(); a(); }\n",
                  {"error 1:1 cyclic dependency found: 'a' -> 'b' -> 'a'",
                   "note 1:10 function 'a' references function 'b' here",
                   "note 2:17 function 'b' references function 'a' here"},
                  {"b", "a"}}),
    [](const testing::TestParamInfo<ErrorCase>& info) { return info.param.name; });

// The module itself is valid and would sort as b, a. The error already in the list is all that
// makes Compute return false, and it does so without adding a diagnostic.
TEST(DependencyGraphTest, ErrorsAlreadyReportedStopTheOrdering) {
    Source::File file("test.wgsl", "const a = b;\nconst b = 1;\n");
    Program program = ParseOnly(&file);
    diag::List diagnostics;
    // Has to be in the list before Compute runs. The position is left empty because nothing here
    // looks at it.
    diagnostics.AddError(diag::System::Resolver, "earlier error", Source{});
    DependencyGraph graph;
    EXPECT_FALSE(DependencyGraph::Compute(*program.AST(), diagnostics, graph));
    EXPECT_EQ(diagnostics.Count(), 1u);
    EXPECT_TRUE(graph.sorted_globals.IsEmpty());
    // The scan itself still ran.
    EXPECT_EQ(graph.identifier_resolutions.Count(), 1u);
}

// The graph records unknown names as unresolved entries and still succeeds. Many cases in these
// tests rely on this, since they use names that their modules do not declare.
TEST(DependencyGraphTest, UnknownNamesAreNoError) {
    Computed computed = Compute("fn f() { undefined_function(undefined_value); }\n");
    EXPECT_TRUE(computed.result);
    EXPECT_EQ(computed.diagnostics.Count(), 0u);
    EXPECT_THAT(Order(computed), ElementsAre("f"));
}

/// A statement class that the scanner does not know.
class UnknownStatement final : public Castable<UnknownStatement, ast::Statement> {
  public:
    // The name given here is the text that the internal error message prints, so the expected
    // messages in the test below must change along with it.
    KEST_CLASS_RECORD(kest::wgsl::resolver::UnknownStatement);
    // ProgramBuilder::create supplies the first two arguments itself, so the test passes just the
    // source. The parameter order has to stay as it is for that to work.
    UnknownStatement(GenerationID pid, ast::NodeID nid, const Source& src) : Base(pid, nid, src) {}
    // The test below does not clone its tree, so there is nothing to copy and null will do.
    const UnknownStatement* Clone(ast::CloneContext&) const { return nullptr; }
};

/// An expression class that the expression walk does not know.
class UnknownExpression final : public Castable<UnknownExpression, ast::Expression> {
  public:
    KEST_CLASS_RECORD(kest::wgsl::resolver::UnknownExpression);
    UnknownExpression(GenerationID pid, ast::NodeID nid, const Source& src) : Base(pid, nid, src) {}
    // As with the statement class, the tree built below is not cloned.
    const UnknownExpression* Clone(ast::CloneContext&) const { return nullptr; }
};

// Builds the tree by hand because the reader has no text that would produce these two classes. The
// unknown nodes sit between two uses of `later`, so that a scan that gave up at the first or the
// second of them would be noticed.
TEST(DependencyGraphTest, UnknownNodeClassesAreInternalErrorsAndTheScanGoesOn) {
    ProgramBuilder b;
    Source at_unknown;
    // The unknown expression and the sum around it get different positions, so the expected "8:5"
    // shows that the error is placed at the expression whose traversal was started and not at the
    // operand that could not be handled.
    at_unknown.range.begin = {7, 3};
    Source at_binary;
    at_binary.range.begin = {8, 5};
    // let x = later + <unknown>; <unknown statement>; let y = later;
    const ast::Expression* unknown = b.create<UnknownExpression>(at_unknown);
    // The known operand stands on the left, and its name must still be resolved although the walk
    // of the same expression fails on the right.
    const ast::Expression* sum =
        b.Binary(at_binary, core::BinaryOp::kAdd, b.Expr(b.Ident(Source{}, "later")), unknown);
    const ast::Statement* let_x = b.Decl(b.Let(Source{}, b.Symbols().Register("x"), sum));
    const ast::Statement* odd = b.create<UnknownStatement>(Source{});
    const ast::Statement* let_y =
        b.Decl(b.Let(Source{}, b.Symbols().Register("y"), b.Expr(b.Ident(Source{}, "later"))));
    b.Func(Source{}, "f", {}, ast::Type{}, Vector<const ast::Statement*, 3>{let_x, odd, let_y});
    // Declared after `f`, so both uses of the name are forward references. The body is empty
    // because a declaration to resolve to is all that is needed.
    b.Func(Source{}, "later", {}, ast::Type{}, Vector<const ast::Statement*, 1>{});

    // Must exist before Compute is called: it collects the internal errors raised during its
    // lifetime, so that the test can compare their text.
    ICECaptureForTesting ice;
    diag::List diagnostics;
    DependencyGraph graph;
    // Works on the builder's module directly, without making a Program first. The result is false
    // because of the one error diagnostic expected below.
    EXPECT_FALSE(DependencyGraph::Compute(*b.AST(), diagnostics, graph));
    // The messages come in scan order, with the expression inside the first statement ahead of the
    // second statement. The unknown statement leaves just this message, while the unknown
    // expression also leads to a diagnostic.
    EXPECT_THAT(ice.Messages(),
                ElementsAre("unhandled expression type: kest::wgsl::resolver::UnknownExpression",
                            "unhandled node type: kest::wgsl::resolver::UnknownStatement"));
    // The error sits at the expression whose walk failed.
    EXPECT_THAT(DiagnosticLines(diagnostics), ElementsAre("error 8:5 TraverseExpressions failed"));
    // Both uses of `later` were resolved, before and after the unknown nodes.
    size_t resolved_to_later = 0;
    // Counts through the table's entries, because the nodes were made without source positions
    // that could be searched for. The description alone is sufficient, as the module has one
    // declaration named `later`.
    for (auto entry : graph.identifier_resolutions) {
        if (entry.value.Describe() == "function 'later'") {
            resolved_to_later++;
        }
    }
    EXPECT_EQ(resolved_to_later, 2u);
}

// --- Describe ------------------------------------------------------------------------------------

TEST(DependencyGraphTest, DescribeOfPredeclaredAndUnresolvedNames) {
    // The identifiers are built straight from their alternatives, so no module is parsed and
    // Describe is tested on its own.
    struct Case {
        ResolvedIdentifier resolved;
        const char* text;
    };
    // One row for each alternative that is not a declaration. Descriptions of declarations need
    // real nodes and are covered by the resolution cases.
    const Case cases[] = {
        {ResolvedIdentifier(wgsl::BuiltinFn::kMin), "builtin function 'min'"},
        {ResolvedIdentifier(core::BuiltinType::kVec3), "builtin type 'vec3'"},
        {ResolvedIdentifier(core::BuiltinValue::kFragDepth), "builtin value 'frag_depth'"},
        {ResolvedIdentifier(core::Access::kRead), "access 'read'"},
        {ResolvedIdentifier(core::AddressSpace::kWorkgroup), "address space 'workgroup'"},
        {ResolvedIdentifier(core::InterpolationType::kPerspective),
         "interpolation type 'perspective'"},
        {ResolvedIdentifier(core::InterpolationSampling::kSample),
         "interpolation sampling 'sample'"},
        {ResolvedIdentifier(core::TexelFormat::kR32Float), "texel format 'r32float'"},
        {ResolvedIdentifier(UnresolvedName{"foo"}), "unresolved identifier 'foo'"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.resolved.Describe(), c.text);
    }
}

// Describe must return a printable text even for a value it cannot name, and raise one internal
// error each time. The three calls below give the three messages expected at the end, in the same
// order.
TEST(DependencyGraphTest, DescribeOfSomethingElseIsAnInternalError) {
    Computed computed = Compute("fn f() {}\n");
    // Created after the module has been computed, so the messages checked at the end come from the
    // Describe calls alone.
    ICECaptureForTesting ice;
    // A node that is no declaration.
    EXPECT_EQ(ResolvedIdentifier(computed.program.AST()).Describe(), "<unknown>");
    // An alternative holding its "none" value.
    EXPECT_EQ(ResolvedIdentifier(wgsl::BuiltinFn::kNone).Describe(), "<unknown>");
    EXPECT_EQ(ResolvedIdentifier(core::Access::kUndefined).Describe(), "<unknown>");
    EXPECT_THAT(ice.Messages(),
                ElementsAre("KEST_UNREACHABLE unhandled ast::Node: kest::ast::Module",
                            "KEST_UNREACHABLE unhandled ResolvedIdentifier",
                            "KEST_UNREACHABLE unhandled ResolvedIdentifier"));
}

// --- Deep and long inputs ------------------------------------------------------------------------

// Chains that the reader builds in loops, and so of any length.
constexpr size_t kChainLength = 100000;

/// Parses on the calling thread (the reader has its own depth tests), then computes the graph
/// on a small stack.
struct DeepOutcome {
    // Tells a text that the reader rejected from a graph that failed. While it is false the other
    // members keep their defaults and mean nothing, so the tests assert it first.
    bool parsed = false;
    bool result = false;
    size_t diagnostics = 0;
    size_t ices = 0;
    // The number of identifiers with an entry. The tests use it as evidence that the walk reached
    // the bottom of the input and did not stop early without an error.
    size_t resolutions = 0;
    // At most three labels, enough to see where a long chain begins without copying all of it.
    std::vector<std::string> first_in_order;
};

// The graph, the diagnostics and the captured internal errors live inside the lambda, so plain
// counts and labels are copied out. That also puts their destruction on the small stack, which a
// graph of this size has to survive as well.
DeepOutcome ComputeOnSmallStack(const std::string& text) {
    DeepOutcome outcome;
    // Outlives both the program and the call on the small stack, since all of them are bound to
    // this function's scope.
    Source::File file("deep.wgsl", text);
    Program program = ParseOnly(&file);
    outcome.parsed = program.IsValid();
    if (!outcome.parsed) {
        return outcome;
    }
    // The lambda writes to `outcome` and reads `program` by reference, so the call has to be
    // finished before the return below.
    RunOnSmallStack([&] {
        ICECaptureForTesting ice;
        diag::List diagnostics;
        DependencyGraph graph;
        outcome.result = DependencyGraph::Compute(*program.AST(), diagnostics, graph);
        outcome.diagnostics = diagnostics.Count();
        outcome.ices = ice.Reports().size();
        outcome.resolutions = graph.identifier_resolutions.Count();
        // Bounded by the length as well as by 3, because most inputs consist of a single function
        // or variable.
        for (size_t i = 0; i < graph.sorted_globals.Length() && i < 3; i++) {
            outcome.first_in_order.push_back(DeclarationLabel(graph.sorted_globals[i]));
        }
    });
    return outcome;
}

std::string InFunction(const std::string& body) {
    return "fn f() {\n" + body + "\n}\n";
}

class DependencyGraphDeepTest : public testing::TestWithParam<DeepCase> {};

TEST_P(DependencyGraphDeepTest, DeepestAcceptedNestingOnASmallStack) {
    // The deepest nesting that the reader accepts.
    const size_t depth = DeepestAccepted([&](size_t n) {
        // The file and its program last for one probe. The search for the depth may call this many
        // times, with texts of growing size.
        Source::File file("probe.wgsl", GetParam().make(n));
        return ParseOnly(&file).IsValid();
    });
    // A generator whose text the reader rejects for some other reason would give a very small
    // depth and a test that proves nothing. The floor of 32 catches that.
    ASSERT_GE(depth, 32u);
    DeepOutcome outcome = ComputeOnSmallStack(GetParam().make(depth));
    ASSERT_TRUE(outcome.parsed);
    EXPECT_TRUE(outcome.result);
    EXPECT_EQ(outcome.diagnostics, 0u);
    EXPECT_EQ(outcome.ices, 0u);
    // Each generator puts at least one reference on every level, so fewer entries than levels
    // would mean that part of the nesting was not visited. Names such as `a`, `b` and `T` are not
    // declared in these modules but count all the same, as unresolved entries.
    EXPECT_GE(outcome.resolutions, depth);
}

// Each row nests one construct n times, with the opening parts repeated first and the closing
// parts after them. A row needs a name to resolve on every level, or the test's lower bound on
// resolutions no longer holds.
INSTANTIATE_TEST_SUITE_P(
    All,
    DependencyGraphDeepTest,
    testing::Values(
        DeepCase{"Blocks",
                 [](size_t n) { return InFunction(Repeat("{ _ = a;", n) + Repeat("}", n)); }},
        DeepCase{
            "Loops",
            [](size_t n) { return InFunction(Repeat("loop { let a = a;", n) + Repeat("}", n)); }},
        DeepCase{"Fors",
                 [](size_t n) {
                     // Every level declares its own `i`, used by the condition and the update of
                     // the same loop, and reads `a` twice. The scopes of the loops nest along with
                     // their bodies.
                     return InFunction(Repeat("for (var i = a; i < a; i++) {", n) + Repeat("}", n));
                 }},
        DeepCase{"Switches",
                 [](size_t n) {
                     // The closing part ends the case, adds the default clause and then ends the
                     // switch, so the next level sits inside the case body. One level is `switch a
                     // { case b { _ = a;} default {} }`.
                     return InFunction(Repeat("switch a { case b { _ = a;", n) +
                                       Repeat("} default {} }", n));
                 }},
        DeepCase{"Parentheses",
                 [](size_t n) {
                     // With n = 2 this is `let x = (a + (a + a));`. The nesting grows on the right
                     // operand, in contrast to the binary chain further down, which grows on the
                     // left.
                     return InFunction("let x = " + Repeat("(a + ", n) + "a" + Repeat(")", n) +
                                       ";");
                 }},
        DeepCase{
            "Calls",
            [](size_t n) { return InFunction("g(" + Repeat("g(a, ", n) + Repeat(")", n) + ");"); }},
        DeepCase{"TemplateLists",
                 [](size_t n) {
                     // With n = 2 the type is `array<array<S, N>, N>`. This one is a module-scope
                     // variable, so the depth lies in a declaration's type and no function is
                     // involved.
                     return "var<private> x : " + Repeat("array<", n) + "S" + Repeat(", N>", n) +
                            ";";
                 }},
        DeepCase{"CallTargetsInTemplateArguments",
                 // Each call target's template argument is a call with a templated target.
                 [](size_t n) {
                     return InFunction("let x = " + Repeat("g<", n) + "a" + Repeat(">()", n) + ";");
                 }},
        DeepCase{"Bitcasts",
                 [](size_t n) {
                     // With n = 2 this is `bitcast<array<T, bitcast<array<T, 1>>(a)>>(a)`: each
                     // inner bitcast is the element count in the outer one's target type, so types
                     // and expressions alternate on the way down.
                     return InFunction("let x = " + Repeat("bitcast<array<T, ", n) + "1" +
                                       Repeat(">>(a)", n) + ";");
                 }}),
    [](const testing::TestParamInfo<DeepCase>& info) { return info.param.name; });

// These inputs are long without brackets around each step, yet some of them make trees as deep as
// the chain is long. A walk that used the call stack for each link would run out of it here.
TEST(DependencyGraphDeepTest, LongChainsOnASmallStack) {
    struct Case {
        const char* name;
        std::string text;
        // A lower bound on the entries, from the names in each repeated piece. ` + a * b` adds two
        // per link and so does ` else if a { _ = a; }`. `.b[c]` adds one, since the member name
        // `b` gets no entry. The indirection chain has the single name `p`, however long it is.
        size_t min_resolutions;
    };
    const Case cases[] = {
        {"ElseIfChain", InFunction("if a {}" + Repeat(" else if a { _ = a; }", kChainLength)),
         2 * kChainLength},
        {"BinaryChain", InFunction("let x = a" + Repeat(" + a * b", kChainLength) + ";"),
         2 * kChainLength},
        {"AccessorChain", InFunction("let x = a" + Repeat(".b[c]", kChainLength) + ";"),
         kChainLength},
        {"IndirectionChain", InFunction(Repeat("*", kChainLength) + "p = 1;"), 1},
        {"Statements", InFunction(Repeat("a = b;\n", kChainLength)), 2 * kChainLength},
    };
    for (const Case& c : cases) {
        // All chains share one test, so the name is needed to see which of them failed.
        SCOPED_TRACE(c.name);
        DeepOutcome outcome = ComputeOnSmallStack(c.text);
        ASSERT_TRUE(outcome.parsed);
        EXPECT_TRUE(outcome.result);
        EXPECT_EQ(outcome.diagnostics, 0u);
        EXPECT_EQ(outcome.ices, 0u);
        EXPECT_GE(outcome.resolutions, c.min_resolutions);
    }
}

// The depth is in the references between declarations here and not in any one syntax tree: each
// constant is tiny, but sorting has to follow all 100000 of them from the first root.
TEST(DependencyGraphDeepTest, LongReferenceChainsOnASmallStack) {
    // c0 references c1, which references c2 ...: one walk goes all the way down.
    std::string forward;
    // Stops one short, as the last constant has no successor. It writes c0 = c1 up to c99998 =
    // c99999, and the line after the loop adds c99999 = 0 to end the chain.
    for (size_t i = 0; i + 1 < kChainLength; i++) {
        forward += "const c" + std::to_string(i) + " = c" + std::to_string(i + 1) + ";\n";
    }
    forward += "const c" + std::to_string(kChainLength - 1) + " = 0;\n";
    DeepOutcome outcome = ComputeOnSmallStack(forward);
    ASSERT_TRUE(outcome.parsed);
    EXPECT_TRUE(outcome.result);
    EXPECT_EQ(outcome.ices, 0u);
    // The walk starts at c0 and can place a constant after the one it references, so the end of
    // the chain comes out first: c99999, c99998, c99997.
    EXPECT_THAT(outcome.first_in_order, ElementsAre("c" + std::to_string(kChainLength - 1),
                                                    "c" + std::to_string(kChainLength - 2),
                                                    "c" + std::to_string(kChainLength - 3)));

    // The same chain closed into one long cycle.
    std::string cycle;
    // The remainder closes the chain: for the last index, (99999 + 1) % 100000 is 0, which gives
    // c99999 = c0.
    for (size_t i = 0; i < kChainLength; i++) {
        cycle +=
            "const c" + std::to_string(i) + " = c" + std::to_string((i + 1) % kChainLength) + ";\n";
    }
    // Assigns a whole new outcome, so no labels or counts of the forward chain are left in it.
    outcome = ComputeOnSmallStack(cycle);
    ASSERT_TRUE(outcome.parsed);
    // The cycle has to be reported, not just survived. Its message names every link, so building
    // the text and the notes is part of what runs on the small stack.
    EXPECT_FALSE(outcome.result);
    // One error and one note per link.
    EXPECT_EQ(outcome.diagnostics, 1 + kChainLength);
    EXPECT_EQ(outcome.ices, 0u);
}

// --- IdentifierResolutions -----------------------------------------------------------------------

/// What a table holds, as its iteration shows it: each identifier and what it names, in order.
std::vector<std::pair<const ast::Node*, std::string>> Listed(const IdentifierResolutions& table) {
    std::vector<std::pair<const ast::Node*, std::string>> listed;
    for (auto entry : table) {
        // Keeps the description in place of the value, which makes entries comparable and readable
        // in a failure. The key is the node's address, so equal names of different nodes stay
        // distinct.
        listed.emplace_back(entry.key, entry.value.Describe());
    }
    return listed;
}

TEST(IdentifierResolutionsTest, SealedTablesAnswerAsTheTableById) {
    // Identifiers with ids spread over many groups of 64 (runs of one, none or many in a group),
    // added out of id order, some twice, and identifiers of a second builder whose ids clash.
    // A table sealed by ShrinkToFit, or sealed and then added to, answers every lookup and lists
    // its entries as a table that was never sealed.
    ProgramBuilder b;
    // Numbers its nodes independently of `b`, which is how two different identifiers come to have
    // the same id.
    ProgramBuilder other;
    std::vector<const ast::Identifier*> identifiers;
    for (size_t i = 0; i < 700; i++) {
        // Yields gaps of 130, 1, 2, 0, 1, 2, 0 and then 130 again. Any 127 ids in a row contain a
        // complete aligned group of 64, so each gap of 130 leaves at least one group without
        // entries, while the short gaps put several entries into one group.
        const size_t gap = i % 7 == 0 ? 130 : i % 3;
        for (size_t g = 0; g < gap; g++) {
            b.Ident(Source{}, "filler");
        }
        identifiers.push_back(b.Ident(Source{}, "x"));
    }
    std::vector<const ast::Identifier*> clashing;
    for (size_t i = 0; i < 40; i++) {
        clashing.push_back(other.Ident(Source{}, "y"));
    }
    // Chosen by position modulo 4, so neighbouring entries differ and a lookup that is off by one
    // returns a visibly wrong value.
    const wgsl::BuiltinFn kFns[] = {wgsl::BuiltinFn::kMin, wgsl::BuiltinFn::kMax,
                                    wgsl::BuiltinFn::kDot, wgsl::BuiltinFn::kAbs};
    // Fills the positions from `first` up to but not including `last`. Every position gets an
    // entry, and the tables that are compared receive the same calls in the same order.
    auto fill = [&](IdentifierResolutions& table, size_t first, size_t last) {
        // Odd positions first, then even ones backwards, then a few again with another value.
        for (size_t i = first + 1; i < last; i += 2) {
            table.Add(identifiers[i], ResolvedIdentifier(kFns[i % 4]));
        }
        // The comparison comes before the decrement, so the body sees last - 1 down to first. With
        // first = 0 the loop ends correctly even though the index is unsigned.
        for (size_t i = last; i-- > first;) {
            if (i % 2 == 0) {
                table.Add(identifiers[i], ResolvedIdentifier(kFns[i % 4]));
            }
        }
        for (size_t i = first; i < last; i += 11) {
            // These positions already have an entry, and the earlier value is the one that stays:
            // position 11 was added as kFns[3] and is still expected to be 'abs' at the end of the
            // test. The count must not grow either.
            table.Add(identifiers[i], ResolvedIdentifier(core::Access::kRead));
        }
    };
    auto fill_clashing = [&](IdentifierResolutions& table) {
        // Every second node is added, so the others can serve as lookups that must find nothing.
        for (size_t i = 0; i < clashing.size(); i += 2) {
            table.Add(clashing[i], ResolvedIdentifier(core::AddressSpace::kStorage));
        }
    };

    // The reference for the comparisons: it gets all entries and is not sealed at any point.
    IdentifierResolutions never_sealed;
    fill(never_sealed, 0, 500);
    fill_clashing(never_sealed);
    fill(never_sealed, 500, 700);

    IdentifierResolutions sealed;
    // Makes room for every id of `b`, the highest one included, hence the + 1. `added_to` below
    // does without this call, so the tests also cover a table that grows as it is filled.
    sealed.Reserve(b.LastAllocatedNodeID().value + 1);
    fill(sealed, 0, 500);
    fill_clashing(sealed);
    fill(sealed, 500, 700);
    sealed.ShrinkToFit();

    IdentifierResolutions added_to;
    fill(added_to, 0, 500);
    fill_clashing(added_to);
    // Seals with the first 500 positions and the clashing nodes inside. The fill after it has to
    // open the table again without losing any of these.
    added_to.ShrinkToFit();
    fill(added_to, 500, 700);

    for (const IdentifierResolutions* table : {&sealed, &added_to}) {
        EXPECT_EQ(table->Count(), never_sealed.Count());
        // Compares the sequence as well as the contents, so sealing may not change the order in
        // which entries are visited.
        EXPECT_EQ(Listed(*table), Listed(never_sealed));
        for (const auto* list : {&identifiers, &clashing}) {
            for (size_t i = 0; i < list->size(); i++) {
                SCOPED_TRACE(i);
                const ResolvedIdentifier* expected = never_sealed.Find((*list)[i]);
                const ResolvedIdentifier* found = table->Find((*list)[i]);
                // Both must be null or both non-null. The assertion stops the test on a
                // difference, which is what lets the lines below dereference `expected` along with
                // `found`.
                ASSERT_EQ(found == nullptr, expected == nullptr);
                if (found != nullptr) {
                    EXPECT_EQ(found->Describe(), expected->Describe());
                }
            }
        }
    }
    // Every identifier of the first builder and every other one of the second has an entry.
    EXPECT_EQ(never_sealed.Count(), identifiers.size() + clashing.size() / 2);
    // Position 5 was added in the odd pass with kFns[5 % 4], which is kMax. Fixed expectations
    // such as this one catch a mistake that the reference table would share.
    EXPECT_EQ(sealed.Find(identifiers[5])->Describe(), "builtin function 'max'");
    EXPECT_EQ(sealed.Find(identifiers[11])->Describe(), "builtin function 'abs'");
    // An odd position, which fill_clashing skips. That its id was also handed out by the first
    // builder must not produce a result.
    EXPECT_EQ(sealed.Find(clashing[1]), nullptr);
    EXPECT_EQ(sealed.Find(clashing[2])->Describe(), "address space 'storage'");
}

// Hold registers the id range that a declaration reaches, and Done says that its entries are no
// longer needed. Memory is given back by whole pages, so a page that two declarations share has to
// wait for both.
TEST(IdentifierResolutionsTest, DoneDeclarationsFreeThePagesOnlyTheyHeld) {
    // Identifiers over four pages of 4096 ids, held by three declarations: the first's reach
    // into the second page, the third's cover the last two pages. A page's entries go once every
    // declaration that reaches it is done, in the order held; any other Done changes nothing.
    ProgramBuilder b;
    constexpr size_t kPage = 4096;
    // The builder's first nodes: the identifiers below start a page.
    while ((b.LastAllocatedNodeID().value + 1) % kPage != 0) {
        b.Ident(Source{}, "filler");
    }
    std::vector<const ast::Identifier*> identifiers;
    // Four full pages with consecutive ids, so position i in the vector lies on page i / 4096.
    while (identifiers.size() < 4 * kPage) {
        identifiers.push_back(b.Ident(Source{}, "x"));
    }
    const uint64_t first_id = identifiers[0]->node_id.value;
    // The cases below work out pages from positions, which holds just when the first identifier
    // starts a page.
    ASSERT_EQ(first_id % kPage, 0u);
    // Hold and Done use these nodes as keys. They are plain identifiers, created after the four
    // pages so that their own ids lie outside the ranges held.
    const ast::Node* first = b.Ident(Source{}, "first");
    const ast::Node* second = b.Ident(Source{}, "second");
    const ast::Node* third = b.Ident(Source{}, "third");
    const ast::Node* unheld = b.Ident(Source{}, "unheld");

    struct Case {
        const char* name;
        std::vector<const ast::Node*> done;
        // One flag for each of the four pages, telling whether its entries must still be found
        // after the Done calls.
        std::vector<bool> pages_kept;
    };
    // Done counts when it names the next declaration in the order held. {second} alone therefore
    // frees nothing, and in {second, first, second} the first call is ignored, `first` releases
    // page 0 and the repeated `second` releases page 1. After `first` alone page 1 stays, because
    // `second` reaches into it too.
    const Case kCases[] = {
        {"none done", {}, {true, true, true, true}},
        {"first", {first}, {false, true, true, true}},
        {"first and second", {first, second}, {false, false, true, true}},
        {"all", {first, second, third}, {false, false, false, false}},
        {"second before first", {second}, {true, true, true, true}},
        {"second again after first", {second, first, second}, {false, false, true, true}},
        {"first twice", {first, first}, {false, true, true, true}},
        {"a declaration never held", {unheld, first}, {false, true, true, true}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        IdentifierResolutions table;
        table.Reserve(b.LastAllocatedNodeID().value + 1);
        // Entries at every third position leave gaps between them, so the checks also cover ids on
        // a kept page that have no entry.
        for (size_t i = 0; i < identifiers.size(); i += 3) {
            table.Add(identifiers[i], ResolvedIdentifier(core::Access::kRead));
        }
        // Sealing comes before the ranges are held, and the ranges are then given in ascending
        // order of ids.
        table.ShrinkToFit();
        // Both ends are inclusive. Relative to first_id the ranges are 5 to 4106, 4196 to 8191 and
        // 8192 to 16383. Positions 0 and 3 have entries but lie below the first range; they still
        // go with page 0, since freeing works on whole pages.
        table.Hold(first, first_id + 5, first_id + kPage + 10);
        table.Hold(second, first_id + kPage + 100, first_id + 2 * kPage - 1);
        table.Hold(third, first_id + 2 * kPage, first_id + 4 * kPage - 1);
        for (const ast::Node* declaration : c.done) {
            table.Done(declaration);
        }
        std::vector<std::pair<const ast::Node*, std::string>> expected;
        for (size_t i = 0; i < identifiers.size(); i++) {
            SCOPED_TRACE(i);
            // An entry survives if it was added at all and its page is kept. For example, position
            // 4098 is a multiple of 3 on page 1, so it is found after `first` is done but gone
            // after `second`.
            const bool kept = i % 3 == 0 && c.pages_kept[i / kPage];
            const ResolvedIdentifier* found = table.Find(identifiers[i]);
            ASSERT_EQ(found != nullptr, kept);
            if (kept) {
                EXPECT_EQ(found->Describe(), "access 'read'");
                expected.emplace_back(identifiers[i], "access 'read'");
            }
        }
        // Iteration has to agree with Find: it skips the freed pages and lists the rest in the
        // order of their ids.
        EXPECT_EQ(Listed(table), expected);

        // An Add unseals the table with what is left, and nothing is freed after it.
        table.Add(identifiers[1], ResolvedIdentifier(core::Access::kWrite));
        // In most cases `third` has not been done before, and without the Add this could have been
        // the call that frees the last pages.
        table.Done(third);
        EXPECT_EQ(table.Find(identifiers[1])->Describe(), "access 'write'");
        // Position 12288 is a multiple of 3, so it had an entry from the start. It must still be
        // there unless the case had freed page 3 before the Add.
        EXPECT_EQ(table.Find(identifiers[3 * kPage]) != nullptr, c.pages_kept[3]);
    }
}

TEST(IdentifierResolutionsTest, SmallTablesFreeTheEntriesOfDoneDeclarationsBeforeTheEnd) {
    // Tables of many sizes, their ids cut into declarations of 97 ids each, entries at every
    // third id. Once the first half of the declarations is done: every entry of a declaration
    // not done is found, with its value; the table lists exactly what it finds; a table of a few
    // hundred ids or more has already freed entries of done declarations (pages are smaller than
    // the program); and an Add afterwards keeps every entry left.
    for (size_t id_count : {1u, 2u, 100u, 127u, 128u, 129u, 300u, 1000u, 2048u, 5000u, 40000u}) {
        SCOPED_TRACE(id_count);
        ProgramBuilder b;
        std::vector<const ast::Identifier*> identifiers;
        // Stops when the ids below id_count are used up. The smallest sizes may leave fewer than
        // two identifiers, or none, which the end of the loop body has to allow for.
        while (b.LastAllocatedNodeID().value + 1 < id_count) {
            identifiers.push_back(b.Ident(Source{}, "x"));
        }
        constexpr size_t kDeclarationIds = 97;
        // Rounds up so that a shorter last piece gets a declaration too: 300 ids give (300 + 96) /
        // 97 = 4, and 100 ids give 2.
        const size_t declaration_count = (id_count + kDeclarationIds - 1) / kDeclarationIds;
        std::vector<const ast::Node*> declarations;
        // These nodes get ids from id_count upwards, outside the range that is reserved and held.
        // They serve as keys and have no entries themselves.
        for (size_t i = 0; i < declaration_count; i++) {
            declarations.push_back(b.Ident(Source{}, "declaration"));
        }

        IdentifierResolutions table;
        table.Reserve(id_count);
        for (size_t i = 0; i < identifiers.size(); i += 3) {
            table.Add(identifiers[i], ResolvedIdentifier(core::Access::kRead));
        }
        table.ShrinkToFit();
        for (size_t d = 0; d < declaration_count; d++) {
            // The ranges are inclusive and follow each other without a gap. For 300 ids they are 0
            // to 96, 97 to 193, 194 to 290 and, cut short by the minimum, 291 to 299.
            table.Hold(declarations[d], d * kDeclarationIds,
                       std::min((d + 1) * kDeclarationIds, id_count) - 1);
        }
        // Rounds down, so with a single declaration nothing is done and every entry must stay. For
        // 300 ids the first two of four are done, which covers the ids up to 193.
        const size_t done = declaration_count / 2;
        // Follows the order of the Hold calls, as Done has no effect on a declaration whose turn
        // has not come.
        for (size_t d = 0; d < done; d++) {
            table.Done(declarations[d]);
        }

        size_t freed = 0;
        std::vector<std::pair<const ast::Node*, std::string>> found;
        for (size_t i = 0; i < identifiers.size(); i++) {
            SCOPED_TRACE(i);
            const ResolvedIdentifier* resolved = table.Find(identifiers[i]);
            const uint64_t id = identifiers[i]->node_id.value;
            // These positions were not added, so finding something would mean that the lookup
            // returned a neighbour's entry.
            if (i % 3 != 0) {
                EXPECT_EQ(resolved, nullptr);
                continue;
            }
            // Dividing the id by 97 gives the index of its declaration. Entries from index `done`
            // onwards must be present; those before it may be freed or may remain, depending on
            // whether their page is shared with a declaration that is still held.
            if (id / kDeclarationIds >= done) {
                ASSERT_NE(resolved, nullptr);
            }
            if (resolved == nullptr) {
                // Reached just for done declarations, because the assertion above has already
                // stopped the test for the others.
                freed++;
                continue;
            }
            EXPECT_EQ(resolved->Describe(), "access 'read'");
            found.emplace_back(identifiers[i], "access 'read'");
        }
        // `found` was collected in id order by lookups, so this also requires that freed entries
        // do not appear when the table is iterated.
        EXPECT_EQ(Listed(table), found);
        // Smaller tables may keep everything without breaking a rule, so freeing is demanded from
        // 300 ids upwards. At 300 it must happen within the first 194 ids.
        if (id_count >= 300) {
            EXPECT_GT(freed, 0u);
        }

        // The last part needs the identifier at position 1, which the smallest sizes do not have.
        if (identifiers.size() < 2) {
            continue;
        }
        // Position 1 had no entry so far and belongs to the first declaration, which is done in
        // the larger sizes. The table therefore has to accept an entry in an area it may already
        // have given back.
        table.Add(identifiers[1], ResolvedIdentifier(core::Access::kWrite));
        // Opening the table again for the Add has to carry over every entry that was left, with
        // its value unchanged.
        for (const auto& [identifier, value] : found) {
            ASSERT_NE(table.Find(identifier), nullptr);
            EXPECT_EQ(table.Find(identifier)->Describe(), value);
        }
        EXPECT_EQ(table.Find(identifiers[1])->Describe(), "access 'write'");
    }
}

}  // namespace
}  // namespace kest::wgsl::resolver
