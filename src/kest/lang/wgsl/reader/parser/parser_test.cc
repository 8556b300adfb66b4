// Tests of the parser's machinery: the token cursor, the result kinds, reporting, recovery, the
// error limit, the depth guard and the top-level loop.

#include "kest/lang/wgsl/reader/parser/parser.h"

#include <functional>
#include <iterator>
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

/// Each diagnostic of `list` as Describe gives it.
std::vector<std::string> Messages(const diag::List& list) {
    // The list's order is kept, so that tests can match a message to the error that caused it by
    // index.
    std::vector<std::string> messages;
    for (const diag::Diagnostic& d : list) {
        messages.push_back(Describe(d));
    }
    return messages;
}

TEST_F(ParserCoreTest, EmptyOrBlankFilesGiveAnEmptyModule) {
    for (const char* text : {"", "  \n\t\n", "// only a comment\n/* and a /* nested */ one */"}) {
        SCOPED_TRACE(text);
        EXPECT_TRUE(ParseModule(text));
        EXPECT_EQ(Errors(), "");
        EXPECT_TRUE(parser().builder().AST()->global_declarations.IsEmpty());
    }
}

// A lone ";" is accepted at module scope, but it adds no node to the module.
TEST_F(ParserCoreTest, SemicolonsAreEmptyDeclarations) {
    EXPECT_TRUE(ParseModule(";;\n;"));
    EXPECT_EQ(Errors(), "");
    EXPECT_TRUE(parser().builder().AST()->global_declarations.IsEmpty());
}

TEST_F(ParserCoreTest, DirectivesComeBeforeDeclarations) {
    EXPECT_FALSE(ParseModule("fn main() {}\nenable f16;"));
    EXPECT_EQ(Errors(), "2:1: directives must come before all global declarations");

    // One test may parse several texts in turn: Errors() and Module() speak of the latest, so the
    // message from the parse above does not show up here.
    EXPECT_TRUE(ParseModule("enable f16;\nfn main() {}"));
    EXPECT_EQ(Module(), "enable f16;\nfn main() {}");

    // The empty declaration counts as a declaration.
    EXPECT_FALSE(ParseModule(";\ndiagnostic(off, derivative_uniformity);"));
    EXPECT_EQ(Errors(), "2:1: directives must come before all global declarations");
}

TEST_F(ParserCoreTest, ErrorLimitStopsAfterTwentyFiveErrors) {
    std::string text;
    // Thirty errors, five more than the limit, so the parser has to stop before the end of the
    // text.
    for (int i = 0; i < 30; i++) {
        text += "let x = 1;\n";
    }
    EXPECT_FALSE(ParseModule(text));

    const std::vector<std::string> messages = Messages(diagnostics());
    // The 25 errors and the closing notice. The size must be right before the messages are
    // indexed.
    ASSERT_EQ(messages.size(), 26u);
    for (size_t i = 0; i < 25; i++) {
        // Each declaration fills one line, so error i, counted from zero, is on line i + 1.
        EXPECT_EQ(messages[i],
                  std::to_string(i + 1) + ":1: module-scope 'let' is invalid, use 'const'");
    }
    EXPECT_EQ(messages[25], "0:0: stopping after 25 errors");
    const diag::Diagnostic& last = *(diagnostics().end() - 1);
    EXPECT_EQ(last.source.file, file());
    EXPECT_EQ(last.source.range.end.line, 0u);
}

TEST_F(ParserCoreTest, ErrorLimitStopsInsideADeclaration) {
    // The statements stop at the 25th error; the body, which failed, reports nothing more.
    std::string text = "fn f() {\n";
    // The same number of errors as above, but all within one function body, so the limit has to
    // end the statement loop as well as the loop over declarations.
    for (int i = 0; i < 30; i++) {
        text += "let x = ;\n";
    }
    text += "}\n";
    EXPECT_FALSE(ParseModule(text));

    const std::vector<std::string> messages = Messages(diagnostics());
    // A 27th message would mean that the function reported its unfinished body on top of the
    // notice.
    ASSERT_EQ(messages.size(), 26u);
    for (size_t i = 0; i < 25; i++) {
        EXPECT_EQ(messages[i],
                  std::to_string(i + 2) + ":9: missing initializer for 'let' declaration");
    }
    EXPECT_EQ(messages[25], "0:0: stopping after 25 errors");
}

// The stray brace is reported once and passed over. Parsing goes on, so the function behind it
// still reaches the module, although the parse as a whole fails.
TEST_F(ParserCoreTest, StrayClosingBraceIsAnUnexpectedToken) {
    EXPECT_FALSE(ParseModule("}\nfn f() {}"));
    EXPECT_EQ(Errors(), "1:1: unexpected token");
    EXPECT_EQ(Module(), "fn f() {}");
}

TEST_F(ParserCoreTest, LexerErrorIsTheOnlyMessageForItsToken) {
    // The lexer has already reported this character; a second message from the parser for the same
    // token would only repeat it.
    EXPECT_FALSE(ParseModule("$"));
    EXPECT_EQ(Errors(), "1:1: invalid character found");

    // The parser expects a ";" where the error token stands, and says nothing of it.
    EXPECT_FALSE(ParseModule("const a = 1 $"));
    EXPECT_EQ(Errors(), "1:13: invalid character found");

    // The same holds inside a function body, where the bad literal stands in place of an
    // initializer.
    EXPECT_FALSE(ParseModule("fn f() { let x = 0x; }"));
    EXPECT_EQ(Errors(), "1:18: integer or float hex literal has no significant digits");
}

TEST_F(ParserCoreTest, ExpectAtEndOfFileStaysThere) {
    Parser& p = Make("a");
    // Consumes the only token, so both calls below meet the end of the file.
    p.next();
    EXPECT_FALSE(p.expect("test", Token::Type::kSemicolon));
    EXPECT_FALSE(p.expect("test", Token::Type::kSemicolon));
    EXPECT_TRUE(p.peek_is(Token::Type::kEndOfFile));
    // Each failed expectation reports for itself, at the same position, since the end of the file
    // is not consumed.
    EXPECT_EQ(Errors(), "1:2: expected ';' for test\n1:2: expected ';' for test");
    // Nothing has matched since the failures, so the parser still counts as out of step.
    EXPECT_FALSE(p.keep_parsing());
}

TEST_F(ParserCoreTest, ExpectSynchronizes) {
    Parser& p = Make("a ; b");
    // A failed expectation reports the error but leaves "a" unread and marks the parser as out of
    // step.
    EXPECT_FALSE(p.expect("", Token::Type::kSemicolon));
    EXPECT_FALSE(p.keep_parsing());
    // The unread "a" matches here, and a match is enough to put the parser back in step without a
    // resync.
    EXPECT_TRUE(p.expect("", Token::Type::kIdentifier));
    EXPECT_TRUE(p.keep_parsing());
    // With an empty use, the message has no "for ..." part.
    EXPECT_EQ(Errors(), "1:1: expected ';'");
}

// The error is placed at the "<" in column 4, not at `x`, where the ">" is missing.
TEST_F(ParserCoreTest, UnpairedLessThanIsAMissingClosingAngle) {
    EXPECT_FALSE(ParseModule("var<private x : i32;"));
    EXPECT_EQ(Errors(), "1:4: missing closing '>' for variable declaration");
}

TEST_F(ParserCoreTest, CursorSkipsPlaceholders) {
    // The tokens ">=" and "--" can each be split into two, and the lexer leaves a placeholder
    // behind them for the second half. Looking ahead and advancing must not count these places.
    Parser& p = Make("a >= -- b");
    EXPECT_EQ(p.peek(0).type(), Token::Type::kIdentifier);
    EXPECT_EQ(p.peek(1).type(), Token::Type::kGreaterThanEqual);
    EXPECT_EQ(p.peek(2).type(), Token::Type::kMinusMinus);
    EXPECT_EQ(p.peek(3).type(), Token::Type::kIdentifier);
    EXPECT_EQ(p.peek(4).type(), Token::Type::kEndOfFile);
    // Looking far past the last token gives the end of the file and does not run off the token
    // list.
    EXPECT_EQ(p.peek(100).type(), Token::Type::kEndOfFile);

    // Three calls consume "a", ">=" and "--", which puts the cursor right behind the token to be
    // split.
    p.next();
    EXPECT_EQ(p.next().type(), Token::Type::kGreaterThanEqual);
    EXPECT_EQ(p.next().type(), Token::Type::kMinusMinus);

    // Splitting gives the second half a token of its own.
    p.split_placeholder(Token::Type::kMinus, Token::Type::kMinus);
    // The "--" as a whole was consumed already; what is left of it is the second "-", which the
    // split made readable in front of "b".
    EXPECT_EQ(p.peek().type(), Token::Type::kMinus);
    EXPECT_EQ(p.next().type(), Token::Type::kMinus);
    EXPECT_EQ(p.next().to_str(), "b");
    // Advancing at the end of the file returns the same kind again, so a loop over tokens cannot
    // run past it.
    EXPECT_EQ(p.next().type(), Token::Type::kEndOfFile);
    EXPECT_EQ(p.next().type(), Token::Type::kEndOfFile);
    EXPECT_EQ(Errors(), "");
}

// A split is valid only right after a compound token has been consumed. The two misuses below are
// internal errors, not errors in the parsed text.
TEST_F(ParserCoreTest, SplitPlaceholderChecksItsPosition) {
    {
        Parser& p = Make("a b");
        // Nothing has been consumed yet, so there is no token whose second half could be filled
        // in.
        p.split_placeholder(Token::Type::kMinus, Token::Type::kMinus);
        p.next();
        // The token behind "a" is the real token "b", which must not be overwritten.
        p.split_placeholder(Token::Type::kMinus, Token::Type::kMinus);
        // The refused splits left the tokens as they were.
        EXPECT_EQ(p.peek().to_str(), "b");
    }
    EXPECT_THAT(ice().Messages(),
                ElementsAre("attempt to update placeholder at beginning of tokens",
                            "attempt to update non-placeholder token"));
    // The messages were expected, so they are cleared once they have been checked.
    ice().Reset();
}

// A caller has to test `errored` before it reads a value. A read without that test reports an
// internal error and gives a default value, here 0, one message for each read.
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
    // No match is the third state, neither matched nor errored: the rule does not apply, and the
    // caller may try another.
    Attempt<int> no_match(ParseFailure::kNoMatch);
    EXPECT_FALSE(no_match.matched);
    EXPECT_FALSE(no_match.errored);
    // An error in a Required stays an error when it becomes an Attempt. If it turned into no
    // match, the caller could go on to other rules after a failure that was already reported.
    Attempt<int> from_required{Required<int>(ParseFailure::kErrored)};
    EXPECT_FALSE(from_required.matched);
    EXPECT_TRUE(from_required.errored);
    Attempt<int> from_value(Required<int>(5));
    EXPECT_TRUE(from_value.matched);
    EXPECT_EQ(*from_value, 5);
}

TEST_F(ParserCoreTest, SilencedErrorsAreDropped) {
    Parser& p = Make("a");
    // Errors are dropped only while the function passed in runs; the report after it gets through.
    p.silenced([&] {
        p.report_error(p.peek(), "dropped");
        return 0;
    });
    // The third argument is the use, which is put behind the message as "for a use".
    p.report_error(p.peek(), "kept", "a use");
    EXPECT_EQ(Errors(), "1:1: kept for a use");
}

TEST_F(ParserCoreTest, ResyncSkipsToTheTokenAndConsumesIt) {
    Parser& p = Make("a b ; c");
    // With `consume` set, the ";" is read too, so the cursor ends behind it, at "c".
    EXPECT_TRUE(p.resync_to(Token::Type::kSemicolon, /* consume */ true));
    EXPECT_TRUE(p.keep_parsing());
    EXPECT_EQ(p.peek().to_str(), "c");

    Parser& q = Make("a b ; c");
    // Without it the cursor stops on the ";", which is left for the caller to read.
    EXPECT_TRUE(q.resync_to(Token::Type::kSemicolon, /* consume */ false));
    EXPECT_TRUE(q.peek_is(Token::Type::kSemicolon));
}

TEST_F(ParserCoreTest, ResyncPassesOverGroupsThatOpenAfterTheCursor) {
    // The first two "}" close groups that open after the cursor, in constructs not yet begun.
    Parser& p = Make("a { b { } } } x");
    // The two "{" raise the nesting to two and the first two "}" bring it back to zero, so only
    // the third "}" is taken as the target.
    EXPECT_TRUE(p.resync_to(Token::Type::kBraceRight, /* consume */ true));
    EXPECT_EQ(p.peek().to_str(), "x");

    // The same for parentheses and brackets: the first ")" closes a "(" behind the cursor, and
    // only the unpaired one counts.
    Parser& q = Make("a ( ) [ ] ) b");
    EXPECT_TRUE(q.resync_to(Token::Type::kParenRight, /* consume */ false));
    EXPECT_TRUE(q.peek_is(Token::Type::kParenRight));
    q.next();
    EXPECT_EQ(q.peek().to_str(), "b");
}

TEST_F(ParserCoreTest, ResyncLooksThirtyTwoTokensAhead) {
    std::string near;
    // Thirty-one tokens in front of the ";" make it the 32nd, the last one within reach.
    for (int i = 0; i < 31; i++) {
        near += "a ";
    }
    Parser& p = Make(near + "; x");
    EXPECT_TRUE(p.resync_to(Token::Type::kSemicolon, true));
    EXPECT_EQ(p.peek().to_str(), "x");

    // One more "a" makes the ";" the 33rd token. The search gives up, and the parser stays out of
    // step where it stood.
    Parser& q = Make(near + "a ; x");
    EXPECT_FALSE(q.resync_to(Token::Type::kSemicolon, true));
    EXPECT_FALSE(q.keep_parsing());
    EXPECT_EQ(q.peek().to_str(), "a");  // nothing consumed
}

TEST_F(ParserCoreTest, ResyncStopsAtAnEnclosingSyncToken) {
    // The ";" is within reach, but a "}" that an enclosing rule waits for comes first. Skipping
    // over it would take away the token at which that rule recovers.
    Parser& p = Make("a } ; x");
    auto result = p.run_synced(Token::Type::kBraceRight, [&]() -> Required<int> {
        EXPECT_FALSE(p.resync_to(Token::Type::kSemicolon, true));
        EXPECT_FALSE(p.keep_parsing());
        EXPECT_TRUE(p.peek_is(Token::Type::kBraceRight));
        // Passes the failure up, so that run_synced looks for its own "}" and consumes it.
        return ParseFailure::kErrored;
    });
    // The enclosing rule recovered at its "}".
    EXPECT_TRUE(result.errored);
    EXPECT_TRUE(p.keep_parsing());
    EXPECT_TRUE(p.peek_is(Token::Type::kSemicolon));
}

// The nesting below has no end of its own; only the depth guard in run_synced stops it.
TEST_F(ParserCoreTest, RunSyncedRefusesToNestTooDeep) {
    Parser& p = Make("a ; b");
    uint32_t deepest = 0;
    // A std::function, because the lambda has to call itself by name.
    std::function<Required<int>(uint32_t)> nest = [&](uint32_t depth) -> Required<int> {
        return p.run_synced(Token::Type::kSemicolon, [&]() -> Required<int> {
            // Set only when a body is entered, so it keeps the depth of the last level that was
            // let in.
            deepest = depth;
            return nest(depth + 1);
        });
    };
    EXPECT_TRUE(nest(1).errored);
    // Depths are counted from 1, so the guard lets in exactly kMaxParseDepth levels and refuses
    // the next one.
    EXPECT_EQ(deepest, Parser::kMaxParseDepth);
    // The failure passes through each level on the way out, but it is reported once, by the level
    // that was refused.
    EXPECT_EQ(Errors(), "1:1: maximum parser recursive depth reached");
    EXPECT_TRUE(p.peek_is(Token::Type::kIdentifier));  // resynchronised after the ";"
    EXPECT_EQ(p.peek().to_str(), "b");
}

TEST_F(ParserCoreTest, TokenSpanRunsToTheLastConsumedToken) {
    Parser& p = Make("  abc  def\n  ghi");
    p.next();
    // A span begins at the token that is next when it is made, here `def`, not at the one consumed
    // last.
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
    // The text has eight characters, so the end of the file is at column 9.
    EXPECT_EQ(Errors(), "1:9: expected '}' for function body");
}

// --- Node sources: packed from the tokens, or made whole where they do not fit -------------------

struct SpanCase {
    const char* name;
    /// The range of the span's first token, and of the last consumed one.
    Source::Range first;
    // Its end is the end of the span; where it begins does not matter.
    Source::Range last;
    /// Whether the span packs; when it does not, it is made whole.
    bool packed;
    // Holds for both ways of making the source, since packing may change how a range is stored but
    // not what it says.
    Source::Range expected;
};

// Takes lines and columns in reading order, which keeps the table below narrow; the end column is
// exclusive.
constexpr Source::Range At(size_t begin_line,
                           size_t begin_column,
                           size_t end_line,
                           size_t end_column) {
    return Source::Range{{begin_line, begin_column}, {end_line, end_column}};
}

const SpanCase kSpanCases[] = {
    {"OneToken", At(1, 5, 1, 8), At(1, 5, 1, 8), true, At(1, 5, 1, 8)},
    {"OnOneLine", At(1, 5, 1, 8), At(1, 10, 1, 12), true, At(1, 5, 1, 12)},
    {"EndingWhereItBegins", At(1, 5, 1, 8), At(1, 1, 1, 5), true, At(1, 5, 1, 5)},
    {"NothingConsumed", At(1, 10, 1, 12), At(1, 5, 1, 8), false, At(1, 10, 1, 10)},
    {"NothingConsumedOnALineBefore", At(3, 1, 3, 2), At(2, 7, 2, 9), false, At(3, 1, 3, 1)},
    {"EndColumnBeforeBeginColumnOnALaterLine", At(1, 10, 1, 12), At(2, 1, 2, 3), true,
     At(1, 10, 2, 3)},
    {"MostLines", At(3, 1, 3, 2), At(130, 1, 130, 4), true, At(3, 1, 130, 4)},
    {"LinesPast", At(3, 1, 3, 2), At(131, 1, 131, 4), false, At(3, 1, 131, 4)},
    {"LastEndsOnALaterLine", At(3, 4, 3, 5), At(9, 1, 12, 2), true, At(3, 4, 12, 2)},
    {"FirstPastTheColumns", At(1, 262144, 1, 262145), At(1, 262146, 1, 262147), false,
     At(1, 262144, 1, 262147)},
    {"LastPastTheColumns", At(1, 5, 1, 6), At(1, 262146, 1, 262147), false, At(1, 5, 1, 262147)},
    {"LargestNumbers", At(1048575, 262143, 1048575, 262143), At(1048575, 1, 1048575 + 127, 262143),
     true, At(1048575, 262143, 1048575 + 127, 262143)},
};

TEST(ParserSpanTest, SpansPackAsTheirSourcesRead) {
    Source::File file("test.wgsl", "");
    for (const SpanCase& c : kSpanCases) {
        SCOPED_TRACE(c.name);
        // The tokens are made by hand, because no short text could hold positions this large.
        const Token first(Token::Type::kIdentifier, Source{c.first, &file});
        const Token last(Token::Type::kIdentifier, Source{c.last, &file});
        // The whole source must be right in the rows that pack too, as it is the reference for the
        // packed form.
        const Source whole = Parser::span_source(first, last);
        EXPECT_EQ(whole.range, c.expected);
        EXPECT_EQ(whole.file, &file);
        ast::PackedSource packed;
        // The packed value is meaningful only if packing succeeded, so a wrong answer stops the
        // test before it is read.
        ASSERT_EQ(Parser::pack_span(first, last, packed), c.packed);
        if (c.packed) {
            EXPECT_EQ(ast::NodeRange::UnpackFitting(packed.range), c.expected);
            EXPECT_EQ(packed.file, &file);
        }
    }
}

/// Where a snippet is read: after `lines_before` line breaks, with `blank_lines` empty lines after
/// each of its lines and `columns` spaces in front of each.
struct Placement {
    const char* name;
    size_t lines_before;
    size_t blank_lines;
    size_t columns;
};

// With one line before, one blank line and two columns, "ab\ncd" becomes "\n  ab\n\n  cd". Moved
// computes the same shift for a position, so the two have to change together.
std::string Place(std::string_view text, const Placement& placement) {
    std::string out(placement.lines_before, '\n');
    const std::string indent(placement.columns, ' ');
    const std::string blanks(placement.blank_lines, '\n');
    size_t start = 0;
    for (;;) {
        const size_t end = text.find('\n', start);
        out += indent;
        // On the last line `end` is npos; the length is then far too large, and substr cuts it
        // down to the rest of the text.
        out += text.substr(start, end - start);
        if (end == std::string_view::npos) {
            break;
        }
        out += '\n';
        out += blanks;
        start = end + 1;
    }
    return out;
}

Source::Location Moved(const Source::Location& location, const Placement& placement) {
    if (location.line == 0) {
        return location;  // no position
    }
    return Source::Location{
        placement.lines_before + 1 + (location.line - 1) * (placement.blank_lines + 1),
        location.column + placement.columns};
}

/// Each node's class and range, in the order the parser made them, and the diagnostics, each with
/// whether its source has the parsed file (else none).
struct Parsed {
    // The first three vectors share their index, one entry for each node.
    std::vector<std::string> classes;
    std::vector<Source::Range> ranges;
    std::vector<bool> in_file;
    // These three share their index as well, one entry for each diagnostic.
    std::vector<std::string> diagnostics;
    std::vector<Source::Range> diagnostic_ranges;
    std::vector<bool> diagnostic_in_file;
};

// The ranges near and past every limit of a node's word: the begin lines past 20 bits, the
// columns past 18 bits, nodes over more than 127 lines, and nodes over exactly 127.
const Placement kPlacements[] = {
    {"AsWritten", 0, 0, 0},
    {"NearTheLargestLine", 1048560, 0, 0},
    {"NearTheLargestColumn", 0, 0, 262120},
    {"NodesOverTheMostLines", 0, 126, 0},
    {"NodesOverMoreLines", 0, 127, 0},
    {"PastEveryLimit", 1048570, 130, 262140},
};

// Some constructs are broken over two lines on purpose, such as `buf[0]` and its `.a`. With 126
// blank lines in between they span 127 lines and just fit; with 127 they span 128 and no longer
// do. The later snippets hold errors, so that the positions of diagnostics are tested too.
constexpr std::string_view kSnippets[] = {
    // Every kind of node the parser makes.
    R"(enable f16;
diagnostic(off, derivative_uniformity);
alias A = array<vec2<f32>>;
const_assert 1 < 2;
struct S {
@align(16) a : vec4<f32>,
b : A,
}
@group(0) @binding(0) var<storage, read_write> buf : array<S>;
override k : i32 = 3;
const c = vec3(1, 2u, 3.0h);
@compute @workgroup_size(1, 2)
fn main(@builtin(global_invocation_id) id : vec3<u32>) {
var x : f32 = bitcast<f32>(1u);
let y = -buf[id.x].a.xy * 2.0 + f(x, (x)) - y--y;
let w = vec3<f32>(y, 1.0, 2.0).x >> 1 | 2 & 3;
_ = &buf;
*&x = 1.0;
x += 1.0;
x++;
if x > 1.0 || !(x == 2.0) { x = 2.0; } else if x < 0.0 { discard; } else { return; }
switch id.x { case 1u, default: { break; } }
loop { continuing { break if x > 3.0 && true; } }
for (var i = 0; i < 4; i++) { continue; }
while (x < 10.0) { f(x, x); }
@diagnostic(off, chromium.unreachable_code) { x = x / 2.0; }
let z = buf[0]
.a;
let v = f(x,
x);
loop {
break; }
}
fn f(a : f32, b : f32) -> f32 { return a % b; })",
    // Errors, which the tokens' sources place.
    R"(fn f() {
let x = ;
let y = a < b, c > d;
x = y << ;
})",
    R"(const v = array<
1, 2;
fn g() { let = 3; })",
};

TEST_F(ParserTest, NodeSourcesAreTheSameWhereverTheyFit) {
    // Copies out what is compared, so that the result for the text as written stays usable while
    // the parser goes on to other texts.
    auto parse = [&](std::string_view text) {
        ParseModule(text);
        Parsed parsed;
        for (const ast::Node* node : parser().builder().ASTNodes().Objects()) {
            const Source source = node->source;
            // A node may have no file, but it must never have a different one.
            EXPECT_TRUE(source.file == file() || source.file == nullptr);
            parsed.classes.push_back(node->ClassRecord().name);
            parsed.ranges.push_back(source.range);
            parsed.in_file.push_back(source.file == file());
        }
        for (const diag::Diagnostic& d : diagnostics()) {
            EXPECT_TRUE(d.source.file == file() || d.source.file == nullptr);
            parsed.diagnostics.push_back(d.message);
            parsed.diagnostic_ranges.push_back(d.source.range);
            parsed.diagnostic_in_file.push_back(d.source.file == file());
        }
        return parsed;
    };
    for (std::string_view snippet : kSnippets) {
        SCOPED_TRACE(snippet);
        // The unmoved text is the reference. The first placement moves nothing and so compares a
        // second parse of the same text.
        const Parsed written = parse(snippet);
        for (const Placement& placement : kPlacements) {
            SCOPED_TRACE(placement.name);
            const Parsed placed = parse(Place(snippet, placement));
            // Equal lists of classes and messages make the indexes of the two results correspond,
            // so the loops below may run only after these two checks.
            ASSERT_EQ(placed.classes, written.classes);
            ASSERT_EQ(placed.diagnostics, written.diagnostics);
            EXPECT_EQ(placed.in_file, written.in_file);
            EXPECT_EQ(placed.diagnostic_in_file, written.diagnostic_in_file);
            // Begin and end are moved one by one, because a node over several lines is stretched:
            // with 127 blank lines, 1:5-2:3 becomes 1:5-129:3.
            auto expect_moved = [&](const Source::Range& at, const Source::Range& from) {
                EXPECT_EQ(at.begin, Moved(from.begin, placement))
                    << Describe(Source{at, nullptr}) << " from " << Describe(Source{from, nullptr});
                EXPECT_EQ(at.end, Moved(from.end, placement))
                    << Describe(Source{at, nullptr}) << " from " << Describe(Source{from, nullptr});
            };
            for (size_t i = 0; i < written.ranges.size(); i++) {
                SCOPED_TRACE(written.classes[i]);
                expect_moved(placed.ranges[i], written.ranges[i]);
            }
            // Diagnostics are checked like nodes, because their ranges come from the same tokens
            // and must not depend on whether a node's source fits.
            for (size_t i = 0; i < written.diagnostic_ranges.size(); i++) {
                SCOPED_TRACE(written.diagnostics[i]);
                expect_moved(placed.diagnostic_ranges[i], written.diagnostic_ranges[i]);
            }
        }
    }
}

// A small file is lexed in parts of at least about a hundred tokens, more the larger the file,
// and a part ends at the first ";" or "{" past its count. A comment ahead of each snippet makes
// the file larger a step at a time, which moves every part's end through the snippet's tokens
// (past compound tokens, template lists, groups and the errors' recovery): the nodes, their
// sources and the diagnostics stay the same wherever the parts end.
TEST_F(ParserTest, NodesAndDiagnosticsAreTheSameWhereverAPartEnds) {
    auto parse = [&](const std::string& text) {
        ParseModule(text);
        Parsed parsed;
        for (const ast::Node* node : parser().builder().ASTNodes().Objects()) {
            parsed.classes.push_back(node->ClassRecord().name);
            parsed.ranges.push_back(node->source.range);
        }
        for (const diag::Diagnostic& d : diagnostics()) {
            parsed.diagnostics.push_back(d.message);
            parsed.diagnostic_ranges.push_back(d.source.range);
        }
        return parsed;
    };
    // Besides the snippets, errors whose recovery looks past several ";" and "{" inside groups,
    // over more tokens than a part holds.
    std::vector<std::string> snippets(std::begin(kSnippets), std::end(kSnippets));
    std::string recoveries;
    // Repeating the errors puts the same recoveries at different distances from the ends of the
    // parts.
    for (int i = 0; i < 6; i++) {
        recoveries += R"(const = (1; 2; {3; 4}; 5);
fn g() { let = (1; 2; {3; 4}; 5); }
var<private> v : array<i32, (1; 2; {3});
fn h() { x = (1 + ; {;;} ); }
)";
    }
    snippets.push_back(recoveries);
    for (const std::string& snippet : snippets) {
        SCOPED_TRACE(snippet);
        const Parsed alone = parse("//\n" + snippet);
        // Makes 512 parses of each snippet, with comments of 8 to 4096 characters.
        for (size_t comment = 8; comment <= 4096; comment += 8) {
            SCOPED_TRACE(comment);
            // The comment stays on one line, so it changes the size of the file but no line or
            // column of the snippet.
            const Parsed shifted = parse("//" + std::string(comment, 'x') + "\n" + snippet);
            // If the nodes differ there is no use in comparing their ranges, so the test stops at
            // the first such length.
            ASSERT_EQ(shifted.classes, alone.classes);
            EXPECT_EQ(shifted.ranges, alone.ranges);
            EXPECT_EQ(shifted.diagnostics, alone.diagnostics);
            EXPECT_EQ(shifted.diagnostic_ranges, alone.diagnostic_ranges);
        }
    }
}

}  // namespace
}  // namespace kest::wgsl::reader
