// Tests of the lexer: positions, punctuation, keywords, identifiers, literals and errors.

#include "kest/lang/wgsl/reader/parser/lexer.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "gtest/gtest.h"
#include "kest/lang/wgsl/reader/parser/lexer_test_helper.h"
#include "kest/lang/wgsl/reader/parser/token.h"
#include "kest/utils/diagnostic/source.h"
#include "kest/utils/test/small_stack.h"

namespace kest::wgsl::reader {
namespace {

using test::At;
using test::ExpectRange;
using test::ExpectTerminated;
using test::Lexed;
using test::LexText;
using Type = Token::Type;

// --- Positions, blankspace and the end of file ---------------------------------------------------

TEST(LexerTest, EmptyFileEndsAtTheStart) {
    // Even an empty text gives one token, because the list ends with an end-of-file token that a
    // reader can stop at. Lines and columns count from 1, and the token covers no bytes, so it
    // begins and ends at {1, 1}.
    Lexed lexed = LexText("");
    // The size is asserted rather than expected because the next lines index the list; a fatal
    // failure leaves the test before tokens[0] is read. The other tests here follow the same
    // pattern.
    ASSERT_EQ(lexed.tokens.size(), 1u);
    EXPECT_EQ(lexed.tokens[0].type(), Type::kEndOfFile);
    ExpectRange(lexed.tokens[0], {1, 1}, {1, 1});
    // The end token covers no bytes, yet its source still names the file it belongs to.
    EXPECT_EQ(lexed.tokens[0].source().file, lexed.file.get());
}

TEST(LexerTest, SpacesOnlyEndAfterThem) {
    // The three spaces take columns 1 to 3, so the end-of-file token lies at column 4: blankspace
    // makes no token but still moves the position.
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
    // The end is exclusive: it is the column just past the last byte. For "\tx" the tab is column
    // 1 and the identifier runs from column 2 to column 3.
    At end;
};

class LexerPositionTest : public testing::TestWithParam<PositionCase> {};

TEST_P(LexerPositionTest, IdentifierLiesThere) {
    const PositionCase& c = GetParam();
    Lexed lexed = LexText(c.text);
    // When the count is wrong, the message shows the text of the first token, which for an error
    // token is what the lexer complained about.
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
    // Serves both as the text to lex and as the name expected from Token::TypeToName, so for
    // punctuation and keywords a single string ties the spelling, the kind and the printed name
    // together.
    std::string_view text;
    Type type;
};

class LexerPunctuationTest : public testing::TestWithParam<KindCase> {};

TEST_P(LexerPunctuationTest, Punctuation) {
    const KindCase& c = GetParam();
    Lexed lexed = LexText(c.text);
    // A lower bound is enough for reading the first token. The exact count depends on the
    // placeholders of the kind and is checked further down.
    ASSERT_GE(lexed.tokens.size(), 2u);
    const Token& token = lexed.tokens[0];
    EXPECT_EQ(token.type(), c.type);
    EXPECT_EQ(Token::TypeToName(token.type()), c.text);
    // The expected end follows from the length of the text, since each character of these tokens
    // is one byte and one column: ">>=" runs from column 1 to column 4.
    ExpectRange(token, {1, 1}, {1, 1 + c.text.size()});
    // Punctuation carries no value, so the accessors must fall back to zero and to an empty text
    // instead of giving back the spelling.
    EXPECT_EQ(token.to_i64(), 0);
    EXPECT_EQ(token.to_str(), "");

    // The list holds the token, its placeholders and the end of file. "&" has no placeholder and
    // gives 2 tokens, while ">>=" has two and gives 4. This holds the lexer to the same count that
    // Token::NumPlaceholders reports.
    ASSERT_EQ(lexed.tokens.size(), 2 + Token::NumPlaceholders(c.type));
    EXPECT_EQ(lexed.tokens.back().type(), Type::kEndOfFile);
    // The end of file comes after the whole text even when placeholders stand before it in the
    // list, so placeholders take up no further columns.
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
    // Lexed as a whole from column 1. Positions are left to other tests; only the order of the
    // kinds matters here.
    std::string_view text;
    /// The kinds of every token, placeholders included, up to the last one.
    std::vector<Type> types;
};

class LexerSequenceTest : public testing::TestWithParam<SequenceCase> {};

// The lexer takes the longest token that fits at each place and then starts again behind it.
// ">>>=" becomes ">>" and ">=", since no token is spelled ">>>", and each of the two is followed
// by its own placeholder. "--->" becomes "--", its placeholder and "->".
TEST_P(LexerSequenceTest, Kinds) {
    const SequenceCase& c = GetParam();
    Lexed lexed = LexText(c.text);
    std::vector<Type> types;
    for (const Token& token : lexed.tokens) {
        types.push_back(token.type());
    }
    // Comparing the whole vectors catches a missing or surplus token as well as a wrong kind, and
    // a failure prints both lists.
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
    // A keyword leaves no placeholders, so each word gives exactly itself and the end of file. The
    // near misses must also stay in one piece: "const_" is one identifier, not "const" followed by
    // "_".
    ASSERT_EQ(lexed.tokens.size(), 2u);
    EXPECT_EQ(lexed.tokens[0].type(), c.type);
    ExpectRange(lexed.tokens[0], {1, 1}, {1, 1 + c.text.size()});
    // The name of an identifier's kind is "identifier" and not the word that was read, so
    // comparing it with the text makes sense for the keyword cases alone.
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
    // "fn" takes columns 1 and 2, so the underscore stands at column 4. The blank after it shows
    // that a lone "_" is a token of its own, where "_a" would be an identifier.
    Lexed lexed = LexText("fn _ ");
    // Two words and the end of file; the blank at the end adds nothing.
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
    // Written out by hand rather than taken from Token::NumPlaceholders, so a wrong number there
    // is noticed here even if the lexer agrees with it.
    size_t placeholders;
};

class LexerPlaceholderTest : public testing::TestWithParam<PlaceholderCase> {};

// A placeholder stands in the list for each later byte of a compound token that has them. The test
// checks that they come directly behind their token, cover what is left of it, and do not disturb
// the token that follows.
TEST_P(LexerPlaceholderTest, FollowTheCompoundToken) {
    const PlaceholderCase& c = GetParam();
    // Two columns in, so that the placeholders' columns are not just their indices.
    std::string text = "  " + std::string(c.text) + " x";
    Lexed lexed = LexText(text);
    // The compound token, the identifier "x" and the end of file make three; the placeholders come
    // on top.
    ASSERT_EQ(lexed.tokens.size(), 3 + c.placeholders);
    const Token& compound = lexed.tokens[0];
    EXPECT_EQ(compound.type(), c.type);
    // The token begins at column 3, behind the two blanks. For ">>=" the end is 3 + 3 = 6.
    const size_t end_column = 3 + c.text.size();
    ExpectRange(compound, {1, 3}, {1, end_column});
    // Placeholder i begins i columns after the compound token and ends where that token ends. For
    // ">>=" at columns 3 to 6, the first covers 4 to 6 and the second 5 to 6. Counting from 1
    // makes i the index in the list as well, since the compound token is at 0.
    for (size_t i = 1; i <= c.placeholders; i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(lexed.tokens[i].type(), Type::kPlaceholder);
        ExpectRange(lexed.tokens[i], {1, 3 + i}, {1, end_column});
        EXPECT_EQ(lexed.tokens[i].to_i64(), 0);
    }
    // The index skips exactly the placeholders, so one too many or too few would put something
    // other than "x" here.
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

// Each parameter must be read whole, so a character wrongly refused in the middle shows up as a
// different token count or a shorter text.
TEST_P(LexerIdentifierTest, WholeTextIsOneIdentifier) {
    std::string_view text = GetParam();
    Lexed lexed = LexText(text);
    ASSERT_EQ(lexed.tokens.size(), 2u) << lexed.tokens[0].to_str();
    EXPECT_EQ(lexed.tokens[0].type(), Type::kIdentifier);
    EXPECT_EQ(lexed.tokens[0].to_str_view(), text);
    EXPECT_EQ(lexed.tokens[0].to_str(), text);
    // The view points into the file rather than into a copy.
    EXPECT_EQ(lexed.tokens[0].to_str_view().data(), lexed.file->content.data.data());
    // Columns count bytes and not characters. The word with the accented e has nine letters but
    // ten bytes, so it ends at column 11.
    ExpectRange(lexed.tokens[0], {1, 1}, {1, 1 + text.size()});
}

// Some literals are split in two because a hexadecimal escape in C++ takes every hex digit that
// follows it. Without the break, the "f" after \xA9 or the "b" after \xAA would become part of the
// escape. Keep the split when editing or adding words.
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
    // The text of the error token. The cases tell three failures apart: a character that is valid
    // but cannot begin a token, a null character, and bytes that are not UTF-8.
    std::string_view message;
};

class LexerInvalidStartTest : public testing::TestWithParam<InvalidStartCase> {};

TEST_P(LexerInvalidStartTest, ReportedAtTheCharacter) {
    const InvalidStartCase& c = GetParam();
    // The leading "a " puts the bad character at column 3, which shows that its own place is
    // reported and that the tokens before it are kept. Building a std::string from the view keeps
    // an embedded null character, because the view carries its length.
    std::string text = "a " + std::string(c.text);
    Lexed lexed = LexText(text);
    // The identifier and the error, with no end of file behind them: an error token closes the
    // list itself.
    ASSERT_EQ(lexed.tokens.size(), 2u);
    EXPECT_EQ(lexed.tokens[0].type(), Type::kIdentifier);
    EXPECT_EQ(lexed.tokens[1].type(), Type::kError);
    EXPECT_EQ(lexed.tokens[1].to_str(), c.message);
    // The error token marks a point and has no width, however many bytes the character takes.
    ExpectRange(lexed.tokens[1], {1, 3}, {1, 3});
}

// The cases with a null character give an explicit length, because a view built from a plain
// literal would stop at the first null and leave an empty text. "\xCC\x81" is kept apart from the
// "a" after it, which would otherwise be read as another digit of the escape.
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
    // The bad byte is at column 5, but the error is reported at column 3, where the identifier
    // begins, and no token is made for the "ab" that was already read. A byte that does not decode
    // spoils the whole word.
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
    // Unlike a byte that does not decode, a valid character that cannot continue the word just
    // ends it. The word is kept, and the error belongs to the character after it.
    ASSERT_EQ(lexed.tokens.size(), 2u);
    EXPECT_EQ(lexed.tokens[0].type(), Type::kIdentifier);
    EXPECT_EQ(lexed.tokens[0].to_str_view(),
              "a\xC2\xB7"
              "b");
    // "a" is one byte, the middle dot two and "b" one, so the word ends at column 5, which is also
    // where the arrow is reported.
    ExpectRange(lexed.tokens[0], {1, 1}, {1, 5});
    EXPECT_EQ(lexed.tokens[1].type(), Type::kError);
    EXPECT_EQ(lexed.tokens[1].to_str(), "invalid character found");
    ExpectRange(lexed.tokens[1], {1, 5}, {1, 5});
}

/// Every byte that continues an identifier, in an order that begins with a letter.
constexpr std::string_view kIdentifierBytes =
    "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_";

// Speaks for ASCII bytes only. Letters beyond ASCII continue identifiers too, but they take
// several bytes and are not in the list.
bool ContinuesIdentifiers(char c) {
    return kIdentifierBytes.find(c) != std::string_view::npos;
}

/// The first token of `text`, which must be the identifier `word`, the whole of the first line.
void ExpectFirstTokenIsTheWord(std::string_view text, std::string_view word) {
    // What stands behind the word differs between callers: nothing, blanks, punctuation, a
    // comment's slash or a character that is an error. That is why the list is checked for a
    // proper end and a least size, and not for an exact count.
    Lexed lexed = LexText(text);
    ExpectTerminated(lexed.tokens);
    // The word and whatever ends the list. A fatal failure leaves this helper but not the test
    // that called it, so the loops around it go on with the next text.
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
            // Steps through the 63 bytes seven at a time. As 7 divides 63, the words repeat the
            // nine bytes "ahovCJQX4", which mix small letters, capitals and a digit. They begin
            // with a letter and match no keyword at any of the lengths used, so an identifier is
            // the right answer each time.
            word += kIdentifierBytes[(i * 7) % kIdentifierBytes.size()];
        }
        SCOPED_TRACE(word);
        // The number of blanks behind the word decides how many bytes remain in the file after it.
        // At 0 the word touches the end of the text, and 15, 16 and 17 lie on both sides of one
        // sixteen-byte read.
        for (size_t tail : {0, 1, 7, 14, 15, 16, 17, 40}) {
            SCOPED_TRACE(tail);
            ExpectFirstTokenIsTheWord(word + std::string(tail, ' '), word);
            // Stops at 0x7F because a lone byte from 0x80 on is not a whole UTF-8 character; it
            // would turn the word into an error instead of ending it. Null, the line breaks and
            // "$" are all among the bytes tried.
            for (int stop = 0; stop < 0x80; stop++) {
                // These bytes would lengthen the word instead of ending it. Leaving them out keeps
                // 65 of the 128 ASCII bytes.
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
        // The first place stays "q", since the list also holds digits, and a digit there would
        // begin a number. Forty bytes span two full reads of sixteen and a rest of eight, so each
        // byte is tried in both full reads and in the rest.
        for (size_t place = 1; place < 40; place++) {
            std::string word(40, 'q');
            word[place] = c;
            SCOPED_TRACE(word);
            // The semicolon ends the word before the end of the text, so the end has to be found
            // from the byte itself.
            ExpectFirstTokenIsTheWord(word + ";", word);
        }
    }
}

// --- The short step: tokens at the ends of lines and of the file, blank runs ---------------------

struct PlacedCase {
    // Lexed exactly as written, with no text put before or after it, because several cases depend
    // on the last bytes of the file.
    std::string_view text;
    /// Every token up to the last: its kind and where it begins and ends.
    struct Placed {
        Type type;
        At begin;
        At end;
    };
    // The last entry is the end of file or an error. "1.5e" has just the error, with no width and
    // at the start of the number: an exponent without digits gives no token for the "1.5" in front
    // of it.
    std::vector<Placed> tokens;
};

class LexerPlacedTest : public testing::TestWithParam<PlacedCase> {};

TEST_P(LexerPlacedTest, KindsAndRanges) {
    const PlacedCase& c = GetParam();
    Lexed lexed = LexText(c.text);
    // An exact size lets the loop index both lists by the same number.
    ASSERT_EQ(lexed.tokens.size(), c.tokens.size());
    for (size_t i = 0; i < c.tokens.size(); i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(lexed.tokens[i].type(), c.tokens[i].type);
        ExpectRange(lexed.tokens[i], c.tokens[i].begin, c.tokens[i].end);
    }
}

// These cases put each kind of token where there is no byte after it to look at, or where a line
// break is the next one. In "a <\n= b" the "<" must not join the "=" of the next line, and "x>="
// must still get its placeholder at the very end of the file.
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

// Runs of blanks of many lengths, with tabs, breaks and marks at different places in them. In the
// second case 1 + 8 + 1 + 2 + 1 + 7 blanks make 20 columns, so "x" is at column 21. In the last,
// eight blanks, a mark of three bytes and two more blanks make 13, so "z" is at column 14.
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
    // All 28 keywords. The list is kept beside the checks because each word is also changed in
    // several ways below. A new keyword belongs here and in the parameterized cases above.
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
    // The size is only expected here, not asserted, because a fatal assertion needs a function
    // that returns void and this one returns the kind. On a mismatch the text is printed and the
    // first token is still used.
    auto kind_of = [](const std::string& text) {
        Lexed lexed = LexText(text);
        EXPECT_EQ(lexed.tokens.size(), 2u) << text;
        return lexed.tokens[0].type();
    };
    for (const KindCase& keyword : keywords) {
        const std::string word(keyword.text);
        SCOPED_TRACE(word);
        EXPECT_EQ(kind_of(word), keyword.type);
        // Tried both at the end of the file and with a byte behind it, so the word is recognised
        // whether or not there is more text to read.
        EXPECT_EQ(kind_of(word + " "), keyword.type);
        EXPECT_EQ(kind_of(word + "s"), Type::kIdentifier);
        EXPECT_EQ(kind_of(word + "_"), Type::kIdentifier);
        EXPECT_EQ(kind_of(word + "0"), Type::kIdentifier);
        EXPECT_EQ(kind_of("_" + word), Type::kIdentifier);
        EXPECT_EQ(kind_of("x" + word), Type::kIdentifier);
        EXPECT_EQ(kind_of(word + "\xC3\xA9"), Type::kIdentifier);
        // Replaces the last byte by a two-byte letter: "fn" becomes "f" and an accented e. The
        // ASCII part on its own is no keyword, and the letter after it must be taken into the
        // word.
        EXPECT_EQ(kind_of(word.substr(0, word.size() - 1) + "\xC3\xA9"), Type::kIdentifier);
        // Shortening a word of one byte would leave an empty text, which gives a single token
        // where kind_of expects two.
        if (word.size() > 1) {
            EXPECT_EQ(kind_of(word.substr(0, word.size() - 1)), Type::kIdentifier);
            EXPECT_EQ(kind_of(word.substr(1)), Type::kIdentifier);
        }
        std::string upper = word;
        // The arithmetic works because every keyword begins and ends with a small ASCII letter.
        // "loop" is tried as "Loop" here and as "looP" below.
        upper[0] = static_cast<char>(upper[0] - 'a' + 'A');
        EXPECT_EQ(kind_of(upper), Type::kIdentifier);
        std::string last_upper = word;
        last_upper.back() = static_cast<char>(last_upper.back() - 'a' + 'A');
        EXPECT_EQ(kind_of(last_upper), Type::kIdentifier);
        // The same first byte, last byte and length, another middle.
        if (word.size() > 2) {
            std::string middle = word;
            // Puts in a byte that differs from the one there, so "loop" becomes "lzop". This
            // catches a lookup that goes by length and outer bytes without comparing the rest.
            // Words of two bytes are left out because their second byte is also their last.
            middle[1] = middle[1] == 'z' ? 'y' : 'z';
            EXPECT_EQ(kind_of(middle), Type::kIdentifier);
        }
    }
    // The lexer hands these words on as plain identifiers. Refusing them as names is therefore
    // left to whoever reads the tokens.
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
    // An owned string, because the expected text is often not the spelling that was read.
    std::string to_str;
};

class TokenTextTest : public testing::TestWithParam<TextCase> {};

// The text of a number is made from its value and not from its spelling: "0x10i" reads as 16 and
// prints as "16i", and "0x1p-3" is one eighth and prints as "0.125000". Floats get six decimals,
// and a suffix is put back at the end. Tokens without a value or a text of their own print as
// nothing.
TEST_P(TokenTextTest, ToStr) {
    const TextCase& c = GetParam();
    Lexed lexed = LexText(c.text);
    // An empty text still has its end-of-file token to look at, so one token is the least that
    // every case gives.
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
    // A token that was not set can be told from a lexed one: its kind is its own, its file is
    // null, and its range is all zeros, while lexed lines and columns begin at 1. The value
    // accessors may still be called and give zero or an empty text.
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
    // The two template list kinds share their names with kLessThan and kGreaterThan, so a name
    // does not lead back to a single kind.
    EXPECT_EQ(Token::TypeToName(Type::kTemplateArgsStart), "<");
    EXPECT_EQ(Token::TypeToName(Type::kTemplateArgsEnd), ">");
    // Numbers without a kind must give a fixed answer: -3 lies below kError, 86 lies just past
    // kWhile, and -1 is a gap inside the numbering, directly above kError.
    EXPECT_EQ(Token::TypeToName(static_cast<Type>(-1)), "<unknown>");
    EXPECT_EQ(Token::TypeToName(static_cast<Type>(-3)), "<unknown>");
    EXPECT_EQ(Token::TypeToName(static_cast<Type>(86)), "<unknown>");
}

TEST(TokenTest, Numbering) {
    // Pins the ends of the groups, so that adding, removing or moving a kind shifts at least one
    // checked number. The keywords from kAlias to kWhile take 58 to 85, which is 28 numbers, as
    // many as there are keywords in the tests above.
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
    // Only kinds and beginnings are listed. The ends of tokens are covered by the smaller tests
    // above.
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
    // The numbers are places in the list above, placeholder included: "2u" is at 39 because the
    // placeholder of ">>" takes 38. Adding a token to the shader moves every number behind it.
    EXPECT_EQ(lexed.tokens[16].to_str_view(), "data");
    EXPECT_EQ(lexed.tokens[39].to_i64(), 2);
    EXPECT_EQ(lexed.tokens[46].to_f64(), 0.5);
    EXPECT_EQ(lexed.tokens[48].to_f64(), 1e-2);
    // The minus sign is a token of its own at 50, so the literal behind it has the positive value
    // 1 * 2^3 = 8.
    EXPECT_EQ(lexed.tokens[51].to_f64(), 8.0);
}

TEST(LexerTest, ErrorEndsTheListWhereverItIs) {
    // Three identifiers and the error make four tokens; nothing is read from "d e f" after the bad
    // character. The error is on the second line, so its position also shows that lines are still
    // counted when lexing stops.
    Lexed lexed = LexText("a b\nc $ d e f");
    ASSERT_EQ(lexed.tokens.size(), 4u);
    EXPECT_EQ(lexed.tokens[2].to_str_view(), "c");
    EXPECT_EQ(lexed.tokens[3].type(), Type::kError);
    ExpectRange(lexed.tokens[3], {2, 3}, {2, 3});
}

TEST(LexerTest, ManyTokensGrowTheList) {
    std::string text;
    for (int i = 0; i < 10000; i++) {
        // Each line gives four tokens, since "+=" has no placeholder. Together with the end of
        // file that is 4 * 10000 + 1 = 40001.
        text += "a+=1;\n";
    }
    Lexed lexed = LexText(text);
    ASSERT_EQ(lexed.tokens.size(), 40001u);
    // 39996 is 4 * 9999, the first token of the last line. A token lost or doubled while the list
    // grew would put another kind or another line here.
    EXPECT_EQ(lexed.tokens[39996].type(), Type::kIdentifier);
    ExpectRange(lexed.tokens[39996], {10000, 1}, {10000, 2});
    EXPECT_EQ(lexed.tokens[39999].type(), Type::kSemicolon);
    EXPECT_EQ(lexed.tokens.back().type(), Type::kEndOfFile);
    ExpectRange(lexed.tokens.back(), {10000, 6}, {10000, 6});
}

/// Runs `body` on a thread whose stack is 1 MiB, so that recursion proportional to the input would
/// overflow it.
void RunWithSmallStack(void (*body)()) {
    ::kest::test::RunOnSmallStack(body, 1 << 20);
}

TEST(LexerTest, DeepAndLongInputOnASmallStack) {
    // The body is passed as a plain function pointer, so the lambda can capture nothing and builds
    // all of its input itself. Lexing happens inside it, on the small stack.
    RunWithSmallStack([] {
        // A stack of 1 MiB divided by 200000 levels leaves about five bytes for each, less than
        // any call needs. A lexer that called itself for each nested comment could not get
        // through.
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
        // Every level adds four bytes, two to open and two to close, so the comment takes 800000
        // bytes and "x" stands at column 800001.
        ExpectRange(nested.tokens[0], {1, 4 * kDepth + 1}, {1, 4 * kDepth + 2});

        // Cuts the text after 600000 bytes: all 200000 openings and 100000 closings. The comment
        // is still 100000 levels deep when the text ends, and the error is the only token.
        Lexed unterminated = LexText(comments.substr(0, 3 * kDepth));
        ASSERT_EQ(unterminated.tokens.size(), 1u);
        EXPECT_EQ(unterminated.tokens[0].to_str(), "unterminated block comment");

        // A single name as long as the whole stack, which rules out one call per byte as well as a
        // copy of the name on the stack.
        std::string name(1 << 20, 'a');
        Lexed word = LexText(name);
        ASSERT_EQ(word.tokens.size(), 2u);
        EXPECT_EQ(word.tokens[0].to_str_view().size(), name.size());

        // More than a million zeros after the point change nothing about the value, which must
        // come out as exactly 1.0. Neither the length of the literal nor the number of its digits
        // may reach a limit.
        std::string digits = "0x1." + std::string(1 << 20, '0') + "p0";
        Lexed zeros = LexText(digits);
        ASSERT_EQ(zeros.tokens.size(), 2u);
        EXPECT_EQ(zeros.tokens[0].to_f64(), 1.0);

        std::string parens(kDepth, '(');
        Lexed open = LexText(parens);
        // One token for each parenthesis and the end of file. The lexer does not match brackets,
        // so leaving all of them open is no error at this stage.
        EXPECT_EQ(open.tokens.size(), kDepth + 1);
    });
}

// --- Token ranges, packed as a syntax node keeps them or kept whole ------------------------------

struct TokenRangeCase {
    const char* name;
    // The four numbers are kept as size_t, wider than the packed form allows, so that a case can
    // hold ranges the packed form cannot.
    size_t begin_line;
    size_t begin_column;
    size_t end_line;
    size_t end_column;
    /// Whether the range fits in a node's word: 20 bits of begin line, 18 of each column and 7
    /// of lines from the begin to the end.
    bool packed;
};

// The largest value of size_t. It equals or exceeds UINT32_MAX, so the cases that use it are left
// out where lines and columns are passed as 32-bit numbers.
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
    // An empty file will do, because the tokens are made by hand and only the address of the file
    // is compared.
    Source::File file("test.wgsl", "");
    for (const TokenRangeCase& c : kTokenRangeCases) {
        SCOPED_TRACE(c.name);
        Source source;
        source.range.begin = {c.begin_line, c.begin_column};
        source.range.end = {c.end_line, c.end_column};
        source.file = &file;

        // One token for each way of setting it: without a value, with an integer, with a float and
        // with a text.
        Token tokens[4];
        tokens[0].Set(Type::kComma, source);
        tokens[1].Set(Type::kIntegerLiteral, source, int64_t{7});
        tokens[2].Set(Type::kFloatLiteralF, source, 2.5);
        tokens[3].Set(Type::kIdentifier, source, std::string_view("name"));
        for (const Token& token : tokens) {
            // The range must come back exactly whether it was packed or kept whole, even with
            // SIZE_MAX as a line. Only has_packed_source may show the difference.
            EXPECT_EQ(token.source().range, source.range);
            EXPECT_EQ(token.source().file, &file);
            EXPECT_EQ(token.has_packed_source(), c.packed);
            // The packed form is asked for only when the token has one.
            if (token.has_packed_source()) {
                EXPECT_EQ(token.packed_source().file, &file);
                EXPECT_EQ(ast::NodeRange::UnpackFitting(token.packed_source().range), source.range);
            }
        }
        // The values are read after the ranges to show that neither way of keeping a range
        // disturbs what else the token holds.
        EXPECT_EQ(tokens[1].to_i64(), 7);
        EXPECT_EQ(tokens[2].to_f64(), 2.5);
        EXPECT_EQ(tokens[3].to_str_view(), "name");

        // The lexer's way, for the ranges on one line that it makes: on a line that ends with
        // the range, whose fit is worked out for the whole line, and on a line said not to fit,
        // where each token is checked on its own.
        if (c.begin_line == c.end_line && c.begin_line < UINT32_MAX && c.end_column < UINT32_MAX &&
            c.begin_column > 0) {
            // The condition above keeps lines and columns below UINT32_MAX, so these casts lose
            // nothing.
            const auto line = static_cast<uint32_t>(c.begin_line);
            // The shortest line that holds the range, given that the end is exclusive: columns 1
            // to 2 need a line of one byte. The larger column is taken because one case has its
            // end before its begin; columns 9 and 3 give a length of 8. The begin column is known
            // to be above 0 here, so the subtraction cannot wrap around.
            const size_t length = std::max(c.begin_column, c.end_column) - 1;
            for (const Token::Line& place :
                 {Token::Line::Of(&file, line, length), Token::Line{&file, line, false}}) {
                SCOPED_TRACE(place.fits);
                Token on_line;
                on_line.SetOnLine(Type::kIdentifier, place, static_cast<uint32_t>(c.begin_column),
                                  static_cast<uint32_t>(c.end_column), std::string_view("x"));
                EXPECT_EQ(on_line.source().range, source.range);
                // The answer depends on the range and not on the line. With fits set to false, a
                // token whose own range fits must still be packed.
                EXPECT_EQ(on_line.has_packed_source(), c.packed);
                EXPECT_EQ(on_line.to_str_view(), "x");
            }
        }
    }
}

// There are two ways to make a token on a line: calling SetOnLine on an existing token, and
// constructing it in place with a LineValue. They have to agree in every observable respect, so a
// change to one needs the same change in the other.
TEST(TokenTest, TokensMadeInPlaceAreTheTokensSetOnLine) {
    Source::File file("test.wgsl", "");
    for (const TokenRangeCase& c : kTokenRangeCases) {
        // The opposite of the condition in the test before: it skips ranges over several lines,
        // numbers that do not fit in 32 bits, and a begin column of 0, for which the length below
        // could wrap around.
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
            // 4000000000 is above the largest signed 32-bit number, and the next token holds a
            // negative one, so a value that was narrowed or lost its sign on the way would show.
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
                    // Compares the packed words themselves, which is stricter than comparing the
                    // ranges read back from them.
                    EXPECT_EQ(made[i].packed_source().range.bits,
                              expected[i].packed_source().range.bits);
                }
                EXPECT_EQ(made[i].to_i64(), expected[i].to_i64());
                // The bits are compared because -0.0 == 0.0 holds for doubles, and a lost sign
                // would pass an ordinary comparison.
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
    // Both lists are indexed together below. A failure here leaves this helper, and the calling
    // test carries on with its next check.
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
        // Every line moves by the same number, while columns start again after a line break. That
        // is why blanks put before the text shift the tokens of its first line and leave the later
        // ones where they were.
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
    // As many blanks as the first column that 18 bits cannot hold, so the first token begins at
    // column 262145. The second and third lines of the text start at column 1 again and fit, so
    // this one file has ranges of both kinds.
    constexpr size_t kColumns = size_t{1} << 18;
    const Lexed past_lines = LexText(std::string(kLines, '\n') + std::string(kTokens));
    {
        SCOPED_TRACE("past the lines");
        ExpectSameTokensMoved(past_lines.tokens, at_start.tokens, kLines, 0);
        // Makes sure that the input really lies past the limit. If the limits grew, the comparison
        // alone would still pass without testing ranges that are kept whole.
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
    // The line as a whole is too long to fit, yet this token is still packed, so the fit is
    // decided for each token on such a line.
    EXPECT_TRUE(lexed.tokens[0].has_packed_source());
    ExpectRange(lexed.tokens[1], {1, 262143}, {1, 262145});
    // One column past the limit is enough: a range with a begin that fits and an end that does not
    // is kept whole.
    EXPECT_FALSE(lexed.tokens[1].has_packed_source());
    ExpectRange(lexed.tokens[2], {1, 262146}, {1, 262148});
    EXPECT_FALSE(lexed.tokens[2].has_packed_source());
    ExpectRange(lexed.tokens[3], {1, 262148}, {1, 262148});
}

}  // namespace
}  // namespace kest::wgsl::reader
