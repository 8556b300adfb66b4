// Tests of the lexer: positions, punctuation, keywords, identifiers, literals and errors.

#include "kest/lang/wgsl/reader/parser/lexer.h"

#include <pthread.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <ostream>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "gtest/gtest.h"
#include "kest/lang/wgsl/reader/parser/token.h"
#include "kest/utils/diagnostic/source.h"

namespace kest::wgsl::reader {

void PrintTo(Token::Type type, std::ostream* out) {
    *out << "'" << Token::TypeToName(type) << "' (" << static_cast<int>(type) << ")";
}

namespace {

using Type = Token::Type;

/// A source file and the tokens lexed from it; the file outlives the tokens that view it.
struct Lexed {
    std::unique_ptr<Source::File> file;
    std::vector<Token> tokens;
};

Lexed LexText(std::string_view text) {
    Lexed lexed;
    lexed.file = std::make_unique<Source::File>("test.wgsl", text);
    Lexer lexer(lexed.file.get());
    lexed.tokens = lexer.Lex();
    return lexed;
}

/// A line and column pair, for compact tables.
struct At {
    size_t line;
    size_t column;
};

void ExpectRange(const Token& token, At begin, At end) {
    EXPECT_EQ(token.source().range.begin.line, begin.line);
    EXPECT_EQ(token.source().range.begin.column, begin.column);
    EXPECT_EQ(token.source().range.end.line, end.line);
    EXPECT_EQ(token.source().range.end.column, end.column);
}

/// Checks that the list is well formed: it ends with exactly one end-of-file or error token.
void ExpectTerminated(const std::vector<Token>& tokens) {
    ASSERT_FALSE(tokens.empty());
    for (size_t i = 0; i + 1 < tokens.size(); i++) {
        EXPECT_NE(tokens[i].type(), Type::kEndOfFile) << "at " << i;
        EXPECT_NE(tokens[i].type(), Type::kError) << "at " << i;
    }
    Type last = tokens.back().type();
    EXPECT_TRUE(last == Type::kEndOfFile || last == Type::kError);
}

// --- Positions, blankspace and the end of file ---------------------------------------------------

TEST(LexerTest, EmptyFileEndsAtTheStart) {
    Lexed lexed = LexText("");
    ASSERT_EQ(lexed.tokens.size(), 1u);
    EXPECT_EQ(lexed.tokens[0].type(), Type::kEndOfFile);
    ExpectRange(lexed.tokens[0], {1, 1}, {1, 1});
    EXPECT_EQ(lexed.tokens[0].source().file, lexed.file.get());
}

TEST(LexerTest, SpacesOnlyEndAfterThem) {
    Lexed lexed = LexText("   ");
    ASSERT_EQ(lexed.tokens.size(), 1u);
    EXPECT_EQ(lexed.tokens[0].type(), Type::kEndOfFile);
    ExpectRange(lexed.tokens[0], {1, 4}, {1, 4});
}

TEST(LexerTest, FinalLineBreakAddsNoLine) {
    Lexed lexed = LexText("a\n");
    ASSERT_EQ(lexed.tokens.size(), 2u);
    EXPECT_EQ(lexed.tokens[0].type(), Type::kIdentifier);
    EXPECT_EQ(lexed.tokens[0].to_str_view(), "a");
    ExpectRange(lexed.tokens[0], {1, 1}, {1, 2});
    EXPECT_EQ(lexed.tokens[1].type(), Type::kEndOfFile);
    ExpectRange(lexed.tokens[1], {1, 2}, {1, 2});
}

struct PositionCase {
    std::string_view text;
    /// Where the one identifier of the text lies.
    At begin;
    At end;
};

class LexerPositionTest : public testing::TestWithParam<PositionCase> {};

TEST_P(LexerPositionTest, IdentifierLiesThere) {
    const PositionCase& c = GetParam();
    Lexed lexed = LexText(c.text);
    ASSERT_EQ(lexed.tokens.size(), 2u) << lexed.tokens[0].to_str();
    EXPECT_EQ(lexed.tokens[0].type(), Type::kIdentifier);
    EXPECT_EQ(lexed.tokens[0].to_str_view(), "x");
    ExpectRange(lexed.tokens[0], c.begin, c.end);
    EXPECT_EQ(lexed.tokens[1].type(), Type::kEndOfFile);
}

INSTANTIATE_TEST_SUITE_P(
    Blankspace,
    LexerPositionTest,
    testing::Values(
        // A tab is one column.
        PositionCase{"\tx", {1, 2}, {1, 3}},
        PositionCase{" \t x", {1, 4}, {1, 5}},
        // The left-to-right and right-to-left marks are blankspace of three bytes each.
        PositionCase{"\xE2\x80\x8Ex", {1, 4}, {1, 5}},
        PositionCase{"\xE2\x80\x8F x", {1, 5}, {1, 6}},
        // Every line break starts a new line; CR LF is one break.
        PositionCase{"\n\n  x", {3, 3}, {3, 4}},
        PositionCase{"\r\nx", {2, 1}, {2, 2}},
        PositionCase{"\r\rx", {3, 1}, {3, 2}},
        PositionCase{"\vx", {2, 1}, {2, 2}},
        PositionCase{"\fx", {2, 1}, {2, 2}},
        PositionCase{"\xC2\x85x", {2, 1}, {2, 2}},
        PositionCase{"\xE2\x80\xA8x", {2, 1}, {2, 2}},
        PositionCase{"\xE2\x80\xA9x", {2, 1}, {2, 2}},
        PositionCase{"\n\n\nx\n\n\n", {4, 1}, {4, 2}},
        // Comments of both kinds, nested block comments, comments across lines.
        PositionCase{"// a comment\nx", {2, 1}, {2, 2}},
        PositionCase{"//\nx//", {2, 1}, {2, 2}},
        PositionCase{"/**/x", {1, 5}, {1, 6}},
        PositionCase{"/* a /* b */ c */x", {1, 18}, {1, 19}},
        PositionCase{"/* a\n b /* c\n */ d\n */ x", {4, 5}, {4, 6}},
        PositionCase{"/* */ /* */\t// \n x", {2, 2}, {2, 3}},
        PositionCase{"/* // */x", {1, 9}, {1, 10}},
        PositionCase{"// /* \nx", {2, 1}, {2, 2}},
        PositionCase{"/*/ */x", {1, 7}, {1, 8}},
        // "/*" split over two lines opens nothing inside a comment.
        PositionCase{"/* /\n* */x", {2, 5}, {2, 6}},
        // Columns count bytes.
        PositionCase{"/* \xC3\xA9 */x", {1, 9}, {1, 10}}));

// --- Punctuation and keywords --------------------------------------------------------------------

struct KindCase {
    std::string_view text;
    Type type;
};

class LexerPunctuationTest : public testing::TestWithParam<KindCase> {};

TEST_P(LexerPunctuationTest, Punctuation) {
    const KindCase& c = GetParam();
    Lexed lexed = LexText(c.text);
    ASSERT_GE(lexed.tokens.size(), 2u);
    const Token& token = lexed.tokens[0];
    EXPECT_EQ(token.type(), c.type);
    EXPECT_EQ(Token::TypeToName(token.type()), c.text);
    ExpectRange(token, {1, 1}, {1, 1 + c.text.size()});
    EXPECT_EQ(token.to_i64(), 0);
    EXPECT_EQ(token.to_str(), "");

    ASSERT_EQ(lexed.tokens.size(), 2 + Token::NumPlaceholders(c.type));
    EXPECT_EQ(lexed.tokens.back().type(), Type::kEndOfFile);
    ExpectRange(lexed.tokens.back(), {1, 1 + c.text.size()}, {1, 1 + c.text.size()});
}

INSTANTIATE_TEST_SUITE_P(All,
                         LexerPunctuationTest,
                         testing::Values(KindCase{"&", Type::kAmpersand},
                                         KindCase{"&&", Type::kAmpersandAmpersand},
                                         KindCase{"->", Type::kArrow},
                                         KindCase{"@", Type::kAt},
                                         KindCase{"/", Type::kSlash},
                                         KindCase{"!", Type::kExclamation},
                                         KindCase{"[", Type::kBracketLeft},
                                         KindCase{"]", Type::kBracketRight},
                                         KindCase{"{", Type::kBraceLeft},
                                         KindCase{"}", Type::kBraceRight},
                                         KindCase{":", Type::kColon},
                                         KindCase{",", Type::kComma},
                                         KindCase{"=", Type::kEqual},
                                         KindCase{"==", Type::kEqualEqual},
                                         KindCase{">", Type::kGreaterThan},
                                         KindCase{">=", Type::kGreaterThanEqual},
                                         KindCase{">>", Type::kShiftRight},
                                         KindCase{"<", Type::kLessThan},
                                         KindCase{"<=", Type::kLessThanEqual},
                                         KindCase{"<<", Type::kShiftLeft},
                                         KindCase{"%", Type::kPercent},
                                         KindCase{"-", Type::kMinus},
                                         KindCase{"--", Type::kMinusMinus},
                                         KindCase{"!=", Type::kNotEqual},
                                         KindCase{".", Type::kPeriod},
                                         KindCase{"+", Type::kPlus},
                                         KindCase{"++", Type::kPlusPlus},
                                         KindCase{"|", Type::kPipe},
                                         KindCase{"||", Type::kPipePipe},
                                         KindCase{"(", Type::kParenLeft},
                                         KindCase{")", Type::kParenRight},
                                         KindCase{";", Type::kSemicolon},
                                         KindCase{"*", Type::kStar},
                                         KindCase{"~", Type::kTilde},
                                         KindCase{"_", Type::kUnderscore},
                                         KindCase{"^", Type::kCaret},
                                         KindCase{"+=", Type::kPlusEqual},
                                         KindCase{"-=", Type::kMinusEqual},
                                         KindCase{"*=", Type::kStarEqual},
                                         KindCase{"/=", Type::kSlashEqual},
                                         KindCase{"%=", Type::kPercentEqual},
                                         KindCase{"&=", Type::kAmpersandEqual},
                                         KindCase{"|=", Type::kPipeEqual},
                                         KindCase{"^=", Type::kCaretEqual},
                                         KindCase{">>=", Type::kShiftRightEqual},
                                         KindCase{"<<=", Type::kShiftLeftEqual}));

struct SequenceCase {
    std::string_view text;
    /// The kinds of every token, placeholders included, up to the last one.
    std::vector<Type> types;
};

class LexerSequenceTest : public testing::TestWithParam<SequenceCase> {};

TEST_P(LexerSequenceTest, Kinds) {
    const SequenceCase& c = GetParam();
    Lexed lexed = LexText(c.text);
    std::vector<Type> types;
    for (const Token& token : lexed.tokens) {
        types.push_back(token.type());
    }
    EXPECT_EQ(types, c.types);
}

INSTANTIATE_TEST_SUITE_P(
    LongestMatch,
    LexerSequenceTest,
    testing::Values(
        SequenceCase{"a>=b",
                     {Type::kIdentifier, Type::kGreaterThanEqual, Type::kPlaceholder,
                      Type::kIdentifier, Type::kEndOfFile}},
        SequenceCase{">>>=",
                     {Type::kShiftRight, Type::kPlaceholder, Type::kGreaterThanEqual,
                      Type::kPlaceholder, Type::kEndOfFile}},
        SequenceCase{"<<<", {Type::kShiftLeft, Type::kLessThan, Type::kEndOfFile}},
        SequenceCase{"--->",
                     {Type::kMinusMinus, Type::kPlaceholder, Type::kArrow, Type::kEndOfFile}},
        SequenceCase{
            "&&&",
            {Type::kAmpersandAmpersand, Type::kPlaceholder, Type::kAmpersand, Type::kEndOfFile}},
        SequenceCase{"|||", {Type::kPipePipe, Type::kPipe, Type::kEndOfFile}},
        SequenceCase{"===", {Type::kEqualEqual, Type::kEqual, Type::kEndOfFile}},
        SequenceCase{"!==", {Type::kNotEqual, Type::kEqual, Type::kEndOfFile}},
        SequenceCase{"+++", {Type::kPlusPlus, Type::kPlus, Type::kEndOfFile}},
        // Only the characters of one line make a token.
        SequenceCase{">\n=", {Type::kGreaterThan, Type::kEqual, Type::kEndOfFile}},
        SequenceCase{"/\n*", {Type::kSlash, Type::kStar, Type::kEndOfFile}},
        SequenceCase{"*/", {Type::kStar, Type::kSlash, Type::kEndOfFile}},
        // A word that begins with two underscores is not an identifier.
        SequenceCase{"__a", {Type::kUnderscore, Type::kIdentifier, Type::kEndOfFile}},
        SequenceCase{"__", {Type::kUnderscore, Type::kUnderscore, Type::kEndOfFile}},
        SequenceCase{"_a_", {Type::kIdentifier, Type::kEndOfFile}},
        // A minus sign is never part of a literal.
        SequenceCase{"-1", {Type::kMinus, Type::kIntegerLiteral, Type::kEndOfFile}},
        SequenceCase{"1.0u", {Type::kAbstractFloatLiteral, Type::kIdentifier, Type::kEndOfFile}},
        SequenceCase{"1.2.3",
                     {Type::kAbstractFloatLiteral, Type::kAbstractFloatLiteral, Type::kEndOfFile}},
        SequenceCase{"a.x",
                     {Type::kIdentifier, Type::kPeriod, Type::kIdentifier, Type::kEndOfFile}},
        SequenceCase{"a[0].x",
                     {Type::kIdentifier, Type::kBracketLeft, Type::kIntegerLiteral,
                      Type::kBracketRight, Type::kPeriod, Type::kIdentifier, Type::kEndOfFile}},
        SequenceCase{"12ab", {Type::kIntegerLiteral, Type::kIdentifier, Type::kEndOfFile}},
        // Without an exponent marker an h is no hex digit and no suffix either.
        SequenceCase{"0x1.8h",
                     {Type::kAbstractFloatLiteral, Type::kIdentifier, Type::kEndOfFile}}));

class LexerKeywordTest : public testing::TestWithParam<KindCase> {};

TEST_P(LexerKeywordTest, Keyword) {
    const KindCase& c = GetParam();
    Lexed lexed = LexText(c.text);
    ASSERT_EQ(lexed.tokens.size(), 2u);
    EXPECT_EQ(lexed.tokens[0].type(), c.type);
    ExpectRange(lexed.tokens[0], {1, 1}, {1, 1 + c.text.size()});
    if (c.type != Type::kIdentifier) {
        EXPECT_EQ(Token::TypeToName(c.type), c.text);
    }
}

INSTANTIATE_TEST_SUITE_P(All,
                         LexerKeywordTest,
                         testing::Values(KindCase{"alias", Type::kAlias},
                                         KindCase{"bitcast", Type::kBitcast},
                                         KindCase{"break", Type::kBreak},
                                         KindCase{"case", Type::kCase},
                                         KindCase{"const", Type::kConst},
                                         KindCase{"const_assert", Type::kConstAssert},
                                         KindCase{"continue", Type::kContinue},
                                         KindCase{"continuing", Type::kContinuing},
                                         KindCase{"default", Type::kDefault},
                                         KindCase{"diagnostic", Type::kDiagnostic},
                                         KindCase{"discard", Type::kDiscard},
                                         KindCase{"else", Type::kElse},
                                         KindCase{"enable", Type::kEnable},
                                         KindCase{"fallthrough", Type::kFallthrough},
                                         KindCase{"false", Type::kFalse},
                                         KindCase{"fn", Type::kFn},
                                         KindCase{"for", Type::kFor},
                                         KindCase{"if", Type::kIf},
                                         KindCase{"let", Type::kLet},
                                         KindCase{"loop", Type::kLoop},
                                         KindCase{"override", Type::kOverride},
                                         KindCase{"requires", Type::kRequires},
                                         KindCase{"return", Type::kReturn},
                                         KindCase{"struct", Type::kStruct},
                                         KindCase{"switch", Type::kSwitch},
                                         KindCase{"true", Type::kTrue},
                                         KindCase{"var", Type::kVar},
                                         KindCase{"while", Type::kWhile},
                                         // Names of types, builtins, attributes and address spaces,
                                         // near misses and other capitalisations are identifiers.
                                         KindCase{"f32", Type::kIdentifier},
                                         KindCase{"array", Type::kIdentifier},
                                         KindCase{"vec4", Type::kIdentifier},
                                         KindCase{"storage", Type::kIdentifier},
                                         KindCase{"vertex", Type::kIdentifier},
                                         KindCase{"Fn", Type::kIdentifier},
                                         KindCase{"lets", Type::kIdentifier},
                                         KindCase{"le", Type::kIdentifier},
                                         KindCase{"const_", Type::kIdentifier},
                                         KindCase{"continu", Type::kIdentifier},
                                         KindCase{"ptr", Type::kIdentifier}));

TEST(LexerTest, KeywordsAndUnderscoreViewTheirText) {
    Lexed lexed = LexText("fn _ ");
    ASSERT_EQ(lexed.tokens.size(), 3u);
    EXPECT_EQ(lexed.tokens[0].type(), Type::kFn);
    EXPECT_EQ(lexed.tokens[1].type(), Type::kUnderscore);
    ExpectRange(lexed.tokens[1], {1, 4}, {1, 5});
    // Only identifiers give their text back.
    EXPECT_EQ(lexed.tokens[0].to_str_view(), "");
    EXPECT_EQ(lexed.tokens[0].to_str(), "");
}

// --- Placeholders --------------------------------------------------------------------------------

struct PlaceholderCase {
    std::string_view text;
    Type type;
    size_t placeholders;
};

class LexerPlaceholderTest : public testing::TestWithParam<PlaceholderCase> {};

TEST_P(LexerPlaceholderTest, FollowTheCompoundToken) {
    const PlaceholderCase& c = GetParam();
    // Two columns in, so that the placeholders' columns are not just their indices.
    std::string text = "  " + std::string(c.text) + " x";
    Lexed lexed = LexText(text);
    ASSERT_EQ(lexed.tokens.size(), 3 + c.placeholders);
    const Token& compound = lexed.tokens[0];
    EXPECT_EQ(compound.type(), c.type);
    const size_t end_column = 3 + c.text.size();
    ExpectRange(compound, {1, 3}, {1, end_column});
    for (size_t i = 1; i <= c.placeholders; i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(lexed.tokens[i].type(), Type::kPlaceholder);
        ExpectRange(lexed.tokens[i], {1, 3 + i}, {1, end_column});
        EXPECT_EQ(lexed.tokens[i].to_i64(), 0);
    }
    EXPECT_EQ(lexed.tokens[1 + c.placeholders].type(), Type::kIdentifier);
}

INSTANTIATE_TEST_SUITE_P(All,
                         LexerPlaceholderTest,
                         testing::Values(PlaceholderCase{"&&", Type::kAmpersandAmpersand, 1},
                                         PlaceholderCase{">=", Type::kGreaterThanEqual, 1},
                                         PlaceholderCase{">>", Type::kShiftRight, 1},
                                         PlaceholderCase{"--", Type::kMinusMinus, 1},
                                         PlaceholderCase{">>=", Type::kShiftRightEqual, 2},
                                         PlaceholderCase{"<<=", Type::kShiftLeftEqual, 0},
                                         PlaceholderCase{"<=", Type::kLessThanEqual, 0},
                                         PlaceholderCase{"<<", Type::kShiftLeft, 0},
                                         PlaceholderCase{"||", Type::kPipePipe, 0},
                                         PlaceholderCase{"++", Type::kPlusPlus, 0}));

// --- Identifiers ---------------------------------------------------------------------------------

class LexerIdentifierTest : public testing::TestWithParam<std::string_view> {};

TEST_P(LexerIdentifierTest, WholeTextIsOneIdentifier) {
    std::string_view text = GetParam();
    Lexed lexed = LexText(text);
    ASSERT_EQ(lexed.tokens.size(), 2u) << lexed.tokens[0].to_str();
    EXPECT_EQ(lexed.tokens[0].type(), Type::kIdentifier);
    EXPECT_EQ(lexed.tokens[0].to_str_view(), text);
    EXPECT_EQ(lexed.tokens[0].to_str(), text);
    // The view points into the file rather than into a copy.
    EXPECT_EQ(lexed.tokens[0].to_str_view().data(), lexed.file->content.data.data());
    ExpectRange(lexed.tokens[0], {1, 1}, {1, 1 + text.size()});
}

INSTANTIATE_TEST_SUITE_P(Words,
                         LexerIdentifierTest,
                         testing::Values("a",
                                         "_a",
                                         "_0",
                                         "a_b_c",
                                         "Abc123",
                                         "main",
                                         "x_",
                                         "a__b",
                                         "textureSampleLevel",
                                         "\xCE\x94\xCE\xAD\xCE\xBB\xCF\x84\xCE\xB1",  // Greek
                                         "r\xC3\xA9"
                                         "flexion",  // Latin with accent
                                         "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E",  // CJK
                                         "\xD0\xB4\xD0\xB0",                      // Cyrillic
                                         "\xF0\x9D\x93\xBD\xF0\x9D\x93\xAE",  // mathematical script
                                         "a\xCC\x81",                         // combining acute
                                         "_\xD9\xA3",                         // Arabic-Indic digit
                                         "\xC2\xAA"
                                         "b"));  // feminine ordinal

struct InvalidStartCase {
    std::string_view text;
    std::string_view message;
};

class LexerInvalidStartTest : public testing::TestWithParam<InvalidStartCase> {};

TEST_P(LexerInvalidStartTest, ReportedAtTheCharacter) {
    const InvalidStartCase& c = GetParam();
    std::string text = "a " + std::string(c.text);
    Lexed lexed = LexText(text);
    ASSERT_EQ(lexed.tokens.size(), 2u);
    EXPECT_EQ(lexed.tokens[0].type(), Type::kIdentifier);
    EXPECT_EQ(lexed.tokens[1].type(), Type::kError);
    EXPECT_EQ(lexed.tokens[1].to_str(), c.message);
    ExpectRange(lexed.tokens[1], {1, 3}, {1, 3});
}

INSTANTIATE_TEST_SUITE_P(Characters,
                         LexerInvalidStartTest,
                         testing::Values(
                             // Characters that continue identifiers but cannot begin them.
                             InvalidStartCase{"\xCC\x81"
                                              "a",
                                              "invalid character found"},
                             InvalidStartCase{"\xD9\xA3", "invalid character found"},
                             // Symbols and other punctuation.
                             InvalidStartCase{"$", "invalid character found"},
                             InvalidStartCase{"#", "invalid character found"},
                             InvalidStartCase{"?", "invalid character found"},
                             InvalidStartCase{"'", "invalid character found"},
                             InvalidStartCase{"\"", "invalid character found"},
                             InvalidStartCase{"\\", "invalid character found"},
                             InvalidStartCase{"`", "invalid character found"},
                             InvalidStartCase{"\xF0\x9F\x98\x80", "invalid character found"},
                             InvalidStartCase{"\xC2\xA0", "invalid character found"},
                             InvalidStartCase{std::string_view("\0", 1), "null character found"},
                             InvalidStartCase{std::string_view("\0x", 2), "null character found"},
                             // Bytes that do not decode.
                             InvalidStartCase{"\xFF", "invalid UTF-8"},
                             InvalidStartCase{"\x80", "invalid UTF-8"},
                             InvalidStartCase{"\xC3", "invalid UTF-8"},
                             InvalidStartCase{"\xE2\x82", "invalid UTF-8"},
                             InvalidStartCase{"\xC3(", "invalid UTF-8"}));

TEST(LexerTest, BadByteInsideAnIdentifierIsReportedAtItsStart) {
    Lexed lexed = LexText("  ab\xFF");
    ASSERT_EQ(lexed.tokens.size(), 1u);
    EXPECT_EQ(lexed.tokens[0].type(), Type::kError);
    EXPECT_EQ(lexed.tokens[0].to_str(), "invalid UTF-8");
    ExpectRange(lexed.tokens[0], {1, 3}, {1, 3});
}

TEST(LexerTest, IdentifierStopsAtCharacterThatCannotContinueIt) {
    // U+00B7 MIDDLE DOT continues identifiers; U+2192 RIGHTWARDS ARROW does not.
    Lexed lexed = LexText(
        "a\xC2\xB7"
        "b\xE2\x86\x92");
    ASSERT_EQ(lexed.tokens.size(), 2u);
    EXPECT_EQ(lexed.tokens[0].type(), Type::kIdentifier);
    EXPECT_EQ(lexed.tokens[0].to_str_view(),
              "a\xC2\xB7"
              "b");
    ExpectRange(lexed.tokens[0], {1, 1}, {1, 5});
    EXPECT_EQ(lexed.tokens[1].type(), Type::kError);
    EXPECT_EQ(lexed.tokens[1].to_str(), "invalid character found");
    ExpectRange(lexed.tokens[1], {1, 5}, {1, 5});
}

/// Every byte that continues an identifier, in an order that begins with a letter.
constexpr std::string_view kIdentifierBytes =
    "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_";

bool ContinuesIdentifiers(char c) {
    return kIdentifierBytes.find(c) != std::string_view::npos;
}

/// The first token of `text`, which must be the identifier `word`, the whole of the first line.
void ExpectFirstTokenIsTheWord(std::string_view text, std::string_view word) {
    Lexed lexed = LexText(text);
    ExpectTerminated(lexed.tokens);
    ASSERT_GE(lexed.tokens.size(), 2u);
    EXPECT_EQ(lexed.tokens[0].type(), Type::kIdentifier);
    EXPECT_EQ(lexed.tokens[0].to_str_view(), word);
    ExpectRange(lexed.tokens[0], {1, 1}, {1, word.size() + 1});
}

TEST(LexerTest, IdentifiersOfEveryLengthEndWhereTheirBytesEnd) {
    // Words of lengths around the sixteen bytes read at a time, ending at every distance from
    // the end of the text, followed by each ASCII byte that continues no identifier.
    for (size_t length : {1, 2, 7, 15, 16, 17, 31, 32, 33, 48}) {
        std::string word;
        for (size_t i = 0; i < length; i++) {
            word += kIdentifierBytes[(i * 7) % kIdentifierBytes.size()];
        }
        SCOPED_TRACE(word);
        for (size_t tail : {0, 1, 7, 14, 15, 16, 17, 40}) {
            SCOPED_TRACE(tail);
            ExpectFirstTokenIsTheWord(word + std::string(tail, ' '), word);
            for (int stop = 0; stop < 0x80; stop++) {
                if (ContinuesIdentifiers(static_cast<char>(stop))) {
                    continue;
                }
                SCOPED_TRACE(stop);
                std::string text = word;
                text += static_cast<char>(stop);
                text += std::string(tail, ' ');
                ExpectFirstTokenIsTheWord(text, word);
            }
        }
    }
}

TEST(LexerTest, EveryIdentifierByteContinuesAWordAtEveryPlace) {
    // Each byte that continues identifiers, at each of the first 40 places of a word.
    for (char c : kIdentifierBytes) {
        for (size_t place = 1; place < 40; place++) {
            std::string word(40, 'q');
            word[place] = c;
            SCOPED_TRACE(word);
            ExpectFirstTokenIsTheWord(word + ";", word);
        }
    }
}

// --- Number literals -----------------------------------------------------------------------------

struct IntegerCase {
    std::string_view text;
    Type type;
    int64_t value;
};

class LexerIntegerTest : public testing::TestWithParam<IntegerCase> {};

TEST_P(LexerIntegerTest, Value) {
    const IntegerCase& c = GetParam();
    Lexed lexed = LexText(c.text);
    ASSERT_EQ(lexed.tokens.size(), 2u) << lexed.tokens[0].to_str();
    const Token& token = lexed.tokens[0];
    EXPECT_EQ(token.type(), c.type);
    EXPECT_EQ(token.to_i64(), c.value);
    ExpectRange(token, {1, 1}, {1, 1 + c.text.size()});
    EXPECT_EQ(lexed.tokens[1].type(), Type::kEndOfFile);
}

INSTANTIATE_TEST_SUITE_P(
    Decimal,
    LexerIntegerTest,
    testing::Values(IntegerCase{"0", Type::kIntegerLiteral, 0},
                    IntegerCase{"0u", Type::kIntegerLiteralU, 0},
                    IntegerCase{"0i", Type::kIntegerLiteralI, 0},
                    IntegerCase{"7", Type::kIntegerLiteral, 7},
                    IntegerCase{"1234567890", Type::kIntegerLiteral, 1234567890},
                    IntegerCase{"42u", Type::kIntegerLiteralU, 42},
                    IntegerCase{"42i", Type::kIntegerLiteralI, 42},
                    IntegerCase{"4294967295u", Type::kIntegerLiteralU, 4294967295},
                    IntegerCase{"2147483647i", Type::kIntegerLiteralI, 2147483647},
                    IntegerCase{"2147483648", Type::kIntegerLiteral, 2147483648},
                    IntegerCase{"9223372036854775807", Type::kIntegerLiteral, INT64_MAX}));

INSTANTIATE_TEST_SUITE_P(
    Hexadecimal,
    LexerIntegerTest,
    testing::Values(IntegerCase{"0x0", Type::kIntegerLiteral, 0},
                    IntegerCase{"0X0", Type::kIntegerLiteral, 0},
                    IntegerCase{"0x1f", Type::kIntegerLiteral, 31},
                    IntegerCase{"0xABCDEF", Type::kIntegerLiteral, 0xABCDEF},
                    IntegerCase{"0xabcdefi", Type::kIntegerLiteralI, 0xabcdef},
                    IntegerCase{"0x00000001", Type::kIntegerLiteral, 1},
                    IntegerCase{"0xFFFFFFFFu", Type::kIntegerLiteralU, 0xFFFFFFFF},
                    IntegerCase{"0x7FFFFFFFi", Type::kIntegerLiteralI, 0x7FFFFFFF},
                    IntegerCase{"0x7fffffffffffffff", Type::kIntegerLiteral, INT64_MAX},
                    // An e is a hex digit, not an exponent.
                    IntegerCase{"0x1e5", Type::kIntegerLiteral, 0x1e5}));

struct FloatCase {
    std::string_view text;
    Type type;
    double value;
};

class LexerFloatTest : public testing::TestWithParam<FloatCase> {};

TEST_P(LexerFloatTest, Value) {
    const FloatCase& c = GetParam();
    Lexed lexed = LexText(c.text);
    ASSERT_EQ(lexed.tokens.size(), 2u) << lexed.tokens[0].to_str();
    const Token& token = lexed.tokens[0];
    EXPECT_EQ(token.type(), c.type);
    EXPECT_EQ(token.to_f64(), c.value);
    EXPECT_FALSE(std::signbit(token.to_f64()));
    ExpectRange(token, {1, 1}, {1, 1 + c.text.size()});
    EXPECT_EQ(lexed.tokens[1].type(), Type::kEndOfFile);
}

// 0.0 written with 400 zeros before a 1: below the smallest double.
constexpr std::string_view kTinyWithoutExponent =
    "0.00000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
    "0000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
    "0000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
    "0000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
    "000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
    "1";
// The same with an exponent smaller than the count of zeros, so still below the smallest double.
constexpr std::string_view kTinyWithExponent =
    "0.00000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
    "0000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
    "0000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
    "0000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
    "0000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000001"
    "e30";

INSTANTIATE_TEST_SUITE_P(
    Decimal,
    LexerFloatTest,
    testing::Values(
        FloatCase{"1.5", Type::kAbstractFloatLiteral, 1.5},
        FloatCase{"0.0", Type::kAbstractFloatLiteral, 0.0},
        FloatCase{".5", Type::kAbstractFloatLiteral, 0.5},
        FloatCase{"5.", Type::kAbstractFloatLiteral, 5.0},
        FloatCase{"0.1", Type::kAbstractFloatLiteral, 0.1},
        FloatCase{"1e3", Type::kAbstractFloatLiteral, 1000.0},
        FloatCase{"1E3", Type::kAbstractFloatLiteral, 1000.0},
        FloatCase{"1e+3", Type::kAbstractFloatLiteral, 1000.0},
        FloatCase{"1e-3", Type::kAbstractFloatLiteral, 1e-3},
        FloatCase{"2.5e2", Type::kAbstractFloatLiteral, 250.0},
        FloatCase{".5e1", Type::kAbstractFloatLiteral, 5.0},
        FloatCase{"5.e-1", Type::kAbstractFloatLiteral, 0.5},
        // No leading-zero rule for floats.
        FloatCase{"08.5", Type::kAbstractFloatLiteral, 8.5},
        FloatCase{"0001e2", Type::kAbstractFloatLiteral, 100.0},
        FloatCase{"1.7976931348623157e308", Type::kAbstractFloatLiteral, DBL_MAX},
        FloatCase{"4.9406564584124654e-324", Type::kAbstractFloatLiteral, 4.9406564584124654e-324},
        FloatCase{"1e-310", Type::kAbstractFloatLiteral, 1e-310},
        // Below the smallest double: zero, without an error.
        FloatCase{"1e-400", Type::kAbstractFloatLiteral, 0.0},
        FloatCase{"123.456e-99999", Type::kAbstractFloatLiteral, 0.0},
        FloatCase{kTinyWithoutExponent, Type::kAbstractFloatLiteral, 0.0},
        FloatCase{kTinyWithExponent, Type::kAbstractFloatLiteral, 0.0},
        // Suffixed: rounded to f32 to nearest, or cut to f16 precision.
        FloatCase{"1f", Type::kFloatLiteralF, 1.0},
        FloatCase{"0f", Type::kFloatLiteralF, 0.0},
        FloatCase{"01f", Type::kFloatLiteralF, 1.0},
        FloatCase{"1.5f", Type::kFloatLiteralF, 1.5},
        FloatCase{"0.1f", Type::kFloatLiteralF, static_cast<double>(0.1f)},
        FloatCase{"1e-3f", Type::kFloatLiteralF, static_cast<double>(1e-3f)},
        FloatCase{"16777217f", Type::kFloatLiteralF, 16777216.0},
        FloatCase{"3.4028234663852886e38f", Type::kFloatLiteralF, static_cast<double>(FLT_MAX)},
        FloatCase{"1e-50f", Type::kFloatLiteralF, 0.0},
        FloatCase{"1h", Type::kFloatLiteralH, 1.0},
        FloatCase{"0h", Type::kFloatLiteralH, 0.0},
        FloatCase{"0.5h", Type::kFloatLiteralH, 0.5},
        FloatCase{"65504h", Type::kFloatLiteralH, 65504.0},
        FloatCase{"1.0019h", Type::kFloatLiteralH, 1.0009765625},
        FloatCase{"2049h", Type::kFloatLiteralH, 2048.0},
        FloatCase{"6e-8h", Type::kFloatLiteralH, 0x1p-24},
        FloatCase{"1e-8h", Type::kFloatLiteralH, 0.0}));

INSTANTIATE_TEST_SUITE_P(
    Hexadecimal,
    LexerFloatTest,
    testing::Values(
        FloatCase{"0x1p0", Type::kAbstractFloatLiteral, 1.0},
        FloatCase{"0X1P0", Type::kAbstractFloatLiteral, 1.0},
        FloatCase{"0x1.8", Type::kAbstractFloatLiteral, 1.5},
        FloatCase{"0x1.f", Type::kAbstractFloatLiteral, 0x1.fp0},
        FloatCase{"0x.8p0", Type::kAbstractFloatLiteral, 0.5},
        FloatCase{"0x1.p1", Type::kAbstractFloatLiteral, 2.0},
        FloatCase{"0x0.1p4", Type::kAbstractFloatLiteral, 1.0},
        FloatCase{"0x0.0008", Type::kAbstractFloatLiteral, 0x1p-13},
        FloatCase{"0x10p-4", Type::kAbstractFloatLiteral, 1.0},
        FloatCase{"0xA.Bp+3", Type::kAbstractFloatLiteral, 0xA.Bp+3},
        FloatCase{"0x123.456p-7", Type::kAbstractFloatLiteral, 0x123.456p-7},
        FloatCase{"0x1.921fb54442d18p1", Type::kAbstractFloatLiteral, 0x1.921fb54442d18p1},
        FloatCase{"0x1.fffffffffffffp1023", Type::kAbstractFloatLiteral, DBL_MAX},
        FloatCase{"0x1p-1022", Type::kAbstractFloatLiteral, DBL_MIN},
        FloatCase{"0x1p-1023", Type::kAbstractFloatLiteral, 0x1p-1023},
        FloatCase{"0x1.8p-1073", Type::kAbstractFloatLiteral, 0x1.8p-1073},
        FloatCase{"0x1p-1074", Type::kAbstractFloatLiteral, 0x1p-1074},
        FloatCase{"0x0.0000000000001p-1022", Type::kAbstractFloatLiteral, 0x1p-1074},
        FloatCase{"0x10000000000000000p0", Type::kAbstractFloatLiteral, 0x1p64},
        FloatCase{"0x1.0000000000000000p0", Type::kAbstractFloatLiteral, 1.0},
        FloatCase{"0x1.0000000000001p0", Type::kAbstractFloatLiteral, 0x1.0000000000001p0},
        // Without a suffix the value is the nearest double, ties to even, and no digit or bit
        // lost is an error.
        FloatCase{"0x1.0000000000000001p0", Type::kAbstractFloatLiteral, 1.0},
        FloatCase{"0x1p-1075", Type::kAbstractFloatLiteral, 0.0},
        FloatCase{"0x1.8p-1074", Type::kAbstractFloatLiteral, 0x1p-1073},
        FloatCase{"0xffffffffffffffffp0", Type::kAbstractFloatLiteral, 0x1p64},
        FloatCase{"0x1.00000000000008p0", Type::kAbstractFloatLiteral, 1.0},
        FloatCase{"0x1.00000000000018p0", Type::kAbstractFloatLiteral, 0x1.0000000000002p0},
        FloatCase{"0x1fffffffffffff1p0", Type::kAbstractFloatLiteral, 0x1fffffffffffff0p0},
        FloatCase{"0x1fffffffffffff9p0", Type::kAbstractFloatLiteral, 0x2p56},
        FloatCase{"0x1.fffffffffffff7ffp1023", Type::kAbstractFloatLiteral, DBL_MAX},
        FloatCase{"0x1.0000000000001p-1075", Type::kAbstractFloatLiteral, 0x1p-1074},
        FloatCase{"0x1.fffffffffffffp-1075", Type::kAbstractFloatLiteral, 0x1p-1074},
        FloatCase{"0x1p-1076", Type::kAbstractFloatLiteral, 0.0},
        FloatCase{"0x1p-99999", Type::kAbstractFloatLiteral, 0.0},
        // The significand is the first 16 significant hex digits; later ones count for their
        // place only. Exact rounding would give 1 + 2^-52 here; the 16 digits are a tie.
        FloatCase{"0x1.00000000000008000001p0", Type::kAbstractFloatLiteral, 1.0},
        FloatCase{"0x1.00000000000000001p0", Type::kAbstractFloatLiteral, 1.0},
        FloatCase{"0x100000000000000000p0", Type::kAbstractFloatLiteral, 0x1p68},
        FloatCase{"0x123456789abcdef0123p0", Type::kAbstractFloatLiteral, 0x123456789abcdef0000p0},
        // Leading zeros are not significant.
        FloatCase{"0x00000000000000000000001p0", Type::kAbstractFloatLiteral, 1.0},
        FloatCase{"0x0.00000000000000000000001p0", Type::kAbstractFloatLiteral, 0x1p-92},
        FloatCase{"0x0.0000000000000000000000123456789abcdef1p0", Type::kAbstractFloatLiteral,
                  0x1.23456789abcdef1p-92},
        // Zero whatever the exponent.
        FloatCase{"0x0p0", Type::kAbstractFloatLiteral, 0.0},
        FloatCase{"0x0.0", Type::kAbstractFloatLiteral, 0.0},
        FloatCase{"0x0p-99999999999999999999", Type::kAbstractFloatLiteral, 0.0},
        FloatCase{"0x0p99999999999999999999", Type::kAbstractFloatLiteral, 0.0},
        FloatCase{"0x0p0f", Type::kFloatLiteralF, 0.0},
        // f32.
        FloatCase{"0x1p0f", Type::kFloatLiteralF, 1.0},
        FloatCase{"0x1.fffffep127f", Type::kFloatLiteralF, static_cast<double>(FLT_MAX)},
        FloatCase{"0x1p-126f", Type::kFloatLiteralF, static_cast<double>(FLT_MIN)},
        FloatCase{"0x1p-149f", Type::kFloatLiteralF, 0x1p-149},
        FloatCase{"0x1.fffffcp-127f", Type::kFloatLiteralF, 0x1.fffffcp-127},
        FloatCase{"0x1.8p-148f", Type::kFloatLiteralF, 0x1.8p-148},
        FloatCase{"0x1.000002p0f", Type::kFloatLiteralF, 0x1.000002p0},
        FloatCase{"0x1.00000000000000000000p0f", Type::kFloatLiteralF, 1.0},
        // f16.
        FloatCase{"0x1p0h", Type::kFloatLiteralH, 1.0},
        FloatCase{"0x1.ffcp15h", Type::kFloatLiteralH, 65504.0},
        FloatCase{"0x1p-14h", Type::kFloatLiteralH, 0x1p-14},
        FloatCase{"0x1p-24h", Type::kFloatLiteralH, 0x1p-24},
        FloatCase{"0x1.ff8p-15h", Type::kFloatLiteralH, 0x1.ff8p-15},
        FloatCase{"0x1.004p0h", Type::kFloatLiteralH, 0x1.004p0}));

struct ErrorCase {
    std::string_view text;
    std::string_view message;
    At begin;
    At end;
};

class LexerErrorTest : public testing::TestWithParam<ErrorCase> {};

TEST_P(LexerErrorTest, MessageAndSource) {
    const ErrorCase& c = GetParam();
    Lexed lexed = LexText(c.text);
    ExpectTerminated(lexed.tokens);
    const Token& error = lexed.tokens.back();
    ASSERT_EQ(error.type(), Type::kError);
    EXPECT_EQ(error.to_str(), c.message);
    ExpectRange(error, c.begin, c.end);
    EXPECT_EQ(error.source().file, lexed.file.get());
}

INSTANTIATE_TEST_SUITE_P(
    Characters,
    LexerErrorTest,
    testing::Values(
        ErrorCase{"a\xFF", "invalid UTF-8", {1, 1}, {1, 1}},
        ErrorCase{"   \xFF", "invalid UTF-8", {1, 4}, {1, 4}},
        ErrorCase{"x\n \xC0\x80", "invalid UTF-8", {2, 2}, {2, 2}},
        ErrorCase{"a $", "invalid character found", {1, 3}, {1, 3}},
        ErrorCase{"\n\n  $", "invalid character found", {3, 3}, {3, 3}},
        ErrorCase{std::string_view("a\0", 2), "null character found", {1, 2}, {1, 2}},
        ErrorCase{std::string_view("a // b \0 c", 10), "null character found", {1, 8}, {1, 8}},
        ErrorCase{std::string_view("/* \n \0 */", 9), "null character found", {2, 2}, {2, 2}}));

INSTANTIATE_TEST_SUITE_P(
    Comments,
    LexerErrorTest,
    testing::Values(ErrorCase{"/*", "unterminated block comment", {1, 1}, {1, 2}},
                    ErrorCase{"/* a /* b */", "unterminated block comment", {1, 1}, {1, 2}},
                    ErrorCase{"x\n  /* /* */\n", "unterminated block comment", {2, 3}, {2, 4}},
                    ErrorCase{"/* *\n/", "unterminated block comment", {1, 1}, {1, 2}}));

INSTANTIATE_TEST_SUITE_P(
    Integers,
    LexerErrorTest,
    testing::Values(
        ErrorCase{"08", "integer literal cannot have leading 0s", {1, 1}, {1, 1}},
        ErrorCase{"  00", "integer literal cannot have leading 0s", {1, 3}, {1, 3}},
        ErrorCase{"012u", "integer literal cannot have leading 0s", {1, 1}, {1, 1}},
        ErrorCase{"4294967296u", "value cannot be represented as 'u32'", {1, 1}, {1, 1}},
        ErrorCase{"  99999999999999999999999u",
                  "value cannot be represented as 'u32'",
                  {1, 3},
                  {1, 3}},
        ErrorCase{"0x100000000u", "value cannot be represented as 'u32'", {1, 1}, {1, 1}},
        ErrorCase{"2147483648i", "value cannot be represented as 'i32'", {1, 1}, {1, 1}},
        ErrorCase{"0x80000000i", "value cannot be represented as 'i32'", {1, 1}, {1, 1}},
        ErrorCase{"9223372036854775808",
                  "value cannot be represented as 'abstract-int'",
                  {1, 1},
                  {1, 1}},
        ErrorCase{"x 0x8000000000000000",
                  "value cannot be represented as 'abstract-int'",
                  {1, 3},
                  {1, 3}},
        ErrorCase{"0x", "integer or float hex literal has no significant digits", {1, 1}, {1, 1}},
        ErrorCase{"0X", "integer or float hex literal has no significant digits", {1, 1}, {1, 1}},
        ErrorCase{"0x.p1",
                  "integer or float hex literal has no significant digits",
                  {1, 1},
                  {1, 1}},
        ErrorCase{"0xg", "integer or float hex literal has no significant digits", {1, 1}, {1, 1}},
        ErrorCase{"0x.",
                  "integer or float hex literal has no significant digits",
                  {1, 1},
                  {1, 1}}));

INSTANTIATE_TEST_SUITE_P(
    DecimalFloats,
    LexerErrorTest,
    testing::Values(
        ErrorCase{"1e", "incomplete exponent for floating point literal: 1e", {1, 1}, {1, 1}},
        ErrorCase{"1e+", "incomplete exponent for floating point literal: 1e+", {1, 1}, {1, 1}},
        ErrorCase{" 2.5E-x",
                  "incomplete exponent for floating point literal: 2.5E-",
                  {1, 2},
                  {1, 2}},
        ErrorCase{".5ef", "incomplete exponent for floating point literal: .5e", {1, 1}, {1, 1}},
        ErrorCase{"1e309", "value cannot be represented as 'abstract-float'", {1, 1}, {1, 6}},
        ErrorCase{"  1.5e400", "value cannot be represented as 'abstract-float'", {1, 3}, {1, 10}},
        ErrorCase{"0.1e999", "value cannot be represented as 'abstract-float'", {1, 1}, {1, 8}},
        ErrorCase{"1e99999999999999999999999",
                  "value cannot be represented as 'abstract-float'",
                  {1, 1},
                  {1, 26}},
        ErrorCase{"1e39f", "value cannot be represented as 'f32'", {1, 1}, {1, 1}},
        ErrorCase{"3.4028235e38f", "value cannot be represented as 'f32'", {1, 1}, {1, 1}},
        ErrorCase{" 1e400f", "value cannot be represented as 'f32'", {1, 2}, {1, 2}},
        ErrorCase{"65505h", "value cannot be represented as 'f16'", {1, 1}, {1, 1}},
        ErrorCase{"1e400h", "value cannot be represented as 'f16'", {1, 1}, {1, 1}}));

INSTANTIATE_TEST_SUITE_P(
    HexFloats,
    LexerErrorTest,
    testing::Values(
        ErrorCase{"0x1p", "expected an exponent value for hex float", {1, 1}, {1, 1}},
        ErrorCase{"0x1p+", "expected an exponent value for hex float", {1, 1}, {1, 1}},
        ErrorCase{"0x1.8P-f", "expected an exponent value for hex float", {1, 1}, {1, 1}},
        ErrorCase{"0x1p99999999999999999999",
                  "exponent is too large for hex float",
                  {1, 1},
                  {1, 1}},
        ErrorCase{"0x1p-21000000000000000000",
                  "exponent is too large for hex float",
                  {1, 1},
                  {1, 1}},
        ErrorCase{"0x1p9300000000000000000",
                  "exponent is too large for hex float",
                  {1, 1},
                  {1, 24}},
        ErrorCase{"0x1p9223372036854774785",
                  "exponent is too large for hex float",
                  {1, 1},
                  {1, 24}},
        // At the largest exponent taken, the arithmetic must still stay in range.
        ErrorCase{"0xffffffffffffffffp9223372036854774784",
                  "value cannot be represented as 'abstract-float'",
                  {1, 1},
                  {1, 39}},
        ErrorCase{"0x1p1024", "value cannot be represented as 'abstract-float'", {1, 1}, {1, 9}},
        // The nearest double would be 2^1024.
        ErrorCase{"0x1.fffffffffffff8p1023",
                  "value cannot be represented as 'abstract-float'",
                  {1, 1},
                  {1, 24}},
        ErrorCase{"0x1p1024f", "value cannot be represented as 'f32'", {1, 1}, {1, 10}},
        ErrorCase{"0x1p1024h", "value cannot be represented as 'f16'", {1, 1}, {1, 10}},
        ErrorCase{"0x1p128f", "value cannot be represented as 'f32'", {1, 1}, {1, 9}},
        ErrorCase{"0x1.ffffffp127f", "value cannot be represented as 'f32'", {1, 1}, {1, 16}},
        ErrorCase{"0x1p16h", "value cannot be represented as 'f16'", {1, 1}, {1, 8}},
        ErrorCase{"0x1.ffep15h", "value cannot be represented as 'f16'", {1, 1}, {1, 12}},
        ErrorCase{"0x1.8p-149f", "value cannot be exactly represented as 'f32'", {1, 1}, {1, 12}},
        ErrorCase{"0x1p-150f", "value cannot be exactly represented as 'f32'", {1, 1}, {1, 10}},
        ErrorCase{"0x1.000001p0f", "value cannot be exactly represented as 'f32'", {1, 1}, {1, 14}},
        ErrorCase{"0x1.002p0h", "value cannot be exactly represented as 'f16'", {1, 1}, {1, 11}},
        ErrorCase{"0x1p-25h", "value cannot be exactly represented as 'f16'", {1, 1}, {1, 9}},
        ErrorCase{"0x1.8p-24h", "value cannot be exactly represented as 'f16'", {1, 1}, {1, 11}},
        // Bits beyond the double's 52 fraction bits are not dropped silently.
        ErrorCase{"0x1.00000000000008p0f",
                  "value cannot be exactly represented as 'f32'",
                  {1, 1},
                  {1, 22}},
        ErrorCase{"0x1.00000000000008p0h",
                  "value cannot be exactly represented as 'f16'",
                  {1, 1},
                  {1, 22}},
        ErrorCase{"0x1.00000001p0f",
                  "value cannot be exactly represented as 'f32'",
                  {1, 1},
                  {1, 16}},
        // Nor are the digits after the first 16 significant ones.
        ErrorCase{"0x1.00000000000000001p0f",
                  "value cannot be exactly represented as 'f32'",
                  {1, 1},
                  {1, 25}},
        ErrorCase{"0x1.00000000000000001p0h",
                  "value cannot be exactly represented as 'f16'",
                  {1, 1},
                  {1, 25}},
        ErrorCase{"0x1p-2000f", "value cannot be exactly represented as 'f32'", {1, 1}, {1, 11}}));

// Literals of up to 16 significant digits, so that no digit is dropped, read as the C library
// reads them: the nearest double, ties to even, subnormals and zero included.
TEST(LexerHexFloatTest, NearestDoubleAgreesWithTheCLibrary) {
    std::mt19937_64 random(20240611);
    constexpr char kDigits[] = "0123456789abcdef";
    for (int i = 0; i < 20000; i++) {
        const int significant = 1 + static_cast<int>(random() % 16);
        std::string digits(static_cast<size_t>(random() % 3), '0');
        digits += kDigits[1 + random() % 15];
        for (int d = 1; d < significant; d++) {
            digits += kDigits[random() % 16];
        }
        const size_t point = static_cast<size_t>(random() % (digits.size() + 1));
        const int exponent = static_cast<int>(random() % 2400) - 1200;
        const std::string text = "0x" + digits.substr(0, point) + "." + digits.substr(point) + "p" +
                                 std::to_string(exponent);
        SCOPED_TRACE(text);

        errno = 0;
        const double expected = std::strtod(text.c_str(), nullptr);
        const bool overflow = errno == ERANGE && std::isinf(expected);
        Lexed lexed = LexText(text);
        ASSERT_EQ(lexed.tokens.size(), overflow ? 1u : 2u);
        const Token& token = lexed.tokens[0];
        if (overflow) {
            ASSERT_EQ(token.type(), Type::kError);
            EXPECT_EQ(token.to_str(), "value cannot be represented as 'abstract-float'");
        } else {
            ASSERT_EQ(token.type(), Type::kAbstractFloatLiteral) << token.to_str();
            EXPECT_EQ(std::bit_cast<uint64_t>(token.to_f64()), std::bit_cast<uint64_t>(expected));
        }
    }
}

// Decimal literals, short and long, read as the C library reads them: the nearest double, and
// with an "f" the nearest float of that double.
TEST(LexerFloatTest, DecimalValueAgreesWithTheCLibrary) {
    std::mt19937_64 random(20261219);
    for (int i = 0; i < 20000; i++) {
        const int significant = 1 + static_cast<int>(random() % 18);
        std::string digits(static_cast<size_t>(random() % 3), '0');
        digits += static_cast<char>('1' + random() % 9);
        for (int d = 1; d < significant; d++) {
            digits += static_cast<char>('0' + random() % 10);
        }
        if (random() % 4 == 0) {
            digits += std::string(static_cast<size_t>(random() % 6), '0');
        }
        const size_t point = static_cast<size_t>(random() % (digits.size() + 1));
        std::string text = digits.substr(0, point) + "." + digits.substr(point);
        switch (random() % 4) {
            case 0:
                break;
            case 1:
                text += "e" + std::to_string(static_cast<int>(random() % 61) - 30);
                break;
            case 2:
                text += "e+" + std::to_string(random() % 30);
                break;
            default:
                text += "E-" + std::to_string(random() % 40);
                break;
        }
        const double expected = std::strtod(text.c_str(), nullptr);
        const bool narrow = random() % 3 == 0 && expected <= FLT_MAX;
        SCOPED_TRACE(text + (narrow ? "f" : ""));

        Lexed lexed = LexText(text + (narrow ? "f" : ""));
        ASSERT_EQ(lexed.tokens.size(), 2u);
        const Token& token = lexed.tokens[0];
        if (narrow) {
            ASSERT_EQ(token.type(), Type::kFloatLiteralF) << token.to_str();
            EXPECT_EQ(std::bit_cast<uint64_t>(token.to_f64()),
                      std::bit_cast<uint64_t>(static_cast<double>(static_cast<float>(expected))));
        } else {
            ASSERT_EQ(token.type(), Type::kAbstractFloatLiteral) << token.to_str();
            EXPECT_EQ(std::bit_cast<uint64_t>(token.to_f64()), std::bit_cast<uint64_t>(expected));
        }
    }
}

// --- The short step: tokens at the ends of lines and of the file, blank runs ---------------------

struct PlacedCase {
    std::string_view text;
    /// Every token up to the last: its kind and where it begins and ends.
    struct Placed {
        Type type;
        At begin;
        At end;
    };
    std::vector<Placed> tokens;
};

class LexerPlacedTest : public testing::TestWithParam<PlacedCase> {};

TEST_P(LexerPlacedTest, KindsAndRanges) {
    const PlacedCase& c = GetParam();
    Lexed lexed = LexText(c.text);
    ASSERT_EQ(lexed.tokens.size(), c.tokens.size());
    for (size_t i = 0; i < c.tokens.size(); i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(lexed.tokens[i].type(), c.tokens[i].type);
        ExpectRange(lexed.tokens[i], c.tokens[i].begin, c.tokens[i].end);
    }
}

INSTANTIATE_TEST_SUITE_P(
    LineAndFileEnds,
    LexerPlacedTest,
    testing::Values(
        // Each kind of the short step as the last bytes of the file, and before a line break.
        PlacedCase{"abc",
                   {{Type::kIdentifier, {1, 1}, {1, 4}}, {Type::kEndOfFile, {1, 4}, {1, 4}}}},
        PlacedCase{"abc\r\nd",
                   {{Type::kIdentifier, {1, 1}, {1, 4}},
                    {Type::kIdentifier, {2, 1}, {2, 2}},
                    {Type::kEndOfFile, {2, 2}, {2, 2}}}},
        PlacedCase{"loop\n", {{Type::kLoop, {1, 1}, {1, 5}}, {Type::kEndOfFile, {1, 5}, {1, 5}}}},
        PlacedCase{"x\xE2\x80\xA8y",  // a line separator ends the name
                   {{Type::kIdentifier, {1, 1}, {1, 2}},
                    {Type::kIdentifier, {2, 1}, {2, 2}},
                    {Type::kEndOfFile, {2, 2}, {2, 2}}}},
        PlacedCase{"12",
                   {{Type::kIntegerLiteral, {1, 1}, {1, 3}}, {Type::kEndOfFile, {1, 3}, {1, 3}}}},
        PlacedCase{"7u\n",
                   {{Type::kIntegerLiteralU, {1, 1}, {1, 3}}, {Type::kEndOfFile, {1, 3}, {1, 3}}}},
        PlacedCase{
            "123456789i",
            {{Type::kIntegerLiteralI, {1, 1}, {1, 11}}, {Type::kEndOfFile, {1, 11}, {1, 11}}}},
        PlacedCase{
            "4294967295u",
            {{Type::kIntegerLiteralU, {1, 1}, {1, 12}}, {Type::kEndOfFile, {1, 12}, {1, 12}}}},
        PlacedCase{
            "2.5",
            {{Type::kAbstractFloatLiteral, {1, 1}, {1, 4}}, {Type::kEndOfFile, {1, 4}, {1, 4}}}},
        PlacedCase{"2.5h",
                   {{Type::kFloatLiteralH, {1, 1}, {1, 5}}, {Type::kEndOfFile, {1, 5}, {1, 5}}}},
        PlacedCase{"1.f\n",
                   {{Type::kFloatLiteralF, {1, 1}, {1, 4}}, {Type::kEndOfFile, {1, 4}, {1, 4}}}},
        PlacedCase{"1.5e", {{Type::kError, {1, 1}, {1, 1}}}},
        PlacedCase{"a.",
                   {{Type::kIdentifier, {1, 1}, {1, 2}},
                    {Type::kPeriod, {1, 2}, {1, 3}},
                    {Type::kEndOfFile, {1, 3}, {1, 3}}}},
        PlacedCase{"a <",
                   {{Type::kIdentifier, {1, 1}, {1, 2}},
                    {Type::kLessThan, {1, 3}, {1, 4}},
                    {Type::kEndOfFile, {1, 4}, {1, 4}}}},
        PlacedCase{"a <\n= b",
                   {{Type::kIdentifier, {1, 1}, {1, 2}},
                    {Type::kLessThan, {1, 3}, {1, 4}},
                    {Type::kEqual, {2, 1}, {2, 2}},
                    {Type::kIdentifier, {2, 3}, {2, 4}},
                    {Type::kEndOfFile, {2, 4}, {2, 4}}}},
        PlacedCase{"<<", {{Type::kShiftLeft, {1, 1}, {1, 3}}, {Type::kEndOfFile, {1, 3}, {1, 3}}}},
        PlacedCase{">>",
                   {{Type::kShiftRight, {1, 1}, {1, 3}},
                    {Type::kPlaceholder, {1, 2}, {1, 3}},
                    {Type::kEndOfFile, {1, 3}, {1, 3}}}},
        PlacedCase{"x>=",
                   {{Type::kIdentifier, {1, 1}, {1, 2}},
                    {Type::kGreaterThanEqual, {1, 2}, {1, 4}},
                    {Type::kPlaceholder, {1, 3}, {1, 4}},
                    {Type::kEndOfFile, {1, 4}, {1, 4}}}},
        PlacedCase{"-\n>",
                   {{Type::kMinus, {1, 1}, {1, 2}},
                    {Type::kGreaterThan, {2, 1}, {2, 2}},
                    {Type::kEndOfFile, {2, 2}, {2, 2}}}}));

/// The case of `text`: "name", "while" and "x" on three lines, apart by one kind of line break.
PlacedCase WordsOnThreeLines(std::string_view text) {
    return PlacedCase{text,
                      {{Type::kIdentifier, {1, 1}, {1, 5}},
                       {Type::kWhile, {2, 1}, {2, 6}},
                       {Type::kIdentifier, {3, 1}, {3, 2}},
                       {Type::kEndOfFile, {3, 2}, {3, 2}}}};
}

// Names and keywords before every kind of line break, the ones beyond ASCII too.
INSTANTIATE_TEST_SUITE_P(WordsBeforeEveryLineBreak,
                         LexerPlacedTest,
                         testing::Values(WordsOnThreeLines("name\nwhile\nx"),
                                         WordsOnThreeLines("name\r\nwhile\r\nx"),
                                         WordsOnThreeLines("name\rwhile\rx"),
                                         WordsOnThreeLines("name\vwhile\vx"),
                                         WordsOnThreeLines("name\fwhile\fx"),
                                         WordsOnThreeLines("name\xC2\x85while\xC2\x85x"),
                                         WordsOnThreeLines("name\xE2\x80\xA8while\xE2\x80\xA8x"),
                                         WordsOnThreeLines("name\xE2\x80\xA9while\xE2\x80\xA9x")));

INSTANTIATE_TEST_SUITE_P(
    Blanks,
    LexerPlacedTest,
    testing::Values(
        PlacedCase{"         x",
                   {{Type::kIdentifier, {1, 10}, {1, 11}}, {Type::kEndOfFile, {1, 11}, {1, 11}}}},
        PlacedCase{"\t        \t  \t       x;",
                   {{Type::kIdentifier, {1, 21}, {1, 22}},
                    {Type::kSemicolon, {1, 22}, {1, 23}},
                    {Type::kEndOfFile, {1, 23}, {1, 23}}}},
        PlacedCase{"a                \n                b   ",
                   {{Type::kIdentifier, {1, 1}, {1, 2}},
                    {Type::kIdentifier, {2, 17}, {2, 18}},
                    {Type::kEndOfFile, {2, 21}, {2, 21}}}},
        PlacedCase{"        // a comment\n        y",
                   {{Type::kIdentifier, {2, 9}, {2, 10}}, {Type::kEndOfFile, {2, 10}, {2, 10}}}},
        PlacedCase{"        \xE2\x80\x8E  z",  // a left-to-right mark is blank too
                   {{Type::kIdentifier, {1, 14}, {1, 15}}, {Type::kEndOfFile, {1, 15}, {1, 15}}}}));

/// Every keyword as written, and near it: one byte more or less, another case, a letter beyond
/// ASCII after it. Only the keyword itself is a keyword; so are none of the reserved words.
TEST(LexerKeywordTest, OnlyTheWholeWordIsAKeyword) {
    const std::vector<KindCase> keywords = {
        {"alias", Type::kAlias},       {"bitcast", Type::kBitcast},
        {"break", Type::kBreak},       {"case", Type::kCase},
        {"const", Type::kConst},       {"const_assert", Type::kConstAssert},
        {"continue", Type::kContinue}, {"continuing", Type::kContinuing},
        {"default", Type::kDefault},   {"diagnostic", Type::kDiagnostic},
        {"discard", Type::kDiscard},   {"else", Type::kElse},
        {"enable", Type::kEnable},     {"fallthrough", Type::kFallthrough},
        {"false", Type::kFalse},       {"fn", Type::kFn},
        {"for", Type::kFor},           {"if", Type::kIf},
        {"let", Type::kLet},           {"loop", Type::kLoop},
        {"override", Type::kOverride}, {"requires", Type::kRequires},
        {"return", Type::kReturn},     {"struct", Type::kStruct},
        {"switch", Type::kSwitch},     {"true", Type::kTrue},
        {"var", Type::kVar},           {"while", Type::kWhile},
    };
    auto kind_of = [](const std::string& text) {
        Lexed lexed = LexText(text);
        EXPECT_EQ(lexed.tokens.size(), 2u) << text;
        return lexed.tokens[0].type();
    };
    for (const KindCase& keyword : keywords) {
        const std::string word(keyword.text);
        SCOPED_TRACE(word);
        EXPECT_EQ(kind_of(word), keyword.type);
        EXPECT_EQ(kind_of(word + " "), keyword.type);
        EXPECT_EQ(kind_of(word + "s"), Type::kIdentifier);
        EXPECT_EQ(kind_of(word + "_"), Type::kIdentifier);
        EXPECT_EQ(kind_of(word + "0"), Type::kIdentifier);
        EXPECT_EQ(kind_of("_" + word), Type::kIdentifier);
        EXPECT_EQ(kind_of("x" + word), Type::kIdentifier);
        EXPECT_EQ(kind_of(word + "\xC3\xA9"), Type::kIdentifier);
        EXPECT_EQ(kind_of(word.substr(0, word.size() - 1) + "\xC3\xA9"), Type::kIdentifier);
        if (word.size() > 1) {
            EXPECT_EQ(kind_of(word.substr(0, word.size() - 1)), Type::kIdentifier);
            EXPECT_EQ(kind_of(word.substr(1)), Type::kIdentifier);
        }
        std::string upper = word;
        upper[0] = static_cast<char>(upper[0] - 'a' + 'A');
        EXPECT_EQ(kind_of(upper), Type::kIdentifier);
        std::string last_upper = word;
        last_upper.back() = static_cast<char>(last_upper.back() - 'a' + 'A');
        EXPECT_EQ(kind_of(last_upper), Type::kIdentifier);
        // The same first byte, last byte and length, another middle.
        if (word.size() > 2) {
            std::string middle = word;
            middle[1] = middle[1] == 'z' ? 'y' : 'z';
            EXPECT_EQ(kind_of(middle), Type::kIdentifier);
        }
    }
    for (const char* reserved : {"as", "asm", "Self", "auto", "enum", "type", "async", "await",
                                 "snorm", "unorm", "typedef", "co_await", "nullptr", "interface",
                                 "binding_array", "reinterpret_cast", "nointerpolation"}) {
        SCOPED_TRACE(reserved);
        EXPECT_EQ(kind_of(reserved), Type::kIdentifier);
    }
}

// --- Token texts ---------------------------------------------------------------------------------

struct TextCase {
    std::string_view text;
    std::string to_str;
};

class TokenTextTest : public testing::TestWithParam<TextCase> {};

TEST_P(TokenTextTest, ToStr) {
    const TextCase& c = GetParam();
    Lexed lexed = LexText(c.text);
    ASSERT_GE(lexed.tokens.size(), 1u);
    EXPECT_EQ(lexed.tokens[0].to_str(), c.to_str);
}

INSTANTIATE_TEST_SUITE_P(All,
                         TokenTextTest,
                         testing::Values(TextCase{"name", "name"},
                                         TextCase{"1.5", "1.500000"},
                                         TextCase{"0x1p-3", "0.125000"},
                                         TextCase{"1e20", "100000000000000000000.000000"},
                                         TextCase{"2.25f", "2.250000f"},
                                         TextCase{"2h", "2.000000h"},
                                         TextCase{"12", "12"},
                                         TextCase{"0x10i", "16i"},
                                         TextCase{"12u", "12u"},
                                         TextCase{"loop", ""},
                                         TextCase{"+=", ""},
                                         TextCase{"", ""},
                                         TextCase{"$", "invalid character found"}));

TEST(TokenTest, DefaultToken) {
    Token token;
    EXPECT_EQ(token.type(), Type::kUninitialized);
    EXPECT_EQ(token.source().range.begin.line, 0u);
    EXPECT_EQ(token.source().range.end.column, 0u);
    EXPECT_EQ(token.source().file, nullptr);
    EXPECT_EQ(token.to_i64(), 0);
    EXPECT_EQ(token.to_f64(), 0.0);
    EXPECT_EQ(token.to_str(), "");
}

TEST(TokenTest, TypeNames) {
    EXPECT_EQ(Token::TypeToName(Type::kError), "error");
    EXPECT_EQ(Token::TypeToName(Type::kUninitialized), "uninitialized");
    EXPECT_EQ(Token::TypeToName(Type::kPlaceholder), "placeholder");
    EXPECT_EQ(Token::TypeToName(Type::kEndOfFile), "end of file");
    EXPECT_EQ(Token::TypeToName(Type::kIdentifier), "identifier");
    EXPECT_EQ(Token::TypeToName(Type::kAbstractFloatLiteral), "abstract float literal");
    EXPECT_EQ(Token::TypeToName(Type::kFloatLiteralF), "'f'-suffixed float literal");
    EXPECT_EQ(Token::TypeToName(Type::kFloatLiteralH), "'h'-suffixed float literal");
    EXPECT_EQ(Token::TypeToName(Type::kIntegerLiteral), "abstract integer literal");
    EXPECT_EQ(Token::TypeToName(Type::kIntegerLiteralI), "'i'-suffixed integer literal");
    EXPECT_EQ(Token::TypeToName(Type::kIntegerLiteralU), "'u'-suffixed integer literal");
    EXPECT_EQ(Token::TypeToName(Type::kTemplateArgsStart), "<");
    EXPECT_EQ(Token::TypeToName(Type::kTemplateArgsEnd), ">");
    EXPECT_EQ(Token::TypeToName(static_cast<Type>(-1)), "<unknown>");
    EXPECT_EQ(Token::TypeToName(static_cast<Type>(-3)), "<unknown>");
    EXPECT_EQ(Token::TypeToName(static_cast<Type>(86)), "<unknown>");
}

TEST(TokenTest, Numbering) {
    EXPECT_EQ(static_cast<int>(Type::kError), -2);
    EXPECT_EQ(static_cast<int>(Type::kIdentifier), 3);
    EXPECT_EQ(static_cast<int>(Type::kIntegerLiteralU), 9);
    EXPECT_EQ(static_cast<int>(Type::kAmpersand), 10);
    EXPECT_EQ(static_cast<int>(Type::kShiftLeftEqual), 57);
    EXPECT_EQ(static_cast<int>(Type::kAlias), 58);
    EXPECT_EQ(static_cast<int>(Type::kWhile), 85);
}

// --- A whole shader, and input that is large or deep ---------------------------------------------

TEST(LexerTest, Shader) {
    Lexed lexed = LexText(R"(@group(0) @binding(1) var<storage, read_write> data : array<f32>;

fn main() -> vec4f {
  let x = data[0] >> 2u;  // shift
  return vec4f(x, 0.5f, 1e-2, -0x1p3);
}
)");
    struct Expected {
        Type type;
        At begin;
    };
    const std::vector<Expected> expected = {
        {Type::kAt, {1, 1}},
        {Type::kIdentifier, {1, 2}},
        {Type::kParenLeft, {1, 7}},
        {Type::kIntegerLiteral, {1, 8}},
        {Type::kParenRight, {1, 9}},
        {Type::kAt, {1, 11}},
        {Type::kIdentifier, {1, 12}},
        {Type::kParenLeft, {1, 19}},
        {Type::kIntegerLiteral, {1, 20}},
        {Type::kParenRight, {1, 21}},
        {Type::kVar, {1, 23}},
        {Type::kLessThan, {1, 26}},
        {Type::kIdentifier, {1, 27}},
        {Type::kComma, {1, 34}},
        {Type::kIdentifier, {1, 36}},
        {Type::kGreaterThan, {1, 46}},
        {Type::kIdentifier, {1, 48}},
        {Type::kColon, {1, 53}},
        {Type::kIdentifier, {1, 55}},
        {Type::kLessThan, {1, 60}},
        {Type::kIdentifier, {1, 61}},
        {Type::kGreaterThan, {1, 64}},
        {Type::kSemicolon, {1, 65}},
        {Type::kFn, {3, 1}},
        {Type::kIdentifier, {3, 4}},
        {Type::kParenLeft, {3, 8}},
        {Type::kParenRight, {3, 9}},
        {Type::kArrow, {3, 11}},
        {Type::kIdentifier, {3, 14}},
        {Type::kBraceLeft, {3, 20}},
        {Type::kLet, {4, 3}},
        {Type::kIdentifier, {4, 7}},
        {Type::kEqual, {4, 9}},
        {Type::kIdentifier, {4, 11}},
        {Type::kBracketLeft, {4, 15}},
        {Type::kIntegerLiteral, {4, 16}},
        {Type::kBracketRight, {4, 17}},
        {Type::kShiftRight, {4, 19}},
        {Type::kPlaceholder, {4, 20}},
        {Type::kIntegerLiteralU, {4, 22}},
        {Type::kSemicolon, {4, 24}},
        {Type::kReturn, {5, 3}},
        {Type::kIdentifier, {5, 10}},
        {Type::kParenLeft, {5, 15}},
        {Type::kIdentifier, {5, 16}},
        {Type::kComma, {5, 17}},
        {Type::kFloatLiteralF, {5, 19}},
        {Type::kComma, {5, 23}},
        {Type::kAbstractFloatLiteral, {5, 25}},
        {Type::kComma, {5, 29}},
        {Type::kMinus, {5, 31}},
        {Type::kAbstractFloatLiteral, {5, 32}},
        {Type::kParenRight, {5, 37}},
        {Type::kSemicolon, {5, 38}},
        {Type::kBraceRight, {6, 1}},
        {Type::kEndOfFile, {6, 2}},
    };
    ASSERT_EQ(lexed.tokens.size(), expected.size());
    for (size_t i = 0; i < expected.size(); i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(lexed.tokens[i].type(), expected[i].type);
        EXPECT_EQ(lexed.tokens[i].source().range.begin.line, expected[i].begin.line);
        EXPECT_EQ(lexed.tokens[i].source().range.begin.column, expected[i].begin.column);
    }
    EXPECT_EQ(lexed.tokens[16].to_str_view(), "data");
    EXPECT_EQ(lexed.tokens[39].to_i64(), 2);
    EXPECT_EQ(lexed.tokens[46].to_f64(), 0.5);
    EXPECT_EQ(lexed.tokens[48].to_f64(), 1e-2);
    EXPECT_EQ(lexed.tokens[51].to_f64(), 8.0);
}

TEST(LexerTest, ErrorEndsTheListWhereverItIs) {
    Lexed lexed = LexText("a b\nc $ d e f");
    ASSERT_EQ(lexed.tokens.size(), 4u);
    EXPECT_EQ(lexed.tokens[2].to_str_view(), "c");
    EXPECT_EQ(lexed.tokens[3].type(), Type::kError);
    ExpectRange(lexed.tokens[3], {2, 3}, {2, 3});
}

TEST(LexerTest, ManyTokensGrowTheList) {
    std::string text;
    for (int i = 0; i < 10000; i++) {
        text += "a+=1;\n";
    }
    Lexed lexed = LexText(text);
    ASSERT_EQ(lexed.tokens.size(), 40001u);
    EXPECT_EQ(lexed.tokens[39996].type(), Type::kIdentifier);
    ExpectRange(lexed.tokens[39996], {10000, 1}, {10000, 2});
    EXPECT_EQ(lexed.tokens[39999].type(), Type::kSemicolon);
    EXPECT_EQ(lexed.tokens.back().type(), Type::kEndOfFile);
    ExpectRange(lexed.tokens.back(), {10000, 6}, {10000, 6});
}

/// Runs `body` on a thread whose stack is 1 MiB, so that recursion proportional to the input would
/// overflow it.
void RunWithSmallStack(void (*body)()) {
    pthread_attr_t attributes;
    ASSERT_EQ(pthread_attr_init(&attributes), 0);
    ASSERT_EQ(pthread_attr_setstacksize(&attributes, 1 << 20), 0);
    pthread_t thread;
    auto trampoline = [](void* argument) -> void* {
        reinterpret_cast<void (*)()>(argument)();
        return nullptr;
    };
    ASSERT_EQ(pthread_create(&thread, &attributes, trampoline, reinterpret_cast<void*>(body)), 0);
    ASSERT_EQ(pthread_join(thread, nullptr), 0);
    pthread_attr_destroy(&attributes);
}

TEST(LexerTest, DeepAndLongInputOnASmallStack) {
    RunWithSmallStack([] {
        constexpr size_t kDepth = 200000;
        std::string comments;
        for (size_t i = 0; i < kDepth; i++) {
            comments += "/*";
        }
        for (size_t i = 0; i < kDepth; i++) {
            comments += "*/";
        }
        comments += "x";
        Lexed nested = LexText(comments);
        ASSERT_EQ(nested.tokens.size(), 2u);
        EXPECT_EQ(nested.tokens[0].type(), Type::kIdentifier);
        ExpectRange(nested.tokens[0], {1, 4 * kDepth + 1}, {1, 4 * kDepth + 2});

        Lexed unterminated = LexText(comments.substr(0, 3 * kDepth));
        ASSERT_EQ(unterminated.tokens.size(), 1u);
        EXPECT_EQ(unterminated.tokens[0].to_str(), "unterminated block comment");

        std::string name(1 << 20, 'a');
        Lexed word = LexText(name);
        ASSERT_EQ(word.tokens.size(), 2u);
        EXPECT_EQ(word.tokens[0].to_str_view().size(), name.size());

        std::string digits = "0x1." + std::string(1 << 20, '0') + "p0";
        Lexed zeros = LexText(digits);
        ASSERT_EQ(zeros.tokens.size(), 2u);
        EXPECT_EQ(zeros.tokens[0].to_f64(), 1.0);

        std::string parens(kDepth, '(');
        Lexed open = LexText(parens);
        EXPECT_EQ(open.tokens.size(), kDepth + 1);
    });
}

// --- Token ranges, packed as a syntax node keeps them or kept whole ------------------------------

struct TokenRangeCase {
    const char* name;
    size_t begin_line;
    size_t begin_column;
    size_t end_line;
    size_t end_column;
    /// Whether the range fits in a node's word: 20 bits of begin line, 18 of each column and 7
    /// of lines from the begin to the end.
    bool packed;
};

constexpr size_t kHuge = SIZE_MAX;

constexpr TokenRangeCase kTokenRangeCases[] = {
    {"NoRange", 0, 0, 0, 0, true},
    {"OneByte", 1, 1, 1, 2, true},
    {"Largest", 1048575, 262143, 1048575 + 127, 262143, true},
    {"BeginLinePast", 1048576, 1, 1048576, 2, false},
    {"BeginColumnPast", 1, 262144, 1, 262145, false},
    {"EndColumnPast", 1, 262143, 1, 262144, false},
    {"MostLines", 3, 1, 130, 1, true},
    {"LinesPast", 3, 1, 131, 1, false},
    {"EndLineBeforeBegin", 5, 3, 4, 9, false},
    {"EndColumnBeforeBeginOnOneLine", 5, 9, 5, 3, true},
    {"HugeBeginLine", kHuge, 1, kHuge, 2, false},
    {"HugeEndColumn", 1, 1, 1, kHuge, false},
    {"LargestExactNumbers", 4294967294, 4294967294, 4294967294, 4294967294, false},
};

TEST(TokenTest, RangesReadBackAsTheyWereMade) {
    Source::File file("test.wgsl", "");
    for (const TokenRangeCase& c : kTokenRangeCases) {
        SCOPED_TRACE(c.name);
        Source source;
        source.range.begin = {c.begin_line, c.begin_column};
        source.range.end = {c.end_line, c.end_column};
        source.file = &file;

        Token tokens[4];
        tokens[0].Set(Type::kComma, source);
        tokens[1].Set(Type::kIntegerLiteral, source, int64_t{7});
        tokens[2].Set(Type::kFloatLiteralF, source, 2.5);
        tokens[3].Set(Type::kIdentifier, source, std::string_view("name"));
        for (const Token& token : tokens) {
            EXPECT_EQ(token.source().range, source.range);
            EXPECT_EQ(token.source().file, &file);
            EXPECT_EQ(token.has_packed_source(), c.packed);
            if (token.has_packed_source()) {
                EXPECT_EQ(token.packed_source().file, &file);
                EXPECT_EQ(ast::NodeRange::UnpackFitting(token.packed_source().range), source.range);
            }
        }
        EXPECT_EQ(tokens[1].to_i64(), 7);
        EXPECT_EQ(tokens[2].to_f64(), 2.5);
        EXPECT_EQ(tokens[3].to_str_view(), "name");

        // The lexer's way, for the ranges on one line that it makes: on a line that ends with
        // the range, whose fit is worked out for the whole line, and on a line said not to fit,
        // where each token is checked on its own.
        if (c.begin_line == c.end_line && c.begin_line < UINT32_MAX && c.end_column < UINT32_MAX &&
            c.begin_column > 0) {
            const auto line = static_cast<uint32_t>(c.begin_line);
            const size_t length = std::max(c.begin_column, c.end_column) - 1;
            for (const Token::Line& place :
                 {Token::Line::Of(&file, line, length), Token::Line{&file, line, false}}) {
                SCOPED_TRACE(place.fits);
                Token on_line;
                on_line.SetOnLine(Type::kIdentifier, place, static_cast<uint32_t>(c.begin_column),
                                  static_cast<uint32_t>(c.end_column), std::string_view("x"));
                EXPECT_EQ(on_line.source().range, source.range);
                EXPECT_EQ(on_line.has_packed_source(), c.packed);
                EXPECT_EQ(on_line.to_str_view(), "x");
            }
        }
    }
}

TEST(TokenTest, TokensMadeInPlaceAreTheTokensSetOnLine) {
    Source::File file("test.wgsl", "");
    for (const TokenRangeCase& c : kTokenRangeCases) {
        if (c.begin_line != c.end_line || c.begin_line >= UINT32_MAX ||
            c.end_column >= UINT32_MAX || c.begin_column == 0) {
            continue;  // not a range on one line
        }
        SCOPED_TRACE(c.name);
        const auto line = static_cast<uint32_t>(c.begin_line);
        const auto begin = static_cast<uint32_t>(c.begin_column);
        const auto end = static_cast<uint32_t>(c.end_column);
        const size_t length = std::max(c.begin_column, c.end_column) - 1;
        for (const Token::Line& place :
             {Token::Line::Of(&file, line, length), Token::Line{&file, line, false}}) {
            SCOPED_TRACE(place.fits);
            Token expected[5];
            expected[0].SetOnLine(Type::kComma, place, begin, end);
            expected[1].SetOnLine(Type::kIntegerLiteralU, place, begin, end, int64_t{4000000000});
            expected[2].SetOnLine(Type::kIntegerLiteral, place, begin, end, int64_t{-3});
            expected[3].SetOnLine(Type::kFloatLiteralH, place, begin, end, -0.0);
            expected[4].SetOnLine(Type::kConst, place, begin, end, std::string_view("const"));
            const Token made[5] = {
                Token(Type::kComma, place, begin, end, Token::LineValue::None()),
                Token(Type::kIntegerLiteralU, place, begin, end,
                      Token::LineValue::Integer(4000000000)),
                Token(Type::kIntegerLiteral, place, begin, end, Token::LineValue::Integer(-3)),
                Token(Type::kFloatLiteralH, place, begin, end, Token::LineValue::Float(-0.0)),
                Token(Type::kConst, place, begin, end,
                      Token::LineValue::Text(std::string_view("const"))),
            };
            for (size_t i = 0; i < std::size(made); i++) {
                SCOPED_TRACE(i);
                EXPECT_EQ(made[i].type(), expected[i].type());
                EXPECT_EQ(made[i].source().range, expected[i].source().range);
                EXPECT_EQ(made[i].source().file, &file);
                EXPECT_EQ(made[i].has_packed_source(), expected[i].has_packed_source());
                if (made[i].has_packed_source()) {
                    EXPECT_EQ(made[i].packed_source().range.bits,
                              expected[i].packed_source().range.bits);
                }
                EXPECT_EQ(made[i].to_i64(), expected[i].to_i64());
                EXPECT_EQ(std::bit_cast<uint64_t>(made[i].to_f64()),
                          std::bit_cast<uint64_t>(expected[i].to_f64()));
                EXPECT_EQ(made[i].to_str(), expected[i].to_str());
                EXPECT_EQ(made[i].to_str_view(), expected[i].to_str_view());
            }
        }
    }
}

/// Kinds, values and texts of tokens, and their ranges less an offset of lines and columns.
void ExpectSameTokensMoved(const std::vector<Token>& moved,
                           const std::vector<Token>& tokens,
                           size_t lines,
                           size_t columns) {
    ASSERT_EQ(moved.size(), tokens.size());
    for (size_t i = 0; i < tokens.size(); i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(moved[i].type(), tokens[i].type());
        EXPECT_EQ(moved[i].to_str(), tokens[i].to_str());
        EXPECT_EQ(moved[i].to_i64(), tokens[i].to_i64());
        EXPECT_EQ(std::bit_cast<uint64_t>(moved[i].to_f64()),
                  std::bit_cast<uint64_t>(tokens[i].to_f64()));
        const Source::Range range = tokens[i].source().range;
        const Source::Range moved_range = moved[i].source().range;
        EXPECT_EQ(moved_range.begin.line, range.begin.line + lines);
        EXPECT_EQ(moved_range.end.line, range.end.line + lines);
        // Only the first line's columns move.
        EXPECT_EQ(moved_range.begin.column,
                  range.begin.column + (range.begin.line == 1 ? columns : 0));
        EXPECT_EQ(moved_range.end.column, range.end.column + (range.end.line == 1 ? columns : 0));
    }
}

TEST(LexerTest, TokensOfLinesPastTheNodeWordsLimitsAreTheSameTokens) {
    // Every short kind of token, and a few that only the full scan reads, on lines whose ranges
    // may not fit in a node's word: past the largest line, and past the largest column.
    constexpr std::string_view kTokens =
        "fn f(a : u32) -> i32 { let b = a.x[2u] + 17i * 0.5 - 2.25f / .5h; x >>= 1; "
        "while (a <= b && c != d) { x &= ~y | z ^ w % 3; _ = --q; } /* c */ return 0x1F; }\n"
        "  var<private> v : array<f32, 4>; // end\n"
        "@compute @workgroup_size(8, 1) fn main() { return; }";
    const Lexed at_start = LexText(kTokens);
    ExpectTerminated(at_start.tokens);
    constexpr size_t kLines = size_t{1} << 20;
    constexpr size_t kColumns = size_t{1} << 18;
    const Lexed past_lines = LexText(std::string(kLines, '\n') + std::string(kTokens));
    {
        SCOPED_TRACE("past the lines");
        ExpectSameTokensMoved(past_lines.tokens, at_start.tokens, kLines, 0);
        EXPECT_FALSE(past_lines.tokens.front().has_packed_source());
    }
    const Lexed past_columns = LexText(std::string(kColumns, ' ') + std::string(kTokens));
    {
        SCOPED_TRACE("past the columns");
        ExpectSameTokensMoved(past_columns.tokens, at_start.tokens, 0, kColumns);
        EXPECT_FALSE(past_columns.tokens.front().has_packed_source());
    }
}

TEST(LexerTest, TokensPastTheNodeWordsLimitsKeepTheirRanges) {
    // Identifiers that end at, straddle and lie past the largest column a node's word holds.
    std::string text(262139, ' ');
    text += "ab cd ef";
    Lexed lexed = LexText(text);
    ASSERT_EQ(lexed.tokens.size(), 4u);
    ExpectRange(lexed.tokens[0], {1, 262140}, {1, 262142});
    EXPECT_TRUE(lexed.tokens[0].has_packed_source());
    ExpectRange(lexed.tokens[1], {1, 262143}, {1, 262145});
    EXPECT_FALSE(lexed.tokens[1].has_packed_source());
    ExpectRange(lexed.tokens[2], {1, 262146}, {1, 262148});
    EXPECT_FALSE(lexed.tokens[2].has_packed_source());
    ExpectRange(lexed.tokens[3], {1, 262148}, {1, 262148});
}

}  // namespace
}  // namespace kest::wgsl::reader
