// For the lexer's tests: a text lexed with the file its tokens view, and checks of the tokens'
// ranges and of the list's end.

#ifndef SRC_KEST_LANG_WGSL_READER_PARSER_LEXER_TEST_HELPER_H_
#define SRC_KEST_LANG_WGSL_READER_PARSER_LEXER_TEST_HELPER_H_

#include <cstddef>
#include <memory>
#include <ostream>
#include <string_view>
#include <vector>

#include "gtest/gtest.h"
#include "kest/lang/wgsl/reader/parser/lexer.h"
#include "kest/lang/wgsl/reader/parser/token.h"
#include "kest/utils/diagnostic/source.h"

namespace kest::wgsl::reader {

inline void PrintTo(Token::Type type, std::ostream* out) {
    *out << "'" << Token::TypeToName(type) << "' (" << static_cast<int>(type) << ")";
}

namespace test {

using Type = Token::Type;

/// A source file and the tokens lexed from it; the file outlives the tokens that view it.
struct Lexed {
    std::unique_ptr<Source::File> file;
    std::vector<Token> tokens;
};

inline Lexed LexText(std::string_view text) {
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

inline void ExpectRange(const Token& token, At begin, At end) {
    EXPECT_EQ(token.source().range.begin.line, begin.line);
    EXPECT_EQ(token.source().range.begin.column, begin.column);
    EXPECT_EQ(token.source().range.end.line, end.line);
    EXPECT_EQ(token.source().range.end.column, end.column);
}

/// Checks that the list is well formed: it ends with exactly one end-of-file or error token.
inline void ExpectTerminated(const std::vector<Token>& tokens) {
    ASSERT_FALSE(tokens.empty());
    for (size_t i = 0; i + 1 < tokens.size(); i++) {
        EXPECT_NE(tokens[i].type(), Type::kEndOfFile) << "at " << i;
        EXPECT_NE(tokens[i].type(), Type::kError) << "at " << i;
    }
    Type last = tokens.back().type();
    EXPECT_TRUE(last == Type::kEndOfFile || last == Type::kError);
}

}  // namespace test
}  // namespace kest::wgsl::reader

#endif  // SRC_KEST_LANG_WGSL_READER_PARSER_LEXER_TEST_HELPER_H_
