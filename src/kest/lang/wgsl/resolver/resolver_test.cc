// Tests of the resolver's run: what a resolved program holds, the walk over the module-scope
// declarations, implicit override ids, shadow links, the completeness check, and the shared
// table-driven check of expected diagnostics.
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "kest/lang/wgsl/ast/const.h"
#include "kest/lang/wgsl/ast/identifier.h"
#include "kest/lang/wgsl/ast/identifier_expression.h"
#include "kest/lang/wgsl/ast/int_literal_expression.h"
#include "kest/lang/wgsl/ast/module.h"
#include "kest/lang/wgsl/ast/override.h"
#include "kest/lang/wgsl/program/program_builder.h"
#include "kest/lang/wgsl/resolver/resolver_test_helper.h"
#include "kest/lang/wgsl/sem/global_variable.h"
#include "kest/lang/wgsl/sem/local_variable.h"
#include "kest/lang/wgsl/sem/module.h"
#include "kest/lang/wgsl/sem/parameter.h"
#include "kest/utils/ice/ice_capture_for_testing.h"

namespace kest::wgsl::resolver {

// Runs WGSL text, or a tree put together by hand with ProgramBuilder, through Resolve and checks
// the diagnostics and semantic nodes that come out. The two parameterised bodies belong to
// fixtures declared in the helper header and take their cases from instantiations; the other tests
// stand alone. Where internal errors matter, an ICECaptureForTesting is constructed before the
// resolve, so that its reports cover the whole run. Lookups by name return the first match in
// creation order, so each test keeps the name it looks up unique or declares the wanted one first.
TEST_P(ResolverErrorTest, Diagnostics) {
    ICECaptureForTesting ice;
    Program program = ResolveWgsl(GetParam().wgsl);
    EXPECT_FALSE(program.IsValid());
    EXPECT_EQ(DiagnosticsOf(program), GetParam().diagnostics);
    EXPECT_TRUE(ice.Reports().empty());
}

// The case must declare an x with an initializer, because the stage and the value are read from
// the initializer and not from x. UnwrapRef lets a `var` be listed by its store type, as the type
// of a `let` is. An initializer without a constant value is listed with the value "none", which is
// what ConstantText gives for null.
TEST_P(ResolverValueTest, TypeStageAndValue) {
    const ValueCase& c = GetParam();
    ICECaptureForTesting ice;
    Program program = ResolveWgsl(c.wgsl);
    ASSERT_TRUE(program.IsValid()) << DiagnosticsOf(program);
    const sem::Variable* x = FindVariable(program, "x");
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(x->Type()->UnwrapRef()->FriendlyName(), c.type);
    ASSERT_NE(x->Initializer(), nullptr);
    EXPECT_EQ(x->Initializer()->Stage(), c.stage);
    EXPECT_EQ(ConstantText(x->Initializer()->ConstantValue()), c.value);
    EXPECT_TRUE(ice.Reports().empty());
}

namespace {

TEST(ResolverTest, EmptyModule) {
    Program program = ResolveWgsl("");
    ASSERT_TRUE(program.IsValid()) << DiagnosticsOf(program);
    ASSERT_NE(program.Sem().Module(), nullptr);
    EXPECT_TRUE(program.Sem().Module()->DependencyOrderedDeclarations().IsEmpty());
}

// The constant is made but never added to the module, and it names an unknown identifier, so a
// resolver run would add diagnostics of its own. Finding only the builder's error, and no semantic
// module, shows that Resolve stopped before any work. The position is 0:0 because the error
// carries a default Source.
TEST(ResolverTest, BuilderWithAnErrorIsNotResolved) {
    ProgramBuilder b;
    b.Diagnostics().AddError(diag::System::Program, "made up", Source{});
    b.Const(Source{}, b.Ident(Source{}, "c"), ast::Type{}, b.Expr(b.Ident(Source{}, "nothing")));
    Program program = Resolve(b);
    EXPECT_FALSE(program.IsValid());
    EXPECT_EQ(DiagnosticsOf(program), "0:0 error: made up");
    EXPECT_EQ(program.Sem().Module(), nullptr);
}

TEST(ResolverTest, ModuleHoldsDeclarationsExtensionsAndSeverities) {
    ICECaptureForTesting ice;
    Program program = ResolveWgsl(
        "enable f16;\nenable f16;\ndiagnostic(off, derivative_uniformity);\n"
        "fn g() -> i32 { return c; }\nconst c = 1;\n");
    ASSERT_TRUE(program.IsValid()) << DiagnosticsOf(program);
    const sem::Module* module = program.Sem().Module();
    ASSERT_NE(module, nullptr);
    // The second `enable f16;` adds no second entry, though both directives count as declarations
    // below.
    ASSERT_EQ(module->Extensions().Length(), 1u);
    EXPECT_EQ(module->Extensions()[0], wgsl::Extension::kF16);
    // Two enables, one diagnostic directive, the constant and the function make five.
    EXPECT_EQ(module->DependencyOrderedDeclarations().Length(), 5u);
    // The constant comes before the function that uses it.
    EXPECT_EQ(module->DependencyOrderedDeclarations().Back(),
              FindNamed<ast::Function>(program, "g"));
    EXPECT_EQ(module->DiagnosticSeverities().Get(
                  wgsl::DiagnosticRule{wgsl::CoreDiagnosticRule::kDerivativeUniformity}),
              wgsl::DiagnosticSeverity::kOff);
    EXPECT_TRUE(ice.Reports().empty());
}

// The explicit ids 0 and 2 are set aside before any implicit one is given out, so `a` gets 1
// although `@id(0)` comes after it. The rest take the lowest free id in source order: `c` skips 2
// and gets 3, `e` gets 4. That `c` and `e` depend on other overrides does not change the order.
TEST(ResolverTest, ImplicitOverrideIdsFollowSourceOrder) {
    Program program = ResolveWgsl(
        "override a : i32;\n@id(0) override b : i32;\noverride c : i32 = b;\n"
        "@id(2) override d : f32;\noverride e = c;\n");
    ASSERT_TRUE(program.IsValid()) << DiagnosticsOf(program);
    // The cast is unchecked, so the name must be that of a module-scope variable present in the
    // program.
    auto id = [&](const char* name) {
        return static_cast<const sem::GlobalVariable*>(FindVariable(program, name))->OverrideId();
    };
    EXPECT_EQ(id("a"), 1u);
    EXPECT_EQ(id("b"), 0u);
    EXPECT_EQ(id("c"), 3u);
    EXPECT_EQ(id("d"), 2u);
    EXPECT_EQ(id("e"), 4u);
}

// `top` holds 65535 and the 65535 implicit overrides fill 0 to 65534, so all 65536 ids are in use
// and the program is still valid. One more override finds no free id.
TEST(ResolverTest, OverrideIdsRunOutAfter65536) {
    std::string text = "@id(65535) override top : i32;\n";
    for (int i = 0; i < 65535; i++) {
        text += "override o" + std::to_string(i) + " : i32;\n";
    }
    Program program = ResolveWgsl(text);
    // The text has tens of thousands of declarations, so a failure prints only the start of its
    // diagnostics.
    ASSERT_TRUE(program.IsValid()) << DiagnosticsOf(program).substr(0, 200);
    EXPECT_EQ(static_cast<const sem::GlobalVariable*>(FindVariable(program, "o0"))->OverrideId(),
              0u);
    EXPECT_EQ(
        static_cast<const sem::GlobalVariable*>(FindVariable(program, "o65534"))->OverrideId(),
        65534u);

    text += "override last : i32;\n";
    program = ResolveWgsl(text);
    EXPECT_EQ(DiagnosticsOf(program),
              "65537:10 error: number of 'override' variables exceeded limit of 65535");
}

TEST(ResolverTest, ShadowLinks) {
    Program program = ResolveWgsl(
        "const c = 1;\nfn f(c : i32) { let x = c; { let c = 2u; _ = c; } }\n"
        "fn g() { let c = 2.0; }\n");
    ASSERT_TRUE(program.IsValid()) << DiagnosticsOf(program);
    // The module-scope constant is parsed first, so it is the first `c` in creation order.
    const auto* constant = FindVariable(program, "c");
    ASSERT_NE(constant, nullptr);
    std::vector<const sem::Variable*> shadows;
    for (const ast::Node* node : program.ASTNodes().Objects()) {
        auto* variable = node->As<ast::Variable>();
        if (variable == nullptr || variable->name->symbol.NameView() != "c") {
            continue;
        }
        const sem::Variable* sem = program.Sem().Get<sem::Variable>(variable);
        // The constant itself is neither a parameter nor a local variable and falls through both
        // branches, which leaves three entries in `shadows`.
        if (auto* parameter = sem->As<sem::Parameter>()) {
            EXPECT_EQ(parameter->Shadows(), constant);
            shadows.push_back(sem);
        } else if (auto* local = sem->As<sem::LocalVariable>()) {
            shadows.push_back(sem);
            // The block's `c` hides the parameter, g's `c` the constant.
            if (local->Type()->FriendlyName() == "u32") {
                EXPECT_EQ(local->Shadows(), shadows[0]);
            } else {
                EXPECT_EQ(local->Shadows(), constant);
            }
        }
    }
    EXPECT_EQ(shadows.size(), 3u);
}

// `a` is resolved before the error in `b`, and `c` never gets a semantic node. The module node is
// still made, and the nodes left unvisited after a reported error raise no internal error.
TEST(ResolverTest, FirstFailingDeclarationEndsTheWalk) {
    ICECaptureForTesting ice;
    Program program = ResolveWgsl("const a = 1;\nconst b = a + z;\nconst c = 3;\n");
    EXPECT_EQ(DiagnosticsOf(program), "2:15 error: unresolved identifier 'z'");
    EXPECT_NE(FindVariable(program, "a"), nullptr);
    EXPECT_EQ(FindVariable(program, "c"), nullptr);
    EXPECT_NE(program.Sem().Module(), nullptr);
    EXPECT_TRUE(ice.Reports().empty());
}

TEST(ResolverTest, DeclarationsResolvedOutOfSourceOrderOverManyPagesOfIdentifiers) {
    // Each function calls the next one declared, so they are resolved from the last back to the
    // first, over identifiers that fill several pages of the resolver's table; the entries of
    // the declarations done go while the others are resolved. The last function takes template
    // arguments that the first does not, whose error notes the first's declaration.
    struct Case {
        const char* name;
        const char* last_function;
        const char* diagnostics;
    };
    const Case kCases[] = {
        {"valid", "fn z() -> i32 { return f0(1); }", ""},
        {"error in the last resolved", "fn z() -> i32 { return f0<i32>(1); }",
         "1722:24 error: function 'f0' does not take template arguments\n"
         "2:1 note: function 'f0' declared here"},
    };
    constexpr int kFunctions = 40;
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        std::string wgsl = "alias T = i32;\n";
        for (int f = 0; f < kFunctions; f++) {
            wgsl += "fn f" + std::to_string(f) + "(p : T) -> T {\n  let v0 : T = p;\n";
            for (int v = 1; v < 40; v++) {
                wgsl += "  let v" + std::to_string(v) + " : T = v" + std::to_string(v - 1) +
                        " + min(p, v" + std::to_string(v - 1) + ");\n";
            }
            wgsl += f + 1 < kFunctions ? "  return f" + std::to_string(f + 1) + "(v39);\n}\n"
                                       : "  return v39;\n}\n";
        }
        wgsl += c.last_function;
        Program program = ResolveWgsl(wgsl);
        EXPECT_EQ(DiagnosticsOf(program), c.diagnostics);
        if (*c.diagnostics == '\0') {
            ASSERT_TRUE(program.IsValid());
            for (int f = 0; f < kFunctions; f++) {
                const sem::Function* function = FindFunction(program, "f" + std::to_string(f));
                ASSERT_NE(function, nullptr);
                // f0 is called by `z` and each later function by the one before it, so each has
                // one call site. The calls to `min` do not show up in DirectlyCalledFunctions.
                EXPECT_EQ(function->CallSites().Length(), 1u);
                if (f + 1 < kFunctions) {
                    ASSERT_EQ(function->DirectlyCalledFunctions().Length(), 1u);
                    EXPECT_EQ(function->DirectlyCalledFunctions()[0],
                              FindFunction(program, "f" + std::to_string(f + 1)));
                }
            }
        }
    }
}

// A node that the builder made but that hangs under no declaration must make the program invalid,
// with one report and one diagnostic of internal severity.
TEST(ResolverTest, NodeOutsideTheTreeIsAnInternalError) {
    ICECaptureForTesting ice;
    ProgramBuilder b;
    b.AST()->AddGlobalDeclaration(
        b.Const(Source{}, b.Ident(Source{}, "c"), ast::Type{},
                b.Literal(Source{}, int64_t{1}, ast::IntLiteralExpression::Suffix::kNone)));
    // Made but placed nowhere.
    b.Ident(Source{}, "stray");
    Program program = Resolve(b);
    EXPECT_FALSE(program.IsValid());
    ASSERT_EQ(ice.Reports().size(), 1u);
    // rfind from position 0 yielding 0 is a prefix test; the pointer value after the prefix
    // differs from run to run.
    EXPECT_EQ(ice.Messages()[0].rfind("AST node 'kest::ast::Identifier' was not reached by the "
                                      "resolver\nPointer: ",
                                      0),
              0u);
    ASSERT_EQ(program.Diagnostics().Count(), 1u);
    EXPECT_EQ(program.Diagnostics().begin()->severity, diag::Severity::InternalCompilerError);
}

// One literal serves as the initializer of both constants. A node may have only one parent, so
// reaching it through `b` after `a` is reported once as an internal error.
TEST(ResolverTest, NodeUnderTwoParentsIsAnInternalError) {
    ICECaptureForTesting ice;
    ProgramBuilder b;
    const ast::Expression* shared =
        b.Literal(Source{}, int64_t{1}, ast::IntLiteralExpression::Suffix::kNone);
    b.AST()->AddGlobalDeclaration(b.Const(Source{}, b.Ident(Source{}, "a"), ast::Type{}, shared));
    b.AST()->AddGlobalDeclaration(b.Const(Source{}, b.Ident(Source{}, "b"), ast::Type{}, shared));
    Program program = Resolve(b);
    EXPECT_FALSE(program.IsValid());
    ASSERT_EQ(ice.Reports().size(), 1u);
    EXPECT_EQ(ice.Messages()[0].rfind("AST node 'kest::ast::IntLiteralExpression' was "
                                      "encountered twice in the same AST of a Program\n",
                                      0),
              0u);
}

// The error points at the use of `g` in the initializer of `h`, the note at the name in its
// declaration.
INSTANTIATE_TEST_SUITE_P(ModuleScope,
                         ResolverErrorTest,
                         testing::Values(ErrorCase{
                             "var<private> g : i32;\nvar<private> h = g;",
                             "2:18 error: var 'g' cannot be referenced at module-scope\n"
                             "1:14 note: var 'g' declared here"}));

}  // namespace
}  // namespace kest::wgsl::resolver
