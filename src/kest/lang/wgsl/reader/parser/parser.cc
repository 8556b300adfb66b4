// The parser's machinery: tokenizing, the token cursor, reporting and synchronised recovery.

#include "kest/lang/wgsl/reader/parser/parser.h"

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "kest/lang/wgsl/ast/attribute.h"
#include "kest/lang/wgsl/ast/binary_expression.h"
#include "kest/lang/wgsl/ast/block_statement.h"
#include "kest/lang/wgsl/ast/call_expression.h"
#include "kest/lang/wgsl/ast/float_literal_expression.h"
#include "kest/lang/wgsl/ast/identifier.h"
#include "kest/lang/wgsl/ast/identifier_expression.h"
#include "kest/lang/wgsl/ast/int_literal_expression.h"
#include "kest/lang/wgsl/ast/let.h"
#include "kest/lang/wgsl/ast/member_accessor_expression.h"
#include "kest/lang/wgsl/ast/module.h"
#include "kest/lang/wgsl/ast/node.h"
#include "kest/lang/wgsl/ast/struct_member.h"
#include "kest/lang/wgsl/ast/templated_identifier.h"
#include "kest/lang/wgsl/ast/var.h"
#include "kest/lang/wgsl/ast/variable_decl_statement.h"
#include "kest/lang/wgsl/reader/parser/classify_template_args.h"
#include "kest/lang/wgsl/reader/parser/lexer.h"
#include "kest/utils/diagnostic/diagnostic.h"
#include "kest/utils/memory/block_allocator.h"
#include "kest/utils/memory/reservation_estimate.h"
#include "kest/utils/text/string_stream.h"
#include "kest/utils/text/suggestions.h"

namespace kest::wgsl::reader {
namespace {

bool IsTerminal(Token::Type type) {
    return type == Token::Type::kEndOfFile || type == Token::Type::kError;
}

}  // namespace

const Token& Parser::no_token() {
    static const Token token(Token::Type::kEndOfFile, Source{});
    return token;
}

namespace {

bool IsBefore(const Source::Location& a, const Source::Location& b) {
    return a.line < b.line || (a.line == b.line && a.column < b.column);
}

}  // namespace

Source Parser::span_source(const Token& first, const Token& last) {
    Source source = first.source();
    const Source end = last.source();
    const Source::Location begin = source.range.begin;
    source.range.end = end.range.end;
    if (end.file == source.file && IsBefore(end.range.end, begin)) [[unlikely]] {
        // Nothing was consumed since the span began.
        source.range.end = begin;
    }
    return source;
}

Source Parser::source_after(const ast::Node* first) const {
    Source source = first->source;
    const Source::Location end = last_source().range.end;
    if (!IsBefore(end, source.range.begin)) {
        source.range.end = end;
    }
    return source;
}

namespace {

/// Syntax nodes of the classes that make up 85% of the syntax bytes of the bench shaders, the
/// module aside, for a thousand tokens, on average over the shaders.
constexpr ClassShare kSyntaxShares[] = {
    {284, sizeof(ast::Identifier)},
    {204, sizeof(ast::IdentifierExpression)},
    {49, sizeof(ast::BinaryExpression)},
    {36, sizeof(ast::MemberAccessorExpression)},
    {34, sizeof(ast::CallExpression)},
    {37, sizeof(ast::IntLiteralExpression)},
    {22, sizeof(ast::TemplatedIdentifier)},
    {18, sizeof(ast::Let)},
    {28, sizeof(ast::FloatLiteralExpression)},
    {13, sizeof(ast::Var)},
    {15, sizeof(ast::StructMember)},
    {24, sizeof(ast::VariableDeclStatement)},
    {10, sizeof(ast::BlockStatement)},
};
/// The bytes of every other class, of the nodes' lists and of the arena's records of its
/// objects, for a thousand tokens.
constexpr size_t kOtherSyntaxBytesPerThousandTokens = 7500;

/// The bytes of syntax nodes that a token makes, told on the high side (36 to 39 over the bench
/// shaders, the module aside): what the reservation leaves unused goes to the semantic nodes once
/// the tree is complete, while the blocks after a reservation that fell short leave their ends
/// unused. A fifteenth above the average leaves the least unused in all once resolved.
constexpr size_t kNodeBytesPerToken =
    BytesPerUnit(kSyntaxShares, kOtherSyntaxBytesPerThousandTokens, 16, 15);
static_assert(kNodeBytesPerToken > 0);

}  // namespace

namespace parser_detail {

void ReportErroredValueRead() {
    KEST_ICE << "KEST_ASSERT(!errored)";
}

void ReportRequiredWithoutMatch() {
    KEST_ICE << "KEST_ASSERT(failure == ParseFailure::kErrored)";
}

}  // namespace parser_detail

Parser::Parser(const Source::File* file) : file_(file) {}

Parser::~Parser() {
    release_tokens();
}

bool Parser::Parse() {
    tokenize();
    // The syntax tree of a small file is estimated from its tokens, which tell it better than
    // its size: comments, blanks and the lengths of names move the bytes of text a node takes.
    // A file that the first part does not lex whole, but that has at most a few times the lines
    // lexed, is counted the tokens of its first lines, in proportion. The module, when the
    // builder has not made it yet, is made with the first node and lies in the same room. A
    // larger file goes by its size, 14 to 19 bytes of nodes for each byte of text, which
    // matters only for its last blocks. What the reservation misses goes to 1 KiB blocks; once
    // the tree is complete, what it leaves unused goes to the semantic nodes (see
    // reader::Parse).
    constexpr size_t kNodeBytesPerTextByte = 16;
    constexpr size_t kBlockBytesPastReservation = 1024;
    constexpr size_t kMostLinesPerLinesLexed = 4;
    BlockAllocator<ast::Node>& nodes = builder_.ASTNodes();
    const size_t module_bytes = nodes.Count() == 0 ? sizeof(ast::Module) : 0;
    size_t tokens = 0;
    if (window_ends_file_) {
        tokens = tokens_.size();
    } else if (lexer_ != nullptr) {
        const size_t lines = lexer_->LineCount();
        const size_t lines_lexed = lexer_->LinesReached();
        if (lines_lexed > 0 && lines <= kMostLinesPerLinesLexed * lines_lexed) {
            tokens = tokens_.size() * lines / lines_lexed;
        }
    }
    nodes.SetFirstBlockSize(kBlockBytesPastReservation);
    nodes.Reserve(tokens > 0 ? kNodeBytesPerToken * tokens + module_bytes
                             : kNodeBytesPerTextByte * file_->content.data.size());
    translation_unit();
    // Nothing of the tree refers to a token; what comes next (resolving) runs without them.
    release_tokens();
    return !builder_.Diagnostics().ContainsErrors();
}

void Parser::release_tokens() {
    // The window holds some 120 KB of tokens (more only while a long declaration is read). It
    // is freed, not kept for the next parser on this thread: kept, it would stay alive through
    // the peak of the read (the end of resolving), and the general-purpose allocator hands
    // memory of that size out again cheaply.
    std::vector<Token>().swap(tokens_);
    window_size_ = 0;
    std::vector<Token>().swap(part_);
    std::vector<std::vector<Token>>().swap(retired_tokens_);
    lexer_.reset();
    window_ends_file_ = false;
    next_token_index_ = 0;
    last_token_index_ = 0;
}

/// The least number of tokens lexed at a time while a rule runs past the window's end, about
/// 40 KiB of them. The window is alive through the peak of a parse: kept small, it stays in the
/// caches too, and the more frequent compactions cost less than the copies they spare.
constexpr size_t kPartTokens = 1024;
/// The window holds about this many tokens; between global declarations it is refilled to it.
constexpr size_t kWindowTokens = 3 * kPartTokens;
/// Between global declarations, the window is refilled when fewer tokens than this remain. The
/// compaction moves what remains to the front, so the mark is kept low: most declarations are
/// far shorter, and a longer one extends the window as it goes.
constexpr size_t kLowWaterTokens = 512;

void Parser::tokenize() {
    lexer_ = std::make_unique<Lexer>(file_);
    tokens_.clear();
    window_size_ = 0;
    retired_tokens_.clear();
    window_ends_file_ = false;
    next_token_index_ = 0;
    last_token_index_ = 0;
    // Nothing refers to a token yet, so the first part goes straight into the window; a small
    // file is lexed in one part.
    tokens_.reserve(std::min(std::max<size_t>(file_->content.data.size() / 3, 256), kWindowTokens));
    refill_window();
}

void Parser::refill_window() const {
    const size_t start = tokens_.size();
    // Lexing stops at the first ";" or "{" after the count, so leave room for a statement's worth
    // of tokens; should the list outgrow its block anyway, nothing refers into it yet.
    constexpr size_t kRoomForStatement = 256;
    const size_t count =
        std::max(tokens_.capacity() - start, kRoomForStatement + kPartTokens) - kRoomForStatement;
    window_ends_file_ = lexer_->LexPart(tokens_, count);
    window_size_ = tokens_.size();
    ClassifyTemplateArguments(tokens_.data() + start,
                              tokens_.data() + tokens_.size() - (window_ends_file_ ? 1 : 0));
}

bool Parser::extend_window() const {
    if (window_ends_file_ || lexer_ == nullptr) {
        return false;
    }
    part_.clear();
    window_ends_file_ = lexer_->LexPart(part_, kPartTokens);
    ClassifyTemplateArguments(part_.data(),
                              part_.data() + part_.size() - (window_ends_file_ ? 1 : 0));
    if (tokens_.size() + part_.size() > tokens_.capacity()) {
        // A rule may hold a reference into the current block: it stays alive, unchanged, until
        // the next compaction.
        std::vector<Token> grown;
        grown.reserve(std::max(2 * tokens_.capacity(), tokens_.size() + part_.size()));
        grown.insert(grown.end(), std::make_move_iterator(tokens_.begin()),
                     std::make_move_iterator(tokens_.end()));
        retired_tokens_.push_back(std::move(tokens_));
        tokens_ = std::move(grown);
    }
    tokens_.insert(tokens_.end(), std::make_move_iterator(part_.begin()),
                   std::make_move_iterator(part_.end()));
    window_size_ = tokens_.size();
    return true;
}

void Parser::window_at_declaration() {
    retired_tokens_.clear();
    if (window_ends_file_ ||
        tokens_.size() - std::min(next_token_index_, tokens_.size()) >= kLowWaterTokens) {
        return;
    }
    // Keep the last consumed token: its source ends the spans of the rules.
    const size_t keep = std::min(last_token_index_, next_token_index_);
    if (keep > 0) {
        tokens_.erase(tokens_.begin(), tokens_.begin() + static_cast<std::ptrdiff_t>(keep));
        window_size_ = tokens_.size();
        next_token_index_ -= keep;
        last_token_index_ -= keep;
    }
    // No rule refers to a token here, so the window is refilled in place.
    refill_window();
}

const Token& Parser::peek_ahead(size_t n) const {
    if (tokens_.empty()) {
        return no_token();
    }
    size_t i = next_token_index_;
    for (;;) {
        if (i + 1 >= tokens_.size() && !extend_window()) {
            break;
        }
        if (tokens_[i].type() != Token::Type::kPlaceholder) {
            if (n == 0) {
                return tokens_[i];
            }
            n--;
        }
        i++;
    }
    // The list ends with a token that is never a placeholder, so the scan stops there.
    return tokens_.back();
}

const Token& Parser::next_slow() {
    if (tokens_.empty()) {
        return no_token();
    }
    while (next_token_index_ + 1 >= tokens_.size() && extend_window()) {
    }
    if (next_token_index_ >= tokens_.size()) {
        next_token_index_ = tokens_.size() - 1;
    }
    if (IsTerminal(tokens_[next_token_index_].type())) {
        return tokens_[next_token_index_];
    }
    while (tokens_[next_token_index_].type() == Token::Type::kPlaceholder) {
        next_token_index_++;
    }
    last_token_index_ = next_token_index_;
    if (!IsTerminal(tokens_[next_token_index_].type())) {
        next_token_index_++;
    }
    return tokens_[last_token_index_];
}

bool Parser::expect_failed(std::string_view use, Token::Type kind) {
    const Token& t = peek();
    synchronized_ = false;
    if (report_error_token(t)) {
        return false;
    }
    if (kind == Token::Type::kTemplateArgsStart && t.type() == Token::Type::kLessThan) {
        // A "<" that the template-list classification found no ">" for.
        report_error(t, "missing closing '>'", use);
    } else {
        std::string message = "expected '";
        message += Token::TypeToName(kind);
        message += "'";
        report_error(t, message, use);
    }
    return false;
}

void Parser::split_placeholder(Token::Type first_kind, Token::Type second_kind) {
    if (next_token_index_ == 0) {
        KEST_ICE << "attempt to update placeholder at beginning of tokens";
        return;
    }
    if (next_token_index_ >= tokens_.size()) {
        KEST_ICE << "attempt to update placeholder past end of tokens";
        return;
    }
    if (tokens_[next_token_index_].type() != Token::Type::kPlaceholder) {
        KEST_ICE << "attempt to update non-placeholder token";
        return;
    }
    tokens_[next_token_index_ - 1].SetType(first_kind);
    tokens_[next_token_index_].SetType(second_kind);
}

void Parser::report_enum_name_error(const Token& token,
                                    std::string_view name,
                                    const char* const* names,
                                    size_t name_count,
                                    std::string_view use) {
    StringStream message;
    message << "expected " << name;
    if (!use.empty()) {
        message << " for " << use;
    }
    message << "\n";
    SuggestAlternativesOptions options;
    options.list_possible_values = true;
    SuggestAlternatives(token.to_str(), names, name_count, message, options);
    synchronized_ = false;
    report_error(token, message.str());
}

ParseFailure Parser::report_error(const Source& source,
                                  std::string_view message,
                                  std::string_view use) {
    if (silence_depth_ == 0) {
        if (use.empty()) {
            builder_.Diagnostics().AddError(diag::System::Reader, message, source);
        } else {
            std::string text(message);
            text += " for ";
            text += use;
            builder_.Diagnostics().AddError(diag::System::Reader, text, source);
        }
        at_error_limit_ = builder_.Diagnostics().ErrorCount() >= max_errors_;
    }
    return ParseFailure::kErrored;
}

void Parser::report_note(const Source& source, std::string_view message) {
    if (silence_depth_ == 0) {
        builder_.Diagnostics().AddNote(diag::System::Reader, message, source);
    }
}

bool Parser::report_error_token(const Token& token) {
    if (token.type() != Token::Type::kError) {
        return false;
    }
    synchronized_ = false;
    report_error(token, token.to_str());
    return true;
}

void Parser::pop_sync_token_out_of_step(Token::Type kind) {
    if (sync_tokens_.empty()) {
        KEST_ICE << "sync_tokens is out of sync";
        return;
    }
    if (sync_tokens_.back() != kind) {
        KEST_ICE << "sync_tokens is out of sync";
    }
    sync_tokens_.pop_back();
}

bool Parser::resync_to(Token::Type kind, bool consume) {
    synchronized_ = false;

    // Open groups of each bracket kind since the cursor: a token inside one is no recovery
    // point, since the group belongs to a rule that has not started yet.
    int32_t parens = 0;
    int32_t brackets = 0;
    int32_t braces = 0;

    for (size_t i = 0; i < kMaxResyncLookahead; i++) {
        const Token& t = peek(i);
        int32_t depth = 0;
        switch (t.type()) {
            case Token::Type::kParenLeft:
                depth = parens++;
                break;
            case Token::Type::kParenRight:
                depth = parens--;
                break;
            case Token::Type::kBracketLeft:
                depth = brackets++;
                break;
            case Token::Type::kBracketRight:
                depth = brackets--;
                break;
            case Token::Type::kBraceLeft:
                depth = braces++;
                break;
            case Token::Type::kBraceRight:
                depth = braces--;
                break;
            default:
                break;
        }
        if (depth > 0) {
            continue;
        }

        bool is_sync_token = t.type() == kind;
        for (Token::Type sync : sync_tokens_) {
            if (t.type() == sync) {
                is_sync_token = true;
                break;
            }
        }
        if (!is_sync_token) {
            continue;
        }

        for (size_t skipped = 0; skipped < i; skipped++) {
            next();
        }
        if (t.type() != kind) {
            // An enclosing rule recovers at this token.
            return false;
        }
        if (consume) {
            next();
        }
        synchronized_ = true;
        return true;
    }
    return false;
}

void Parser::check_attributes_consumed(const AttributeList& attributes) {
    if (!attributes.IsEmpty()) {
        report_error(attributes.Front()->source, "unexpected attributes");
    }
}

}  // namespace kest::wgsl::reader
