// Lexer: turns the text of one WGSL file into tokens, ending at the first error.

#ifndef SRC_KEST_LANG_WGSL_READER_PARSER_LEXER_H_
#define SRC_KEST_LANG_WGSL_READER_PARSER_LEXER_H_

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "kest/lang/wgsl/reader/parser/token.h"
#include "kest/utils/diagnostic/source.h"

namespace kest::wgsl::reader {

/// Turns the text of one WGSL file into tokens. The lexer reports nothing itself: the first
/// problem it meets ends the token list with an error token holding the message.
class Lexer {
  public:
    /// A lexer at the start of `file`, which must outlive the lexer and every token it makes.
    explicit Lexer(const Source::File* file);
    ~Lexer();

    Lexer(const Lexer&) = delete;
    Lexer& operator=(const Lexer&) = delete;

    /// Scans the whole file. The list ends with exactly one end-of-file or error token, and every
    /// compound token that the parser may split is followed by its placeholder tokens.
    std::vector<Token> Lex();

    /// As Lex(), into `tokens`, whose elements are dropped first and whose storage is reused.
    void Lex(std::vector<Token>& tokens);

    /// Continues the scan: appends at least `count` tokens to `tokens` (with their placeholders)
    /// and then goes on until it has appended a ";" or "{", so that the part appended can be
    /// classified on its own. Returns true once the list is complete (it ended with the
    /// end-of-file or error token); later calls then append nothing.
    bool LexPart(std::vector<Token>& tokens, size_t count);

  private:
    /// A line and column as in Source::Location, kept as plain numbers while scanning: the lexer
    /// reads only texts of fewer than Source::kMaxFileBytes bytes, whose positions fit.
    struct Position {
        uint32_t line = 0;
        uint32_t column = 0;

        bool operator==(const Position&) const = default;
    };

    /// One step of the scan: the next token, an error, or the end of file, written to `out`.
    void next_token(Token& out);
    /// Appends the tokens that most of a text is made of: names, keywords, punctuation, decimal
    /// integers and plain decimal floats, after blanks and line ends. Returns true, with the
    /// position after it, once a ";" or "{" makes `tokens` reach `target`. Returns false, with
    /// only blanks and line ends between the position and the next token, before anything else
    /// (comments, other floats, hex numbers, names beginning with "_" or going on beyond ASCII,
    /// the tokens that placeholders follow, the end of the file, bad bytes, and every token of a
    /// line whose ranges may not fit in a node's word), which next_token then reads. Everything
    /// it calls is inlined into it, the appends to `tokens` above all.
    [[gnu::flatten]] bool lex_common_tokens(std::vector<Token>& tokens, size_t target);

    /// Each of these writes to `out` and returns true when it made a token (or an error).
    bool skip_blankspace_and_comments(Token& out);
    std::optional<Token> skip_comment();
    std::optional<Token> try_hex_float();
    std::optional<Token> try_hex_integer();
    std::optional<Token> try_float();
    std::optional<Token> try_integer();
    bool try_ident(Token& out);
    bool try_punctuation(Token& out);

    /// Converts the digits after a prefix of `prefix_length` characters at the position (base 10
    /// or 16) with an optional i or u suffix.
    Token build_integer_token(size_t prefix_length, uint32_t base);

    /// The keyword kind of `text`, kUnderscore for "_", else kIdentifier.
    [[gnu::always_inline]] static inline Token::Type check_keyword(std::string_view text);

    /// An error token with an empty range at `at`.
    Token error_at(const Position& at, std::string_view message) const;

    /// A source from `begin` to the current location.
    Source source_from(const Position& begin) const;
    /// An empty range at `at`.
    Source empty_source(const Position& at) const;

    /// The byte at `offset` of the current line, 0 at or past its end.
    char at(size_t offset) const { return offset < line_.size() ? line_[offset] : '\0'; }
    /// The byte offset of the current location in its line.
    size_t pos() const { return location_.column - 1; }
    bool is_eol() const { return pos() >= line_.size(); }
    bool is_eof() const { return location_.line >= line_count_ && is_eol(); }
    /// True when `text` stands at the position, wholly on the current line.
    bool matches(std::string_view text) const {
        return line_.substr(std::min(pos(), line_.size())).starts_with(text);
    }
    void advance(size_t count) { location_.column += count; }
    void advance_line();

    const Source::File* const file_;
    const size_t line_count_;
    /// Whether the end-of-file or error token has been made.
    bool done_ = false;
    Position location_{1, 1};
    /// The text of the current line, or empty past the last one.
    std::string_view line_;
    /// The current line as its tokens are made on it.
    Token::Line line_place_;
};

}  // namespace kest::wgsl::reader

#endif  // SRC_KEST_LANG_WGSL_READER_PARSER_LEXER_H_
