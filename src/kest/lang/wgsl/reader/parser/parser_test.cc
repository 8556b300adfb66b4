// Tests of the parser's machinery: the token cursor, the result kinds, reporting, recovery, the
// error limit, the depth guard and the top-level loop.

#include "kest/lang/wgsl/reader/parser/parser.h"

#include <functional>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "kest/lang/wgsl/reader/parser/parser_test_helper.h"
#include "kest/utils/diagnostic/formatter.h"

namespace kest::wgsl::reader {
namespace {

using testing::ElementsAre;
using ParserCoreTest = ParserTest;

TEST_F(ParserCoreTest, EmptyOrBlankFilesGiveAnEmptyModule) {
    for (const char* text : {"", "  \n\t\n", "// only a comment\n/* and a /* nested */ one */"}) {
        SCOPED_TRACE(text);
        EXPECT_TRUE(ParseModule(text));
        EXPECT_EQ(Errors(), "");
        EXPECT_TRUE(parser().builder().AST()->global_declarations.IsEmpty());
    }
}

TEST_F(ParserCoreTest, SemicolonsAreEmptyDeclarations) {
    EXPECT_TRUE(ParseModule(";;\n;"));
    EXPECT_EQ(Errors(), "");
    EXPECT_TRUE(parser().builder().AST()->global_declarations.IsEmpty());
}

TEST_F(ParserCoreTest, DirectivesComeBeforeDeclarations) {
    EXPECT_FALSE(ParseModule("fn main() {}\nenable f16;"));
    EXPECT_EQ(Errors(), "2:1: directives must come before all global declarations");

    EXPECT_TRUE(ParseModule("enable f16;\nfn main() {}"));
    EXPECT_EQ(Module(), "enable f16;\nfn main() {}");

    // The empty declaration counts as a declaration.
    EXPECT_FALSE(ParseModule(";\ndiagnostic(off, derivative_uniformity);"));
    EXPECT_EQ(Errors(), "2:1: directives must come before all global declarations");
}

TEST_F(ParserCoreTest, ErrorLimitStopsAfterTwentyFiveErrors) {
    std::string text;
    for (int i = 0; i < 30; i++) {
        text += "let x = 1;\n";
    }
    EXPECT_FALSE(ParseModule(text));

    std::vector<std::string> messages;
    for (const diag::Diagnostic& d : diagnostics()) {
        messages.push_back(Describe(d));
    }
    ASSERT_EQ(messages.size(), 26u);
    for (size_t i = 0; i < 25; i++) {
        EXPECT_EQ(messages[i],
                  std::to_string(i + 1) + ":1: module-scope 'let' is invalid, use 'const'");
    }
    EXPECT_EQ(messages[25], "0:0: stopping after 25 errors");
    const diag::Diagnostic& last = *(diagnostics().end() - 1);
    EXPECT_EQ(last.source.file, file());
    EXPECT_EQ(last.source.range.end.line, 0u);
}

TEST_F(ParserCoreTest, StrayClosingBraceIsAnUnexpectedToken) {
    EXPECT_FALSE(ParseModule("}\nfn f() {}"));
    EXPECT_EQ(Errors(), "1:1: unexpected token");
    EXPECT_EQ(Module(), "fn f() {}");
}

TEST_F(ParserCoreTest, LexerErrorIsTheOnlyMessageForItsToken) {
    EXPECT_FALSE(ParseModule("$"));
    EXPECT_EQ(Errors(), "1:1: invalid character found");

    // The parser expects a ";" where the error token stands, and says nothing of it.
    EXPECT_FALSE(ParseModule("const a = 1 $"));
    EXPECT_EQ(Errors(), "1:13: invalid character found");

    EXPECT_FALSE(ParseModule("fn f() { let x = 0x; }"));
    EXPECT_EQ(Errors(), "1:18: integer or float hex literal has no significant digits");
}

TEST_F(ParserCoreTest, ExpectAtEndOfFileStaysThere) {
    Parser& p = Make("a");
    p.next();
    EXPECT_FALSE(p.expect("test", Token::Type::kSemicolon));
    EXPECT_FALSE(p.expect("test", Token::Type::kSemicolon));
    EXPECT_TRUE(p.peek_is(Token::Type::kEndOfFile));
    EXPECT_EQ(Errors(), "1:2: expected ';' for test\n1:2: expected ';' for test");
    EXPECT_FALSE(p.keep_parsing());
}

TEST_F(ParserCoreTest, ExpectSynchronizes) {
    Parser& p = Make("a ; b");
    EXPECT_FALSE(p.expect("", Token::Type::kSemicolon));
    EXPECT_FALSE(p.keep_parsing());
    EXPECT_TRUE(p.expect("", Token::Type::kIdentifier));
    EXPECT_TRUE(p.keep_parsing());
    EXPECT_EQ(Errors(), "1:1: expected ';'");
}

TEST_F(ParserCoreTest, UnpairedLessThanIsAMissingClosingAngle) {
    EXPECT_FALSE(ParseModule("var<private x : i32;"));
    EXPECT_EQ(Errors(), "1:4: missing closing '>' for variable declaration");
}

TEST_F(ParserCoreTest, CursorSkipsPlaceholders) {
    Parser& p = Make("a >= -- b");
    EXPECT_EQ(p.peek(0).type(), Token::Type::kIdentifier);
    EXPECT_EQ(p.peek(1).type(), Token::Type::kGreaterThanEqual);
    EXPECT_EQ(p.peek(2).type(), Token::Type::kMinusMinus);
    EXPECT_EQ(p.peek(3).type(), Token::Type::kIdentifier);
    EXPECT_EQ(p.peek(4).type(), Token::Type::kEndOfFile);
    EXPECT_EQ(p.peek(100).type(), Token::Type::kEndOfFile);

    p.next();
    EXPECT_EQ(p.next().type(), Token::Type::kGreaterThanEqual);
    EXPECT_EQ(p.next().type(), Token::Type::kMinusMinus);

    // Splitting gives the second half a token of its own.
    p.split_placeholder(Token::Type::kMinus, Token::Type::kMinus);
    EXPECT_EQ(p.peek().type(), Token::Type::kMinus);
    EXPECT_EQ(p.next().type(), Token::Type::kMinus);
    EXPECT_EQ(p.next().to_str(), "b");
    EXPECT_EQ(p.next().type(), Token::Type::kEndOfFile);
    EXPECT_EQ(p.next().type(), Token::Type::kEndOfFile);
    EXPECT_EQ(Errors(), "");
}

TEST_F(ParserCoreTest, SplitPlaceholderChecksItsPosition) {
    {
        Parser& p = Make("a b");
        p.split_placeholder(Token::Type::kMinus, Token::Type::kMinus);
        p.next();
        p.split_placeholder(Token::Type::kMinus, Token::Type::kMinus);
        EXPECT_EQ(p.peek().to_str(), "b");
    }
    EXPECT_THAT(ice().Messages(),
                ElementsAre("attempt to update placeholder at beginning of tokens",
                            "attempt to update non-placeholder token"));
    ice().Reset();
}

TEST_F(ParserCoreTest, ReadingTheValueOfAnErroredResultIsAnInternalError) {
    Required<int> required(ParseFailure::kErrored);
    EXPECT_EQ(*required, 0);
    Attempt<int> attempt(ParseFailure::kErrored);
    EXPECT_EQ(*attempt, 0);
    EXPECT_THAT(ice().Messages(), ElementsAre("KEST_ASSERT(!errored)", "KEST_ASSERT(!errored)"));
    ice().Reset();
}

TEST_F(ParserCoreTest, ResultKinds) {
    Attempt<int> matched(3);
    EXPECT_TRUE(matched.matched);
    EXPECT_FALSE(matched.errored);
    Attempt<int> no_match(ParseFailure::kNoMatch);
    EXPECT_FALSE(no_match.matched);
    EXPECT_FALSE(no_match.errored);
    Attempt<int> from_required{Required<int>(ParseFailure::kErrored)};
    EXPECT_FALSE(from_required.matched);
    EXPECT_TRUE(from_required.errored);
    Attempt<int> from_value(Required<int>(5));
    EXPECT_TRUE(from_value.matched);
    EXPECT_EQ(*from_value, 5);
}

TEST_F(ParserCoreTest, SilencedErrorsAreDropped) {
    Parser& p = Make("a");
    p.silenced([&] {
        p.report_error(p.peek(), "dropped");
        return 0;
    });
    p.report_error(p.peek(), "kept", "a use");
    EXPECT_EQ(Errors(), "1:1: kept for a use");
}

TEST_F(ParserCoreTest, ResyncSkipsToTheTokenAndConsumesIt) {
    Parser& p = Make("a b ; c");
    EXPECT_TRUE(p.resync_to(Token::Type::kSemicolon, /* consume */ true));
    EXPECT_TRUE(p.keep_parsing());
    EXPECT_EQ(p.peek().to_str(), "c");

    Parser& q = Make("a b ; c");
    EXPECT_TRUE(q.resync_to(Token::Type::kSemicolon, /* consume */ false));
    EXPECT_TRUE(q.peek_is(Token::Type::kSemicolon));
}

TEST_F(ParserCoreTest, ResyncPassesOverGroupsThatOpenAfterTheCursor) {
    // The first two "}" close groups that open after the cursor, in constructs not yet begun.
    Parser& p = Make("a { b { } } } x");
    EXPECT_TRUE(p.resync_to(Token::Type::kBraceRight, /* consume */ true));
    EXPECT_EQ(p.peek().to_str(), "x");

    Parser& q = Make("a ( ) [ ] ) b");
    EXPECT_TRUE(q.resync_to(Token::Type::kParenRight, /* consume */ false));
    EXPECT_TRUE(q.peek_is(Token::Type::kParenRight));
    q.next();
    EXPECT_EQ(q.peek().to_str(), "b");
}

TEST_F(ParserCoreTest, ResyncLooksThirtyTwoTokensAhead) {
    std::string near;
    for (int i = 0; i < 31; i++) {
        near += "a ";
    }
    Parser& p = Make(near + "; x");
    EXPECT_TRUE(p.resync_to(Token::Type::kSemicolon, true));
    EXPECT_EQ(p.peek().to_str(), "x");

    Parser& q = Make(near + "a ; x");
    EXPECT_FALSE(q.resync_to(Token::Type::kSemicolon, true));
    EXPECT_FALSE(q.keep_parsing());
    EXPECT_EQ(q.peek().to_str(), "a");  // nothing consumed
}

TEST_F(ParserCoreTest, ResyncStopsAtAnEnclosingSyncToken) {
    Parser& p = Make("a } ; x");
    auto result = p.run_synced(Token::Type::kBraceRight, [&]() -> Required<int> {
        EXPECT_FALSE(p.resync_to(Token::Type::kSemicolon, true));
        EXPECT_FALSE(p.keep_parsing());
        EXPECT_TRUE(p.peek_is(Token::Type::kBraceRight));
        return ParseFailure::kErrored;
    });
    // The enclosing rule recovered at its "}".
    EXPECT_TRUE(result.errored);
    EXPECT_TRUE(p.keep_parsing());
    EXPECT_TRUE(p.peek_is(Token::Type::kSemicolon));
}

TEST_F(ParserCoreTest, RunSyncedRefusesToNestTooDeep) {
    Parser& p = Make("a ; b");
    uint32_t deepest = 0;
    std::function<Required<int>(uint32_t)> nest = [&](uint32_t depth) -> Required<int> {
        return p.run_synced(Token::Type::kSemicolon, [&]() -> Required<int> {
            deepest = depth;
            return nest(depth + 1);
        });
    };
    EXPECT_TRUE(nest(1).errored);
    EXPECT_EQ(deepest, Parser::kMaxParseDepth);
    EXPECT_EQ(Errors(), "1:1: maximum parser recursive depth reached");
    EXPECT_TRUE(p.peek_is(Token::Type::kIdentifier));  // resynchronised after the ";"
    EXPECT_EQ(p.peek().to_str(), "b");
}

TEST_F(ParserCoreTest, TokenSpanRunsToTheLastConsumedToken) {
    Parser& p = Make("  abc  def\n  ghi");
    p.next();
    Parser::TokenSpan span(p);
    EXPECT_EQ(Describe(span.source()), "1:8-1:8");  // nothing consumed yet
    p.next();
    p.next();
    EXPECT_EQ(Describe(span.source()), "1:8-2:6");
    EXPECT_EQ(span.source().file, file());
}

TEST_F(ParserCoreTest, DiagnosticsPrintWithTheSourceLineAndCarets) {
    EXPECT_FALSE(ParseModule("fn f() {\n  let x = 1\n}\n"));
    diag::Formatter formatter;
    EXPECT_EQ(formatter.Format(diagnostics()),
              "test.wgsl:3:1 error: expected ';' for variable declaration\n"
              "}\n"
              "^\n\n");
}

TEST_F(ParserCoreTest, ParseReportsSuccess) {
    EXPECT_TRUE(ParseModule("fn f() {}"));
    EXPECT_FALSE(ParseModule("fn f() {"));
    EXPECT_EQ(Errors(), "1:9: expected '}' for function body");
}

}  // namespace
}  // namespace kest::wgsl::reader
