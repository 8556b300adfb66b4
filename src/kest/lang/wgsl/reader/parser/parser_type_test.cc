// Tests of the rules that read declared names and types.

#include <string>

#include "gtest/gtest.h"
#include "kest/lang/wgsl/reader/parser/parser_test_helper.h"

namespace kest::wgsl::reader {
namespace {

using ParserTypeTest = ParserTest;

// The words that no declaration may take as its name.
constexpr const char* kReservedWords[] = {
    "as",
    "do",
    "of",
    "asm",
    "get",
    "mod",
    "mut",
    "new",
    "nil",
    "pub",
    "ref",
    "set",
    "std",
    "try",
    "use",
    "NULL",
    "Self",
    "auto",
    "cast",
    "enum",
    "from",
    "goto",
    "impl",
    "lowp",
    "meta",
    "move",
    "null",
    "pass",
    "priv",
    "self",
    "this",
    "type",
    "wgsl",
    "with",
    "async",
    "await",
    "catch",
    "class",
    "crate",
    "final",
    "highp",
    "macro",
    "match",
    "patch",
    "snorm",
    "super",
    "throw",
    "trait",
    "union",
    "unorm",
    "using",
    "where",
    "yield",
    "active",
    "become",
    "common",
    "delete",
    "demote",
    "export",
    "extern",
    "filter",
    "friend",
    "import",
    "inline",
    "layout",
    "module",
    "public",
    "shared",
    "sizeof",
    "smooth",
    "static",
    "target",
    "typeid",
    "typeof",
    "unless",
    "unsafe",
    "alignas",
    "alignof",
    "compile",
    "concept",
    "extends",
    "finally",
    "fxgroup",
    "mediump",
    "mutable",
    "nullptr",
    "package",
    "precise",
    "require",
    "typedef",
    "unsized",
    "varying",
    "virtual",
    "abstract",
    "co_await",
    "co_yield",
    "coherent",
    "debugger",
    "decltype",
    "explicit",
    "external",
    "noexcept",
    "noinline",
    "operator",
    "premerge",
    "readonly",
    "register",
    "resource",
    "restrict",
    "template",
    "typename",
    "volatile",
    "attribute",
    "co_return",
    "consteval",
    "constexpr",
    "constinit",
    "interface",
    "namespace",
    "partition",
    "precision",
    "protected",
    "writeonly",
    "const_cast",
    "implements",
    "instanceof",
    "packoffset",
    "regardless",
    "subroutine",
    "groupshared",
    "macro_rules",
    "static_cast",
    "asm_fragment",
    "column_major",
    "dynamic_cast",
    "thread_local",
    "binding_array",
    "noperspective",
    "pixelfragment",
    "static_assert",
    "nointerpolation",
    "compile_fragment",
    "demote_to_helper",
    "reinterpret_cast",
};

// `Make` starts afresh for each word, so `Errors()` holds only that word's message. None of these
// words has a token type of its own, unlike `if`, so the refusal must come from a check of the
// name's text.
TEST_F(ParserTypeTest, EveryReservedWordIsRefusedAsAName) {
    // Pins the size of the list: a word added or dropped must change this count too, so that no
    // word leaves the test unnoticed.
    EXPECT_EQ(std::size(kReservedWords), 144u);
    for (const char* word : kReservedWords) {
        SCOPED_TRACE(word);
        // The trailing "x" gives the parser a second token, which shows below how far it moved
        // after the error.
        Parser& p = Make(std::string(word) + " x");
        EXPECT_TRUE(p.expect_identifier("test", "identifier").errored);
        EXPECT_EQ(Errors(), std::string("1:1: '") + word + "' is a reserved keyword");
        // The word is consumed and the parser keeps its place.
        EXPECT_EQ(p.peek().to_str(), "x");
        // An errored result alone does not stop the parser. Here the bad name was stepped over,
        // while `KeywordIsNoIdentifier` below shows the case that does stop it.
        EXPECT_TRUE(p.keep_parsing());
    }
}

// Near misses show that a word is refused only when it matches whole and in the same case: "NULL"
// and "null" are both in the list but "Null" passes, "types" and "nullptr_t" run on past a
// reserved word, and "a" is only the start of "as".
TEST_F(ParserTypeTest, NamesCloseToReservedWordsAreAccepted) {
    for (const char* word : {"Type", "selfish", "types", "a", "nullptr_t", "NULLs", "Null",
                             "reinterpret_cast2", "static_asserts"}) {
        SCOPED_TRACE(word);
        Parser& p = Make(word);
        auto name = p.expect_identifier("test", "identifier");
        // ASSERT rather than EXPECT, since the next check reads through `name.value`. A failure
        // also ends the loop, leaving the later words untried.
        ASSERT_FALSE(name.errored);
        EXPECT_EQ(name.value->symbol.Name(), word);
        EXPECT_EQ(Errors(), "");
    }
}

TEST_F(ParserTypeTest, ReservedWordsInDeclarations) {
    // The same refusal seen through a whole module: `var ` fills columns 1 to 4, so the error
    // points at the name in column 5 and the parse as a whole fails.
    EXPECT_FALSE(ParseModule("var self : i32;"));
    EXPECT_EQ(Errors(), "1:5: 'self' is a reserved keyword");

    EXPECT_TRUE(ParseModule("var Type : i32;\nvar selfish : i32;"));
    EXPECT_EQ(Module(), "var Type : i32;\nvar selfish : i32;");

    // Type names are left to the resolver.
    EXPECT_TRUE(ParseModule("var x : Self;"));
    EXPECT_EQ(Module(), "var x : Self;");
}

// `if` has its own token type, so it fails as a wrong token and not as a reserved word. This
// message names the context passed by the caller, which the reserved-word message leaves out.
TEST_F(ParserTypeTest, KeywordIsNoIdentifier) {
    Parser& p = Make("if");
    EXPECT_TRUE(p.expect_identifier("struct declaration", "identifier").errored);
    EXPECT_EQ(Errors(), "1:1: expected identifier for struct declaration");
    EXPECT_TRUE(p.peek_is(Token::Type::kIf));  // nothing consumed
    // With the token left in place the parser reports that it cannot go on, the opposite of the
    // result for a reserved word.
    EXPECT_FALSE(p.keep_parsing());

    // `struct ` takes seven columns, which puts the keyword in column 8.
    EXPECT_FALSE(ParseModule("struct if {}"));
    EXPECT_EQ(Errors(), "1:8: expected identifier for struct declaration");
}

// One parameter of the suite: the text to parse, the form the printer gives its tree, and the
// range that both the expression and its identifier must have. End columns lie one past the last
// character, so the three characters of "f32" give 1:1-1:4.
struct TypeCase {
    const char* text;
    const char* tree;
    const char* source;
};

// GoogleTest finds this operator through the type's namespace and prints the parsed text for a
// failing case, where it would otherwise dump the struct's bytes.
std::ostream& operator<<(std::ostream& out, const TypeCase& c) {
    return out << c.text;
}

class ParserTypeSpecifierTest : public ParserTest, public testing::WithParamInterface<TypeCase> {};

TEST_P(ParserTypeSpecifierTest, Tree) {
    Parser& p = Make(GetParam().text);
    auto type = p.type_specifier();
    EXPECT_EQ(Errors(), "");
    // Stops the test here on no match, because the checks below dereference `type.value.expr`.
    ASSERT_TRUE(type.matched);
    EXPECT_EQ(TreePrinter::Print(type.value.expr), GetParam().tree);
    EXPECT_EQ(Describe(type.value.expr->source), GetParam().source);
    // The identifier must span its template list up to the closing ">", not just the name in front
    // of it.
    EXPECT_EQ(Describe(type.value.expr->identifier->source), GetParam().source);
}

// The tree may differ from the text: a trailing comma is dropped from the tree yet counted in the
// range (10 characters, so end column 11), and `N + 1` prints in parentheses. In
// `array<vec4<f32>>` the final ">>" has to close two lists, though it reads like a shift.
INSTANTIATE_TEST_SUITE_P(
    All,
    ParserTypeSpecifierTest,
    testing::Values(TypeCase{"f32", "f32", "1:1-1:4"},
                    TypeCase{"vec3<f32>", "vec3<f32>", "1:1-1:10"},
                    TypeCase{"vec3<f32,>", "vec3<f32>", "1:1-1:11"},
                    TypeCase{"array<f32, 4>", "array<f32, 4>", "1:1-1:14"},
                    TypeCase{"ptr<function, i32, read_write>", "ptr<function, i32, read_write>",
                             "1:1-1:31"},
                    TypeCase{"array<f32, N + 1>", "array<f32, (N + 1)>", "1:1-1:18"},
                    TypeCase{"array<vec4<f32>>", "array<vec4<f32>>", "1:1-1:17"},
                    TypeCase{"texture_storage_2d<rgba8unorm, write>",
                             "texture_storage_2d<rgba8unorm, write>", "1:1-1:38"}));

// The parser does not sort arguments into types and values: `f32` arrives as an identifier
// expression and `4` as an integer literal, both in the same list.
TEST_F(ParserTypeTest, TemplateArgumentsAreExpressions) {
    Parser& p = Make("array<f32, 4>");
    auto type = p.type_specifier();
    auto* templated = type.value.expr->identifier->As<ast::TemplatedIdentifier>();
    ASSERT_NE(templated, nullptr);
    // The exact length is asserted first because the next lines index both elements.
    ASSERT_EQ(templated->arguments.Length(), 2u);
    EXPECT_TRUE(templated->arguments[0]->Is<ast::IdentifierExpression>());
    EXPECT_TRUE(templated->arguments[1]->Is<ast::IntLiteralExpression>());

    // Without a list the identifier is the plain kind, so code that wants arguments has to test
    // for the templated kind first.
    Parser& q = Make("f32");
    EXPECT_FALSE(q.type_specifier().value.expr->identifier->Is<ast::TemplatedIdentifier>());
}

// With no ">" to pair with, the "<" is not turned into `kTemplateArgsStart`. The type is then just
// `vec3`, and the rest stays for the caller to read as a comparison.
TEST_F(ParserTypeTest, UnpairedLessThanEndsTheType) {
    Parser& p = Make("vec3<f32");
    auto type = p.type_specifier();
    ASSERT_TRUE(type.matched);
    EXPECT_EQ(TreePrinter::Print(type.value.expr), "vec3");
    // The type is compared, not the name, as `TypeToName` gives "<" for both kinds.
    EXPECT_TRUE(p.peek_is(Token::Type::kLessThan));
}

// No match is a third outcome besides success and error: neither flag is set and the literal stays
// unread, so a caller can try another rule.
TEST_F(ParserTypeTest, NotAType) {
    Parser& p = Make("1");
    auto type = p.type_specifier();
    EXPECT_FALSE(type.matched);
    EXPECT_FALSE(type.errored);
    EXPECT_TRUE(p.peek_is(Token::Type::kIntegerLiteral));
}

TEST_F(ParserTypeTest, TemplateListErrors) {
    // The "<" is in column 5, so the missing argument is reported at the ">" in column 6.
    Parser& p = Make("vec3<> x");
    EXPECT_TRUE(p.type_specifier().errored);
    EXPECT_EQ(Errors(), "1:6: expected expression for type template argument list");
    // Recovery consumed the ">".
    EXPECT_EQ(p.peek().to_str(), "x");

    // Two arguments without a comma: the error points at the `4` in column 11, the token found
    // where the comma was due.
    Parser& q = Make("array<f32 4>");
    EXPECT_TRUE(q.type_specifier().errored);
    EXPECT_EQ(Errors(), "1:11: expected ',' for type template argument list");
}

// The flag says whether the type may be left out. With true a bare `x` succeeds and its type tests
// as false; with false the ":" is required.
TEST_F(ParserTypeTest, TypedNames) {
    Parser& p = Make("x");
    auto untyped = p.expect_typed_identifier("'let' declaration", true);
    ASSERT_FALSE(untyped.errored);
    EXPECT_EQ(untyped.value.name->symbol.Name(), "x");
    EXPECT_FALSE(untyped.value.type);

    Parser& q = Make("x : vec2<i32>");
    auto typed = q.expect_typed_identifier("parameter", false);
    ASSERT_FALSE(typed.errored);
    EXPECT_EQ(TreePrinter::Print(typed.value.type.expr), "vec2<i32>");

    // Once the ":" is read a type must follow, even where the flag allows none, so the error falls
    // on the "=" in column 5.
    Parser& r = Make("x : = 1");
    EXPECT_TRUE(r.expect_typed_identifier("'let' declaration", true).errored);
    EXPECT_EQ(Errors(), "1:5: invalid type for 'let' declaration");

    // The same bare name as in the first case, now with the flag false: the error lies on the
    // token after the name.
    Parser& s = Make("a)");
    EXPECT_TRUE(s.expect_typed_identifier("parameter", false).errored);
    EXPECT_EQ(Errors(), "1:2: expected ':' for parameter");
}

}  // namespace
}  // namespace kest::wgsl::reader
