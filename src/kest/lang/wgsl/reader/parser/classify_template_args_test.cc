// Tests of template-list classification: kinds, splits, errors, nesting and small stacks.

#include "kest/lang/wgsl/reader/parser/classify_template_args.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "gtest/gtest.h"
#include "kest/lang/wgsl/reader/parser/lexer.h"
#include "kest/lang/wgsl/reader/parser/token.h"
#include "kest/utils/diagnostic/source.h"
#include "kest/utils/ice/ice_capture_for_testing.h"
#include "kest/utils/test/small_stack.h"

namespace kest::wgsl::reader {
namespace {

using Type = Token::Type;

struct Classified {
    std::unique_ptr<Source::File> file;
    std::vector<Token> tokens;
};

Classified LexAndClassify(std::string_view text) {
    Classified result;
    result.file = std::make_unique<Source::File>("test.wgsl", text);
    Lexer lexer(result.file.get());
    result.tokens = lexer.Lex();
    ClassifyTemplateArguments(result.tokens);
    return result;
}

/// The tokens in a compact form: a template-list start as "T<" and end as "T>", a placeholder as
/// "ph", identifiers and literals by their text, everything else by its display name; the final
/// end-of-file token is left out.
std::string Render(const std::vector<Token>& tokens) {
    std::string out;
    for (const Token& token : tokens) {
        std::string text;
        switch (token.type()) {
            case Type::kEndOfFile:
                continue;
            case Type::kTemplateArgsStart:
                text = "T<";
                break;
            case Type::kTemplateArgsEnd:
                text = "T>";
                break;
            case Type::kPlaceholder:
                text = "ph";
                break;
            case Type::kIdentifier:
                text = token.to_str();
                break;
            case Type::kIntegerLiteral:
                text = std::to_string(token.to_i64());
                break;
            default:
                text = std::string(Token::TypeToName(token.type()));
                break;
        }
        if (!out.empty()) {
            out += ' ';
        }
        out += text;
    }
    return out;
}

struct ClassifyCase {
    std::string_view text;
    std::string_view expected;
};

class ClassifyTemplateArgumentsTest : public testing::TestWithParam<ClassifyCase> {};

TEST_P(ClassifyTemplateArgumentsTest, Kinds) {
    const ClassifyCase& c = GetParam();
    Classified classified = LexAndClassify(c.text);
    EXPECT_EQ(Render(classified.tokens), c.expected);
    EXPECT_EQ(classified.tokens.back().type(), Type::kEndOfFile);
}

INSTANTIATE_TEST_SUITE_P(
    TemplateLists,
    ClassifyTemplateArgumentsTest,
    testing::Values(
        ClassifyCase{"array<f32, 4>", "array T< f32 , 4 T>"},
        ClassifyCase{"vec2<i32>(1, 2)", "vec2 T< i32 T> ( 1 , 2 )"},
        ClassifyCase{"a<b>c", "a T< b T> c"},
        ClassifyCase{"a<b>", "a T< b T>"},
        ClassifyCase{"var<storage> x", "var T< storage T> x"},
        ClassifyCase{"var<storage, read_write>", "var T< storage , read_write T>"},
        ClassifyCase{"bitcast<u32>(x)", "bitcast T< u32 T> ( x )"},
        ClassifyCase{"ptr<function, array<i32, 2>>", "ptr T< function , array T< i32 , 2 T> T>"},
        // A closing ">>" is split into two list ends, the first closing the inner list.
        ClassifyCase{"array<vec4<f32>>", "array T< vec4 T< f32 T> T>"},
        ClassifyCase{"a<b<c>>", "a T< b T< c T> T>"},
        ClassifyCase{"a<b<c<d>>>", "a T< b T< c T< d T> T> T>"},
        // A closing ">=" or ">>=" leaves its rest behind: an "=" after the last list end.
        ClassifyCase{"x<y>=z", "x T< y T> = z"},
        ClassifyCase{"a<b>=c", "a T< b T> = c"},
        ClassifyCase{"a<b<c>>=d", "a T< b T< c T> T> = d"},
        ClassifyCase{"a<b>>=c", "a T< b T> >= ph c"},
        ClassifyCase{"a<b>>c", "a T< b T> > c"},
        // Groups: a ">" inside parentheses or brackets cannot close a list opened outside them.
        ClassifyCase{"a<(b>c)>", "a T< ( b > c ) T>"},
        ClassifyCase{"a<b[c>d]>", "a T< b [ c > d ] T>"},
        ClassifyCase{"array<f32, select(1, 2, a<b)>", "array T< f32 , select ( 1 , 2 , a < b ) T>"},
        ClassifyCase{"f(a<b, c>d)", "f ( a T< b , c T> d )"},
        ClassifyCase{"f(a<b)", "f ( a < b )"},
        ClassifyCase{"a[b<c]>d", "a [ b < c ] > d"},
        ClassifyCase{"(a<b)>c", "( a < b ) > c"},
        ClassifyCase{")a<b>", ") a T< b T>"},
        ClassifyCase{"))a<b>", ") ) a T< b T>"}));

// What comes before a list's first candidate changes no token, and the groups opened there are
// counted as they would be: a "<" that closes finds its ">" at the depth it opened at.
INSTANTIATE_TEST_SUITE_P(
    BeforeTheFirstCandidate,
    ClassifyTemplateArgumentsTest,
    testing::Values(ClassifyCase{"f(x) a<b>", "f ( x ) a T< b T>"},
                    ClassifyCase{"((x a<b>", "( ( x a T< b T>"},
                    ClassifyCase{"((x a<b)>", "( ( x a < b ) >"},
                    ClassifyCase{"(x; a<b>", "( x ; a T< b T>"},
                    ClassifyCase{"x = (y) > a<b>c", "x = ( y ) > a T< b T> c"},
                    ClassifyCase{"x >> y && a<b>", "x >> ph y && ph a T< b T>"},
                    ClassifyCase{"< a<b>", "< a T< b T>"},
                    ClassifyCase{"1 < 2; f(a<b, c>d)", "1 < 2 ; f ( a T< b , c T> d )"},
                    ClassifyCase{"x y z", "x y z"}));

INSTANTIATE_TEST_SUITE_P(Comparisons,
                         ClassifyTemplateArgumentsTest,
                         testing::Values(ClassifyCase{"a < b && c > d", "a < b && ph c > d"},
                                         ClassifyCase{"a<b || c>d", "a < b || c > d"},
                                         ClassifyCase{"(a<b && c>d)", "( a < b && ph c > d )"},
                                         ClassifyCase{"a<b>c && d", "a T< b T> c && ph d"},
                                         ClassifyCase{"a < b; c > d", "a < b ; c > d"},
                                         ClassifyCase{"a<b: c>d", "a < b : c > d"},
                                         ClassifyCase{"a<b = c>d", "a < b = c > d"},
                                         ClassifyCase{"a<b{c>d", "a < b { c > d"},
                                         ClassifyCase{"a <= b > c", "a <= b > c"},
                                         ClassifyCase{"a >= b", "a >= ph b"},
                                         ClassifyCase{"a >> b", "a >> ph b"},
                                         ClassifyCase{"a < b < c", "a < b < c"},
                                         ClassifyCase{"1 < 2 > 3", "1 < 2 > 3"},
                                         // Only identifiers, var and bitcast start candidates.
                                         ClassifyCase{"fn<T>", "fn < T >"},
                                         ClassifyCase{"let<T>", "let < T >"},
                                         ClassifyCase{"a.b<c>", "a . b T< c T>"},
                                         ClassifyCase{"a<<b>", "a << b >"},
                                         ClassifyCase{"", ""}));

TEST(ClassifyTemplateArgumentsTest, SplitKeepsSources) {
    Classified classified = LexAndClassify("array<vec4<f32>>=x");
    // array < vec4 < f32 >>= ph ph x end
    ASSERT_EQ(classified.tokens.size(), 10u);
    const Token& inner_end = classified.tokens[5];
    const Token& outer_end = classified.tokens[6];
    const Token& rest = classified.tokens[7];
    EXPECT_EQ(inner_end.type(), Type::kTemplateArgsEnd);
    EXPECT_EQ(outer_end.type(), Type::kTemplateArgsEnd);
    EXPECT_EQ(rest.type(), Type::kEqual);
    EXPECT_EQ(inner_end.source().range.begin.column, 15u);
    EXPECT_EQ(inner_end.source().range.end.column, 18u);
    EXPECT_EQ(outer_end.source().range.begin.column, 16u);
    EXPECT_EQ(outer_end.source().range.end.column, 18u);
    EXPECT_EQ(rest.source().range.begin.column, 17u);
    EXPECT_EQ(rest.source().range.end.column, 18u);
    EXPECT_EQ(classified.tokens[1].source().range.begin.column, 6u);
    EXPECT_EQ(classified.tokens[3].source().range.begin.column, 11u);
}

TEST(ClassifyTemplateArgumentsTest, ListEndingInErrorIsClassifiedUpToIt) {
    Classified classified = LexAndClassify("vec2<f32> $");
    EXPECT_EQ(Render(classified.tokens), "vec2 T< f32 T> error");
    EXPECT_EQ(classified.tokens.back().type(), Type::kError);
}

TEST(ClassifyTemplateArgumentsTest, ManyPendingCandidates) {
    // More candidates than the stack's inline room, each closed in turn.
    constexpr int kDepth = 100;
    std::string text;
    std::string expected;
    for (int i = 0; i < kDepth; i++) {
        text += "a<";
        expected += "a T< ";
    }
    text += "b";
    expected += "b";
    for (int i = 0; i < kDepth; i++) {
        text += ">";
        expected += " T>";
    }
    EXPECT_EQ(Render(LexAndClassify(text).tokens), expected);
}

TEST(ClassifyTemplateArgumentsTest, PlaceholderMissingIsAnInternalErrorAndChangesNothing) {
    // A list that Lex cannot make: ">>" without its placeholder, right before the end.
    Source source;
    std::vector<Token> tokens;
    tokens.emplace_back(Type::kIdentifier, source, std::string_view("a"));
    tokens.emplace_back(Type::kLessThan, source);
    tokens.emplace_back(Type::kIdentifier, source, std::string_view("b"));
    tokens.emplace_back(Type::kShiftRight, source);
    tokens.emplace_back(Type::kEndOfFile, source);

    ICECaptureForTesting capture;
    ClassifyTemplateArguments(tokens);
    ASSERT_EQ(capture.Reports().size(), 1u);
    EXPECT_EQ(capture.Reports()[0].message,
              "KEST_ASSERT(token[1].type() == Token::Type::kPlaceholder)");
    EXPECT_EQ(capture.Reports()[0].file,
              "src/kest/lang/wgsl/reader/parser/classify_template_args.cc");

    EXPECT_EQ(tokens[1].type(), Type::kLessThan);
    EXPECT_EQ(tokens[3].type(), Type::kShiftRight);
    EXPECT_EQ(tokens[4].type(), Type::kEndOfFile);
}

TEST(ClassifyTemplateArgumentsTest, EmptyListIsLeftAlone) {
    std::vector<Token> tokens;
    ClassifyTemplateArguments(tokens);
    EXPECT_TRUE(tokens.empty());
}

/// Runs `body` on a thread whose stack is 1 MiB, so that recursion proportional to the input would
/// overflow it.
void RunWithSmallStack(void (*body)()) {
    ::kest::test::RunOnSmallStack(body, 1 << 20);
}

/// The number of template-list starts and ends together, after checking that they pair up.
size_t CountTemplateTokens(const std::vector<Token>& tokens) {
    size_t starts = 0;
    size_t ends = 0;
    for (const Token& token : tokens) {
        starts += token.type() == Type::kTemplateArgsStart;
        ends += token.type() == Type::kTemplateArgsEnd;
    }
    EXPECT_EQ(starts, ends);
    return starts + ends;
}

TEST(ClassifyTemplateArgumentsTest, DeepNestingOnASmallStack) {
    RunWithSmallStack([] {
        constexpr size_t kDepth = 100000;

        // Deeply nested template lists, closed by ">>" pairs.
        std::string lists;
        for (size_t i = 0; i < kDepth; i++) {
            lists += "a<";
        }
        lists += "b";
        for (size_t i = 0; i < kDepth / 2; i++) {
            lists += ">>";
        }
        EXPECT_EQ(CountTemplateTokens(LexAndClassify(lists).tokens), 2 * kDepth);

        // Deep parentheses and brackets, each holding a list closed inside it.
        std::string groups;
        for (size_t i = 0; i < kDepth; i++) {
            groups += (i % 2) ? "[a<" : "(a<";
        }
        groups += "b";
        for (size_t i = kDepth; i > 0; i--) {
            groups += ((i - 1) % 2) ? ">]" : ">)";
        }
        EXPECT_EQ(CountTemplateTokens(LexAndClassify(groups).tokens), 2 * kDepth);

        // The same groups with every candidate abandoned by its closing parenthesis.
        std::string abandoned;
        for (size_t i = 0; i < kDepth; i++) {
            abandoned += "(a<";
        }
        abandoned += "b" + std::string(kDepth, ')');
        EXPECT_EQ(CountTemplateTokens(LexAndClassify(abandoned).tokens), 0u);

        // Unbalanced: a long run of "<" with nothing to close them, then stray ">".
        std::string open(kDepth, '<');
        open = "a" + open + std::string(kDepth, '>');
        Classified unbalanced = LexAndClassify(open);
        EXPECT_EQ(unbalanced.tokens.back().type(), Type::kEndOfFile);
    });
}

}  // namespace
}  // namespace kest::wgsl::reader
