// Printing whole modules: directives, declarations, structures with their layout, functions.
#include <string>
#include <utility>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "kest/lang/core/type/f32.h"
#include "kest/lang/core/type/manager.h"
#include "kest/lang/core/type/struct.h"
#include "kest/lang/core/type/vector.h"
#include "kest/lang/wgsl/ast/function.h"
#include "kest/lang/wgsl/ast/identifier.h"
#include "kest/lang/wgsl/ast/module.h"
#include "kest/lang/wgsl/ast/return_statement.h"
#include "kest/lang/wgsl/ast/stride_attribute.h"
#include "kest/lang/wgsl/ast/struct.h"
#include "kest/lang/wgsl/ast/struct_member.h"
#include "kest/lang/wgsl/ast/struct_member_offset_attribute.h"
#include "kest/lang/wgsl/sem/struct.h"
#include "kest/lang/wgsl/writer/ast_printer/ast_printer_test_helper.h"

namespace kest::wgsl::writer {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;

// Holds one whole module as source and the exact text expected for it. The name becomes part of
// the test's name through the function at the end of the instantiation, so it must be unique and
// made of letters and digits.
struct ModuleCase {
    const char* name;
    const char* wgsl;
    const char* expected;
};

// Needs no builder, because each case starts from source text; the tests further down that build
// trees by hand use ASTPrinterTest instead.
class ASTPrinterModuleTest : public testing::TestWithParam<ModuleCase> {};

// The full text is compared, so blank lines, indentation and the final line break are all part of
// what a case fixes.
TEST_P(ASTPrinterModuleTest, Prints) {
    EXPECT_EQ(PrintWgsl(GetParam().wgsl), GetParam().expected);
}

// Attributes are placed by what they belong to. Those of a function or a structure member get a
// line of their own above it, while those of variables, parameters and return types stay inline.
// In quiet, the second @diagnostic comes after the parameter list and belongs to the body, so it
// stays in front of the brace. An empty body still takes two lines, and the condition of
// const_assert gains the usual parentheses of a binary expression.
INSTANTIATE_TEST_SUITE_P(
    ,
    ASTPrinterModuleTest,
    testing::Values(
        ModuleCase{"Empty", "", ""},
        ModuleCase{"OnlyCommentsAndSpace", "  // nothing\n/* here */\n", ""},
        // A directive is followed by one blank line, even when nothing else follows.
        ModuleCase{"Enable", "enable f16;", "enable f16;\n\n"},
        // One directive naming two extensions stays one line.
        ModuleCase{"EnableTwo", "enable f16, brisalin_experimental_subgroups;",
                   "enable f16, brisalin_experimental_subgroups;\n\n"},
        // Enables come before diagnostic directives, whatever the source order.
        ModuleCase{"DirectiveOrder",
                   "diagnostic(off, derivative_uniformity);\nenable f16;\n"
                   "diagnostic(warning, brisalin.unreachable_code);\nconst x = 1;",
                   R"(enable f16;
diagnostic(off, derivative_uniformity);
diagnostic(warning, brisalin.unreachable_code);

const x = 1;
)"},
        // Exactly one blank line between declarations, none after the last.
        ModuleCase{"TwoFunctions", "fn a() {}\n\n\n\nfn b() {}", "fn a() {\n}\n\nfn b() {\n}\n"},
        ModuleCase{"Alias", "alias V = vec4<f32>;", "alias V = vec4<f32>;\n"},
        ModuleCase{"ModuleScopeValues",
                   R"(const c : i32 = 1i;
override o = 2.5;
@id(3) override scale : f32 = 1.0f;
var<private> p : f32;
var<workgroup> w : array<u32, 64>;
@group(0) @binding(1) var<uniform> u : U;
@group(1) @binding(0) var<storage, read_write> s : array<f32>;
@group(0) @binding(2) var t : texture_2d<f32>;
const_assert c == 1i;)",
                   R"(const c : i32 = 1i;

override o = 2.5;

@id(3) override scale : f32 = 1.0f;

var<private> p : f32;

var<workgroup> w : array<u32, 64>;

@group(0) @binding(1) var<uniform> u : U;

@group(1) @binding(0) var<storage, read_write> s : array<f32>;

@group(0) @binding(2) var t : texture_2d<f32>;

const_assert (c == 1i);
)"},
        ModuleCase{"Structure",
                   "struct S { a : i32, @align(16) @size(32) b : vec3<f32>, c : array<f32, 4> }",
                   R"(struct S {
  a : i32,
  @align(16) @size(32)
  b : vec3<f32>,
  c : array<f32, 4>,
}
)"},
        ModuleCase{"FunctionHeaders",
                   R"(fn none() {}
fn params(a : i32, @location(1) @interpolate(flat) b : u32) -> f32 { return 1.0; }
@vertex fn vs(@builtin(vertex_index) i : u32) -> @builtin(position) vec4<f32> {
  return vec4<f32>();
}
@compute @workgroup_size(8, 8, 1) fn cs() {}
@fragment fn fs() -> @location(0) @interpolate(perspective, centroid) vec4f { return vec4f(); }
@must_use fn value() -> i32 { return 1; }
@diagnostic(off, derivative_uniformity) fn quiet() @diagnostic(info, brisalin.unreachable_code) {})",
                   R"(fn none() {
}

fn params(a : i32, @location(1) @interpolate(flat) b : u32) -> f32 {
  return 1.0;
}

@vertex
fn vs(@builtin(vertex_index) i : u32) -> @builtin(position) vec4<f32> {
  return vec4<f32>();
}

@compute @workgroup_size(8, 8, 1)
fn cs() {
}

@fragment
fn fs() -> @location(0) @interpolate(perspective, centroid) vec4f {
  return vec4f();
}

@must_use
fn value() -> i32 {
  return 1;
}

@diagnostic(off, derivative_uniformity)
fn quiet() @diagnostic(info, brisalin.unreachable_code) {
}
)"}),
    [](const testing::TestParamInfo<ModuleCase>& info) { return info.param.name; });

// A default-constructed program never went through the reader or a builder; printing it must
// succeed with empty text.
TEST_F(ASTPrinterTest, EmptyProgramPrintsNothing) {
    Program empty;
    Printed printed = PrintProgram(empty);
    EXPECT_TRUE(printed.ok);
    EXPECT_EQ(printed.text, "");
}

TEST_F(ASTPrinterTest, DeclarationsAfterALateDirectiveStillEndCleanly) {
    // A directive that a transform appended after the declarations is printed with the other
    // directives; the declaration before it keeps the blank line that separates declarations.
    b.Func(Source{}, "f", {}, ast::Type{}, {});
    // The order of these two calls is the point of the test: the directive has to come after the
    // function in the list of declarations.
    b.Enable(wgsl::Extension::kF16);
    Printed printed = PrintBuilt(std::move(b));
    EXPECT_TRUE(printed.ok) << printed.errors;
    // The text ends with a blank line because f is not the last declaration in the list, although
    // nothing is printed after it.
    EXPECT_EQ(printed.text, "enable f16;\n\nfn f() {\n}\n\n");
}

// The body is null, which differs from an empty one: the header is followed directly by a line
// break, with no braces.
TEST_F(ASTPrinterTest, FunctionWithoutBodyEndsWithItsHeader) {
    b.AST()->AddFunction(b.create<ast::Function>(
        b.Ident(Source{}, "external"), Vector<const ast::Parameter*, 0>{},
        b.ty(b.Symbols().Register("f32")), nullptr, Vector<const ast::Attribute*, 0>{},
        Vector<const ast::Attribute*, 0>{}));
    Printed printed = PrintBuilt(std::move(b));
    EXPECT_TRUE(printed.ok) << printed.errors;
    EXPECT_EQ(printed.text, "fn external() -> f32\n");
}

// Attributes of the structure itself go above the "struct" keyword, in the same way as those of a
// function.
TEST_F(ASTPrinterTest, StructureAttributesStandOnTheirOwnLine) {
    const ast::StructMember* member =
        b.Member(Source{}, b.Ident(Source{}, "a"), b.ty(b.Symbols().Register("f32")));
    const ast::Attribute* stride = b.Stride(Source{}, 4);
    b.AST()->AddTypeDecl(b.Struct(Source{}, b.Ident(Source{}, "S"),
                                  Vector<const ast::StructMember*, 1>{member},
                                  Vector<const ast::Attribute*, 1>{stride}));
    Printed printed = PrintBuilt(std::move(b));
    EXPECT_TRUE(printed.ok) << printed.errors;
    EXPECT_EQ(printed.text, "@stride(4)\nstruct S {\n  a : f32,\n}\n");
}

/// A structure S whose members have the given offsets, sizes and alignments in the semantic
/// model, as a resolver would lay them out.
class ASTPrinterLayoutTest : public ASTPrinterTest {
  protected:
    // One row of the layout, in bytes, in the order offset, alignment, size. The attributes go
    // only to the syntax tree; the numbers go only to the semantic model.
    struct Layout {
        const char* name;
        uint32_t offset;
        uint32_t align;
        uint32_t size;
        Vector<const ast::Attribute*, 1> attributes;
    };

    // Each member is written as f32 whatever its row says, so gaps in the printed structure come
    // from the given numbers and not from the type.
    void AddStruct(Vector<Layout, 4> layouts) {
        Vector<const ast::StructMember*, 4> members;
        for (const Layout& layout : layouts) {
            members.Push(b.Member(Source{}, b.Ident(Source{}, layout.name),
                                  b.ty(b.Symbols().Register("f32")), layout.attributes));
        }
        b.AST()->AddTypeDecl(b.Struct(Source{}, b.Ident(Source{}, "S"), members));
        // Runs after the structure is built, pairing members[i] with layouts[i]. Registering the
        // semantic member under its syntax node is what ties the offsets to the members being
        // printed.
        for (size_t i = 0; i < layouts.Length(); i++) {
            auto* sem_member = b.create<sem::StructMember>(
                members[i], members[i]->name->symbol, b.Types().GetF32(), static_cast<uint32_t>(i),
                layouts[i].offset, layouts[i].align, layouts[i].size,
                core::type::StructMemberAttributes{});
            b.Sem().Add(members[i], sem_member);
        }
    }
};

TEST_F(ASTPrinterLayoutTest, GapsBecomePaddingMembers) {
    // b sits 12 bytes after the end of a; c follows b without a gap; d is 8 bytes past c, of
    // which 4 are its own alignment.
    AddStruct({{"a", 0, 4, 4, {}}, {"b", 16, 4, 4, {}}, {"c", 20, 4, 4, {}}, {"d", 32, 8, 4, {}}});
    Printed printed = PrintBuilt(std::move(b));
    EXPECT_TRUE(printed.ok) << printed.errors;
    // a ends at 0 + 4 = 4 and b starts at 16, so the first padding is 12 bytes. b ends at 20,
    // where c starts, so nothing goes between them. c ends at 24, already a multiple of d's
    // alignment of 8, and d starts at 32, which leaves 8 bytes. Padding members are numbered by
    // themselves, not by their position in the structure.
    EXPECT_EQ(printed.text, R"(struct S {
  a : f32,
  @size(12)
  padding_0 : u32,
  b : f32,
  c : f32,
  @size(8)
  padding_1 : u32,
  d : f32,
}
)");
}

// The first gap lies before padding_1 and padding_2, yet its name must avoid them as well, so
// names of later members count too. The first free number is 3, and the next gap takes 4. Each gap
// is 4 bytes: 4 to 8, then 12 to 16.
TEST_F(ASTPrinterLayoutTest, PaddingNamesAvoidMemberNames) {
    AddStruct(
        {{"padding_0", 0, 4, 4, {}}, {"padding_1", 8, 4, 4, {}}, {"padding_2", 16, 4, 4, {}}});
    Printed printed = PrintBuilt(std::move(b));
    EXPECT_EQ(printed.text, R"(struct S {
  padding_0 : f32,
  @size(4)
  padding_3 : u32,
  padding_1 : f32,
  @size(4)
  padding_4 : u32,
  padding_2 : f32,
}
)");
}

// WGSL has no offset attribute, so it is kept only as a comment. The position is really set by the
// padding, worked out from the semantic offset: 16 - 4 = 12 bytes. The 16u in the attribute only
// supplies the text of the comment.
TEST_F(ASTPrinterLayoutTest, OffsetAttributesBecomeComments) {
    auto* offset = b.create<ast::StructMemberOffsetAttribute>(
        b.Literal(Source{}, 16u, ast::IntLiteralExpression::Suffix::kU));
    AddStruct({{"a", 0, 4, 4, {}}, {"b", 16, 4, 4, {offset}}});
    Printed printed = PrintBuilt(std::move(b));
    EXPECT_TRUE(printed.ok) << printed.errors;
    EXPECT_EQ(printed.text, R"(struct S {
  a : f32,
  @size(12)
  padding_0 : u32,
  /* @offset(16u) */
  b : f32,
}
)");
}

TEST_F(ASTPrinterTest, UnknownDeclarationsFailThePrint) {
    // A statement in the declaration list is no declaration the printer knows.
    b.AST()->global_declarations.Push(b.Return(Source{}));
    Printed printed = PrintBuilt(std::move(b));
    EXPECT_FALSE(printed.ok);
    // The message names the class of the node, so renaming or moving that class changes the
    // expected text.
    EXPECT_THAT(printed.errors,
                testing::HasSubstr("unknown global declaration: kest::ast::ReturnStatement"));
    // Besides the diagnostic, exactly one internal error is raised, and its message has nothing
    // after the macro's name.
    EXPECT_THAT(ice.Messages(), ElementsAre("KEST_UNREACHABLE "));
}

}  // namespace
}  // namespace kest::wgsl::writer
