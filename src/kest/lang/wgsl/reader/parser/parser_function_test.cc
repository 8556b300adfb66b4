// Tests of structures, type aliases and functions.

#include <string>

#include "gtest/gtest.h"
#include "kest/lang/wgsl/reader/parser/parser_test_helper.h"

namespace kest::wgsl::reader {
namespace {

// Parses complete modules with structures, aliases and functions, then checks the printed module,
// the diagnostics or the fields and source ranges of single nodes. The two table-driven fixtures
// share this case type, but the expected text is the printed module in one and the full error text
// in the other. Printing evens out line breaks and drops trailing commas, so the expected text can
// differ from the source.
struct DeclarationCase {
    const char* text;
    const char* expected;
};

// Lets GoogleTest name a failing case by its source text.
std::ostream& operator<<(std::ostream& out, const DeclarationCase& c) {
    return out << c.text;
}

class ParserDeclarationTest : public ParserTest,
                              public testing::WithParamInterface<DeclarationCase> {};

// Checks the result, the diagnostics and the printed module separately, since recovery can leave a
// module that prints well although errors were reported.
TEST_P(ParserDeclarationTest, Module) {
    EXPECT_TRUE(ParseModule(GetParam().text));
    EXPECT_EQ(Errors(), "");
    EXPECT_EQ(Module(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Structures,
    ParserDeclarationTest,
    testing::Values(DeclarationCase{"struct S {}", "struct S {}"},
                    DeclarationCase{"struct S { a : i32, b : vec3<f32>, }",
                                    "struct S { a : i32, b : vec3<f32> }"},
                    DeclarationCase{"struct S { @align(16) a : f32, @size(8) @align(4) b : u32 }",
                                    "struct S { @align(16) a : f32, @size(8) @align(4) b : u32 }"},
                    DeclarationCase{"struct S { a : array<vec4<f32>, 4> }",
                                    "struct S { a : array<vec4<f32>, 4> }"},
                    DeclarationCase{"alias T = array<f32, 4>;", "alias T = array<f32, 4>;"}));

// An attribute's place decides its owner: before fn it belongs to the function, after "->" to the
// return type, and between the header and "{" to the body. The printed form keeps these places
// apart, so an attribute given to the wrong node would show up in the text.
INSTANTIATE_TEST_SUITE_P(
    Functions,
    ParserDeclarationTest,
    testing::Values(
        DeclarationCase{"fn f() {}", "fn f() {}"},
        DeclarationCase{"fn f(a : i32, b : f32,) -> @location(0) vec4f { return vec4f(); }",
                        "fn f(a : i32, b : f32) -> @location(0) vec4f { return vec4f(); }"},
        DeclarationCase{"fn f() -> vec4<f32> { return vec4<f32>(); }",
                        "fn f() -> vec4<f32> { return vec4<f32>(); }"},
        DeclarationCase{"@vertex @fragment fn f() {}", "@vertex @fragment fn f() {}"},
        DeclarationCase{"@compute @workgroup_size(8, 8, 1)\n"
                        "fn main(@builtin(global_invocation_id) id : vec3<u32>) {}",
                        "@compute @workgroup_size(8, 8, 1) fn main(@builtin(global_invocation_id) "
                        "id : vec3<u32>) {}"},
        DeclarationCase{"fn f() @diagnostic(off, derivative_uniformity) {}",
                        "fn f() @diagnostic(off, derivative_uniformity) {}"},
        DeclarationCase{"fn f(p : ptr<function, i32>) { *p = 1; }",
                        "fn f(p : ptr<function, i32>) { (*p) = 1; }"}));

TEST_F(ParserTest, FunctionNode) {
    EXPECT_TRUE(
        ParseModule("@fragment\nfn f(@location(0) a : i32, b : f32) -> @location(1) f32 {}"));
    const ast::Module* module = parser().builder().AST();
    ASSERT_EQ(module->functions.Length(), 1u);
    const ast::Function* fn = module->functions[0];
    // The function is located by its fn keyword on the second line; the attribute on the first
    // line is not part of the range.
    EXPECT_EQ(Describe(fn->source), "2:1-2:3");
    EXPECT_EQ(fn->PipelineStage(), ast::PipelineStage::kFragment);
    ASSERT_EQ(fn->params.Length(), 2u);
    EXPECT_EQ(fn->params[0]->attributes.Length(), 1u);
    // Parameters are located by name only, so the first starts at column 19, after its
    // @location(0), and not at column 6.
    EXPECT_EQ(Describe(fn->params[0]->source), "2:19-2:20");
    EXPECT_EQ(Describe(fn->params[1]->source), "2:28-2:29");
    EXPECT_EQ(fn->return_type_attributes.Length(), 1u);
    // The @location(1) was taken for the return type, and none of it may end up on the body.
    EXPECT_TRUE(fn->body->attributes.IsEmpty());
}

TEST_F(ParserTest, StructureNode) {
    EXPECT_TRUE(ParseModule("struct S {\n  a : i32,\n  @align(8) b : f32,\n}"));
    const ast::Module* module = parser().builder().AST();
    ASSERT_EQ(module->type_decls.Length(), 1u);
    auto* str = module->type_decls[0]->As<ast::Struct>();
    ASSERT_NE(str, nullptr);
    EXPECT_EQ(Describe(str->source), "1:1-1:7");
    ASSERT_EQ(str->members.Length(), 2u);
    EXPECT_EQ(Describe(str->members[0]->source), "2:3-2:4");
    // The range starts at column 13, where the name b stands, and not at its attribute in column
    // 3.
    EXPECT_EQ(Describe(str->members[1]->source), "3:13-3:14");
    EXPECT_TRUE(str->attributes.IsEmpty());
}

TEST_F(ParserTest, AliasSource) {
    EXPECT_TRUE(ParseModule("alias T = array<f32, 4>;"));
    const ast::Module* module = parser().builder().AST();
    ASSERT_EQ(module->type_decls.Length(), 1u);
    // Unlike a structure, an alias is located by its whole text. The end column 24 is that of the
    // ";", which is not included.
    EXPECT_EQ(Describe(module->type_decls[0]->source), "1:1-1:24");
}

class ParserDeclarationErrorTest : public ParserTest,
                                   public testing::WithParamInterface<DeclarationCase> {};

TEST_P(ParserDeclarationErrorTest, Errors) {
    EXPECT_FALSE(ParseModule(GetParam().text));
    EXPECT_EQ(Errors(), GetParam().expected);
}

// A member without a comma after it ends the list, so "a : i32 b : i32" asks for "}" at the b in
// column 20 and not for a comma. Recovery works from comma to comma: the case with two bad members
// reports both and reads the good third one in silence.
INSTANTIATE_TEST_SUITE_P(
    Structures,
    ParserDeclarationErrorTest,
    testing::Values(
        DeclarationCase{"struct if {}", "1:8: expected identifier for struct declaration"},
        DeclarationCase{"struct S { a : i32 b : i32 }",
                        "1:20: expected '}' for struct declaration"},
        DeclarationCase{"struct S { a : i32; }", "1:19: expected '}' for struct declaration"},
        DeclarationCase{"struct S a : i32 }", "1:10: expected '{' for struct declaration"},
        DeclarationCase{"struct S { a : 1, b : i32 }", "1:16: invalid type for struct member"},
        DeclarationCase{"struct S { a i32 }", "1:14: expected ':' for struct member"},
        DeclarationCase{"struct S { a : 1, b 2, c : i32 }",
                        "1:16: invalid type for struct member\n"
                        "1:21: expected ':' for struct member"},
        DeclarationCase{"struct S { @align a : i32 }", "1:19: expected '(' for align attribute"},
        DeclarationCase{"alias T = ;", "1:11: invalid type alias"}));

// An error at the end of input is placed one past the text, as in "fn f() {", which has eight
// characters and reports column 9. With "-> @location(0) {}" the attributes are accepted and the
// missing type is noticed at the "{". The vec4<> case has a bad header but a sound body, so
// reading that body adds no second message.
INSTANTIATE_TEST_SUITE_P(
    Functions,
    ParserDeclarationErrorTest,
    testing::Values(
        DeclarationCase{"fn f(,) {}", "1:6: expected ')' for function declaration"},
        DeclarationCase{"fn f() -> {}", "1:11: unable to determine function return type"},
        DeclarationCase{"fn f() -> @location(0) {}",
                        "1:24: unable to determine function return type"},
        DeclarationCase{"fn f(a) {}", "1:7: expected ':' for parameter"},
        DeclarationCase{"fn f(a : ) {}", "1:10: invalid type for parameter"},
        DeclarationCase{"fn f(self : i32) {}", "1:6: 'self' is a reserved keyword"},
        DeclarationCase{"fn f {}", "1:6: expected '(' for function declaration"},
        DeclarationCase{"fn f() {", "1:9: expected '}' for function body"},
        DeclarationCase{"fn f() }", "1:8: expected '{' for function body"},
        DeclarationCase{"fn 1() {}", "1:4: expected identifier for function declaration"},
        // The header failed, but the body is still read and its errors reported.
        DeclarationCase{"fn 1(a) { let x = ; }",
                        "1:4: expected identifier for function declaration\n"
                        "1:7: expected ':' for parameter\n"
                        "1:19: missing initializer for 'let' declaration"},
        DeclarationCase{"fn f() -> vec4<> { return; }",
                        "1:16: expected expression for type template argument list"}));

// The structure has a valid member b and the function "1" a valid body, yet neither reaches the
// module. The parser goes on after each failure, which is why g is still found.
TEST_F(ParserTest, FailedDeclarationsAddNothing) {
    EXPECT_FALSE(ParseModule("struct S { a : 1, b : i32 }\nfn 1() {}\nfn g() {}"));
    EXPECT_EQ(Module(), "fn g() {}");
}

// The stray attribute makes the parse fail, but the structure is read and added all the same. The
// error is at column 2, the name after the "@".
TEST_F(ParserTest, AttributesBeforeAStructureAreNotItsOwn) {
    EXPECT_FALSE(ParseModule("@align(4) struct S {}"));
    EXPECT_EQ(Errors(), "1:2: unexpected attributes");
    EXPECT_EQ(Module(), "struct S {}");
}

}  // namespace
}  // namespace kest::wgsl::reader
