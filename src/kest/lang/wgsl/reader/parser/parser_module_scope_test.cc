// Tests of the directives and the module-scope declarations.

#include <string>

#include "gtest/gtest.h"
#include "kest/lang/wgsl/reader/parser/parser_test_helper.h"

namespace kest::wgsl::reader {
namespace {

// Parses short WGSL modules and compares either the module printed back as text or the list of
// errors. Two parameterized fixtures share this type: for one the expected text is the printed
// module, for the other the error messages. The single tests further down cover what those tables
// don't check: source ranges, the lists inside the AST, and which declarations survive an error.
// ParseModule comes first in each test, since Errors(), Module() and parser() are asked about its
// result, and a test may call it again with new text.
struct ModuleCase {
    const char* text;
    const char* expected;
};

// GoogleTest prints a parameter with this operator, so a failing case is shown as its WGSL text.
// It has to stand in the namespace of ModuleCase to be found by argument-dependent lookup.
std::ostream& operator<<(std::ostream& out, const ModuleCase& c) {
    return out << c.text;
}

// WithParamInterface adds GetParam() to the existing fixture, so table cases and the TEST_F tests
// below share the same helpers.
class ParserModuleTest : public ParserTest, public testing::WithParamInterface<ModuleCase> {};

// The errors are compared with an empty string as well as testing the result, so that a failure
// shows the messages and not just "false".
TEST_P(ParserModuleTest, Module) {
    EXPECT_TRUE(ParseModule(GetParam().text));
    EXPECT_EQ(Errors(), "");
    EXPECT_EQ(Module(), GetParam().expected);
}

// The output is the module printed from the AST, not the input echoed: the trailing commas in
// "dp4a,;" and "foo,);" are gone. Most cases would pass even if a source range were wrong; the
// tests further down check those.
INSTANTIATE_TEST_SUITE_P(
    Directives,
    ParserModuleTest,
    testing::Values(ModuleCase{"enable f16;", "enable f16;"},
                    ModuleCase{"enable f16, brisalin_experimental_dp4a,;",
                               "enable f16, brisalin_experimental_dp4a;"},
                    // A repeated extension is kept twice.
                    ModuleCase{"enable f16, f16;", "enable f16, f16;"},
                    ModuleCase{"enable brisalin_disable_uniformity_analysis;\nenable f16;",
                               "enable brisalin_disable_uniformity_analysis;\nenable f16;"},
                    ModuleCase{"diagnostic(off, derivative_uniformity);",
                               "diagnostic(off, derivative_uniformity);"},
                    ModuleCase{"diagnostic(error, brisalin.foo,);",
                               "diagnostic(error, brisalin.foo);"},
                    ModuleCase{"enable f16;\ndiagnostic(warning, x);\nconst a = 1;",
                               "enable f16;\ndiagnostic(warning, x);\nconst a = 1;"}));

// Expected text equals the input except for the const assertion, whose binary condition is printed
// in parentheses. The "var" cases cover both qualifiers, one and none, and the two overrides show
// that either the type or the value may be left out.
INSTANTIATE_TEST_SUITE_P(
    Declarations,
    ParserModuleTest,
    testing::Values(
        ModuleCase{"@group(0) @binding(1) var<storage, read_write> b : array<u32>;",
                   "@group(0) @binding(1) var<storage, read_write> b : array<u32>;"},
        ModuleCase{"var<private> x : i32 = 1;", "var<private> x : i32 = 1;"},
        ModuleCase{"var<workgroup> x : array<f32, 64>;", "var<workgroup> x : array<f32, 64>;"},
        ModuleCase{"var x = 1;", "var x = 1;"},
        ModuleCase{"const c = 1;", "const c = 1;"},
        ModuleCase{"const c : vec2<f32> = vec2(1.0);", "const c : vec2<f32> = vec2(1.0);"},
        ModuleCase{"@id(1) override o : u32;", "@id(1) override o : u32;"},
        ModuleCase{"override o = 1;", "override o = 1;"},
        ModuleCase{"alias T = array<f32, 4>;", "alias T = array<f32, 4>;"},
        ModuleCase{"const_assert x > 0;", "const_assert (x > 0);"},
        ModuleCase{"struct S { a : i32 }", "struct S { a : i32 }"},
        ModuleCase{"fn f() {}", "fn f() {}"},
        // Declarations stay in source order.
        ModuleCase{"const a = 1;\nvar<private> b : i32;\nfn f() {}\nalias T = i32;\nstruct S {}",
                   "const a = 1;\nvar<private> b : i32;\nfn f() {}\nalias T = i32;\nstruct S {}"}));

TEST_F(ParserTest, EnableDirectiveSource) {
    EXPECT_TRUE(ParseModule("enable f16, brisalin_experimental_dp4a,;"));
    const ast::Module* module = parser().builder().AST();
    // ASSERT rather than EXPECT, because the lines below index the list and must not run when it
    // is empty.
    ASSERT_EQ(module->enables.Length(), 1u);
    EXPECT_EQ(module->enables[0]->extensions.Length(), 2u);
    EXPECT_EQ(module->enables[0]->extensions[1]->name, Extension::kBrisalinExperimentalDp4a);
    // The end is one past the last character. The text has 40 characters, so 1:41 shows that the
    // trailing comma and the ";" belong to the directive, while the first extension covers just
    // its 3 letters, columns 8 to 10.
    EXPECT_EQ(Describe(module->enables[0]->source), "1:1-1:41");
    EXPECT_EQ(Describe(module->enables[0]->extensions[0]->source), "1:8-1:11");
}

TEST_F(ParserTest, DiagnosticDirectiveSourceIsTheKeyword) {
    EXPECT_TRUE(ParseModule("diagnostic(off, derivative_uniformity);"));
    const ast::Module* module = parser().builder().AST();
    ASSERT_EQ(module->diagnostic_directives.Length(), 1u);
    // The keyword has 10 letters, so the range ends at column 11 and leaves out the parentheses
    // and the ";".
    EXPECT_EQ(Describe(module->diagnostic_directives[0]->source), "1:1-1:11");
}

TEST_F(ParserTest, GlobalVariableTakesTheAttributes) {
    EXPECT_TRUE(ParseModule("@group(0) @binding(1) var<storage, read_write> b : array<u32>;"));
    const ast::Module* module = parser().builder().AST();
    ASSERT_EQ(module->global_variables.Length(), 1u);
    // The list also holds const and override declarations, so the node has to be cast and the
    // result checked before it is used.
    auto* var = module->global_variables[0]->As<ast::Var>();
    ASSERT_NE(var, nullptr);
    // Both attributes must have moved from the parser's list into the node; any left behind would
    // have been reported as unexpected.
    EXPECT_EQ(var->attributes.Length(), 2u);
    EXPECT_NE(var->declared_address_space, nullptr);
    EXPECT_NE(var->declared_access, nullptr);
    EXPECT_EQ(var->initializer, nullptr);
    // A module-scope variable has the source of its name.
    EXPECT_EQ(Describe(var->source), "1:48-1:49");
}

// A separate fixture, because a table runs through every TEST_P of its fixture, and here the
// expected text means errors instead of a module.
class ParserModuleErrorTest : public ParserTest, public testing::WithParamInterface<ModuleCase> {};

TEST_P(ParserModuleErrorTest, Errors) {
    EXPECT_FALSE(ParseModule(GetParam().text));
    // Compares the whole list, so a second message caused by the first mistake would fail the case
    // too.
    EXPECT_EQ(Errors(), GetParam().expected);
}

// Columns count from 1 and point at the token that was refused. In "enable f16 f16;" that is the
// second name, at 12. The unfinished diagnostic directive has 38 characters, so its missing ";" is
// reported at the end of input, column 39.
INSTANTIATE_TEST_SUITE_P(
    Directives,
    ParserModuleErrorTest,
    testing::Values(
        ModuleCase{"enable f16 f16;", "1:12: expected ';' for enable directive"},
        ModuleCase{"enable foo;",
                   "1:8: expected extension\n"
                   "Did you mean 'f16'?\n"
                   "Possible values: 'brisalin_disable_uniformity_analysis', "
                   "'brisalin_experimental_dp4a', 'brisalin_experimental_full_ptr_parameters', "
                   "'brisalin_experimental_pixel_local', 'brisalin_experimental_push_constant', "
                   "'brisalin_experimental_read_write_storage_texture', "
                   "'brisalin_experimental_subgroups', 'brisalin_internal_dual_source_blending', "
                   "'brisalin_internal_relaxed_uniform_layout', 'f16'"},
        ModuleCase{"enable(f16);", "1:7: enable directives don't take parenthesis"},
        ModuleCase{"enable;",
                   "1:7: expected extension\nPossible values: "
                   "'brisalin_disable_uniformity_analysis', "
                   "'brisalin_experimental_dp4a', "
                   "'brisalin_experimental_full_ptr_parameters', "
                   "'brisalin_experimental_pixel_local', "
                   "'brisalin_experimental_push_constant', "
                   "'brisalin_experimental_read_write_storage_texture', "
                   "'brisalin_experimental_subgroups', "
                   "'brisalin_internal_dual_source_blending', "
                   "'brisalin_internal_relaxed_uniform_layout', 'f16'"},
        ModuleCase{"requires;", "1:9: missing feature names in requires directive"},
        ModuleCase{"requires foo;", "1:10: feature 'foo' is not supported"},
        ModuleCase{"requires , foo;", "1:12: feature 'foo' is not supported"},
        ModuleCase{"requires 1;", "1:10: invalid feature name for requires"},
        ModuleCase{"requires(foo);", "1:9: requires directives don't take parenthesis"},
        ModuleCase{"diagnostic(off, derivative_uniformity)",
                   "1:39: expected ';' for diagnostic directive"},
        ModuleCase{"diagnostic off;", "1:12: expected '(' for diagnostic control"}));

// Attribute errors are placed at the name, past the "@", hence 1:2. With nothing after "@align(4)"
// the error is at the end of input, 1:10. The case "return; } fn f() {}" expects one error, so the
// function after the brace must parse.
INSTANTIATE_TEST_SUITE_P(
    Declarations,
    ParserModuleErrorTest,
    testing::Values(
        ModuleCase{"var<private> x : i32", "1:21: expected ';' for variable declaration"},
        ModuleCase{"var<private x : i32;", "1:4: missing closing '>' for variable declaration"},
        ModuleCase{"var<> x : i32;", "1:5: expected expression for 'var' address space"},
        ModuleCase{"var<storage,> x : i32;", "1:13: expected expression for 'var' access mode"},
        ModuleCase{"var x = ;", "1:9: missing initializer for 'var' declaration"},
        ModuleCase{"var x : ;", "1:9: invalid type for variable declaration"},
        ModuleCase{"const c = 1", "1:12: expected ';' for 'const' declaration"},
        ModuleCase{"override o : u32 = 1 2", "1:22: expected ';' for 'override' declaration"},
        ModuleCase{"override o : u32 = ;", "1:20: missing initializer for 'override' declaration"},
        ModuleCase{"const c;", "1:8: expected '=' for 'const' declaration"},
        ModuleCase{"const c = ;", "1:11: missing initializer for 'const' declaration"},
        ModuleCase{"const 1 = 2;", "1:7: expected identifier for 'const' declaration"},
        ModuleCase{"let x = 1;", "1:1: module-scope 'let' is invalid, use 'const'"},
        ModuleCase{"alias T = ;", "1:11: invalid type alias"},
        ModuleCase{"alias T = i32", "1:14: expected ';' for type alias"},
        ModuleCase{"alias T i32;", "1:9: expected '=' for type alias"},
        ModuleCase{"const_assert x", "1:15: expected ';' for const assertion declaration"},
        ModuleCase{"const_assert;", "1:13: unable to parse condition expression"},
        ModuleCase{"@vertex struct S {}", "1:2: unexpected attributes"},
        ModuleCase{"@align(4) alias T = i32;", "1:2: unexpected attributes"},
        ModuleCase{"@align(4) const_assert true;", "1:2: unexpected attributes"},
        ModuleCase{"@align(4)", "1:10: expected declaration after attributes"},
        ModuleCase{"@align(4) }", "1:11: expected declaration after attributes"},
        ModuleCase{"x = 1;", "1:1: statement found outside of function body"},
        ModuleCase{"return; } fn f() {}", "1:1: statement found outside of function body"},
        ModuleCase{"1", "1:1: unexpected token"}));

// Pins down the order of adding and checking in global_decl, which shows only when the ";" is
// missing. Values and assertions are in the module although parsing failed.
TEST_F(ParserTest, ValueDeclarationIsAddedBeforeItsSemicolon) {
    EXPECT_FALSE(ParseModule("const c = 1"));
    EXPECT_EQ(Module(), "const c = 1;");
    EXPECT_EQ(parser().builder().AST()->global_variables.Length(), 1u);

    // Each ParseModule call starts from an empty module: the length is 1 here, and the module is
    // empty after the next two calls.
    EXPECT_FALSE(ParseModule("const_assert x"));
    EXPECT_EQ(parser().builder().AST()->const_asserts.Length(), 1u);

    // A variable and an alias are added only after it.
    EXPECT_FALSE(ParseModule("var<private> x : i32"));
    EXPECT_EQ(Module(), "");
    EXPECT_FALSE(ParseModule("alias T = i32"));
    EXPECT_EQ(Module(), "");
}

// The "let" is refused at its keyword, before a node is made, so no partial declaration can be
// left behind.
TEST_F(ParserTest, RefusedDeclarationsAddNothing) {
    EXPECT_FALSE(ParseModule("let x = 1;"));
    EXPECT_EQ(Module(), "");
}

// The attributes are judged after the structure was read and added, so the error doesn't take it
// out again.
TEST_F(ParserTest, StructureWithAttributesIsStillAdded) {
    EXPECT_FALSE(ParseModule("@vertex struct S {}"));
    EXPECT_EQ(Module(), "struct S {}");
}

// Both failing directives stop before their ";", and parsing has to resume right behind it, or the
// const on the next line would be lost. The "requires" after a declaration gives just its own
// error, as it doesn't match and so isn't checked for its place.
TEST_F(ParserTest, RecoveryAfterADirectiveError) {
    EXPECT_FALSE(ParseModule("enable(f16);\nconst a = 1;\nrequires foo;\nconst b = 2;"));
    EXPECT_EQ(Errors(),
              "1:7: enable directives don't take parenthesis\n"
              "3:10: feature 'foo' is not supported");
    EXPECT_EQ(Module(), "const a = 1;\nconst b = 2;");
}

// Two bad declarations give one error each, and the good ones after them are kept. Reading the
// "const b" after the first error as a stray statement would drop it from the module.
TEST_F(ParserTest, RecoveryAfterADeclarationError) {
    EXPECT_FALSE(ParseModule("const a = ;\nconst b = 2;\nvar c : = 1;\nfn f() {}"));
    EXPECT_EQ(Errors(),
              "1:11: missing initializer for 'const' declaration\n"
              "3:9: invalid type for variable declaration");
    EXPECT_EQ(Module(), "const b = 2;\nfn f() {}");
}

// The skip goes through the "}" on the first line, so the function on the second is read as usual.
TEST_F(ParserTest, StrayStatementRecoversAtAClosingBrace) {
    EXPECT_FALSE(ParseModule("x = 1; }\nfn f() {}"));
    EXPECT_EQ(Errors(), "1:1: statement found outside of function body");
    EXPECT_EQ(Module(), "fn f() {}");

    // With no "}" in reach parsing ends there.
    EXPECT_FALSE(ParseModule("x = 1;\nfn f() {}"));
    EXPECT_EQ(Errors(), "1:1: statement found outside of function body");
    // The function is lost without an error of its own; the message about the statement is the
    // only sign of it.
    EXPECT_EQ(Module(), "");
}

}  // namespace
}  // namespace kest::wgsl::reader
