// The parser's machinery: tokenizing, the token cursor, reporting and synchronised recovery.

#include "kest/lang/wgsl/reader/parser/parser.h"

#include <algorithm>
#include <cstddef>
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
    // The syntax tree is estimated from the tokens the file will make, told from its size before
    // any is lexed, since the file is lexed a part at a time: over the bench shaders a thousand
    // bytes make 263 to 314 tokens (285 on average), and the estimate is told a little high, where
    // a miss of the few files that make the most costs less. The module, when the builder has not
    // made it yet, is made with the first node and lies in the same room. What the reservation
    // misses goes to 1 KiB blocks; once the tree is complete, what it leaves unused goes to the
    // semantic nodes (see reader::Parse). For a large file the estimate matters only for its last
    // blocks.
    constexpr size_t kTokensPerThousandBytes = 305;
    constexpr size_t kBlockBytesPastReservation = 1024;
    BlockAllocator<ast::Node>& nodes = builder_.ASTNodes();
    const size_t module_bytes = nodes.Count() == 0 ? sizeof(ast::Module) : 0;
    const size_t tokens = file_->content.data.size() * kTokensPerThousandBytes / 1000;
    nodes.SetFirstBlockSize(kBlockBytesPastReservation);
    nodes.Reserve(kNodeBytesPerToken * tokens + module_bytes);
    builder_.Symbols().ReserveForSource(file_->content.data.size());
    translation_unit();
    // Nothing of the tree refers to a token; what comes next (resolving) runs without them, and
    // without the parser's stack of synchronisation tokens.
    release_tokens();
    sync_tokens_ = Vector<Token::Type, 16>();
    return !builder_.Diagnostics().ContainsErrors();
}

void Parser::release_tokens() {
    // The parts are freed, not kept for the next parser on this thread: kept, they would stay
    // alive through the peak of the read (the end of resolving).
    std::vector<std::vector<Token>>().swap(parts_);
    std::vector<Token>().swap(spare_part_);
    part_index_ = 0;
    tokens_ = nullptr;
    window_size_ = 0;
    lexer_.reset();
    window_ends_file_ = false;
    next_token_index_ = 0;
    last_token_ = nullptr;
}

/// The most tokens lexed at a time (before the ";" or "{" that ends a part), about 40 KiB of
/// them: the part of a large file, whose lexing and classification then cost the least.
constexpr size_t kPartTokens = 1024;
/// The least tokens lexed at a time. A smaller file is lexed in parts of one token for each 24
/// bytes of it, some seven parts whatever its size: the parts of the declaration being read
/// are alive through the peak of a parse, while each part costs a block and a call of the lexer.
constexpr size_t kLeastPartTokens = 96;
constexpr size_t kBytesPerPartToken = 24;

void Parser::tokenize() {
    release_tokens();
    lexer_ = std::make_unique<Lexer>(file_);
    part_tokens_ =
        std::clamp(file_->content.data.size() / kBytesPerPartToken, kLeastPartTokens, kPartTokens);
    // A small file has some seven parts, of which a few are alive at a time.
    constexpr size_t kPartsAlive = 8;
    parts_.reserve(kPartsAlive);
    extend_window();
    tokens_ = parts_.front().data();
    window_size_ = parts_.front().size();
    last_token_ = tokens_;
}

bool Parser::extend_window() const {
    if (window_ends_file_ || lexer_ == nullptr) {
        return false;
    }
    // Lexing stops at the first ";" or "{" after the count, so leave room for a statement's worth
    // of tokens; a part that outgrows its block anyway is moved before anything refers to it.
    std::vector<Token>& part = parts_.emplace_back(std::move(spare_part_));
    part.clear();
    part.reserve(part_tokens_ + part_tokens_ / 4);
    window_ends_file_ = lexer_->LexPart(part, part_tokens_);
    ClassifyTemplateArguments(part.data(), part.data() + part.size() - (window_ends_file_ ? 1 : 0));
    if (window_ends_file_) {
        // No part comes after the last.
        std::vector<Token>().swap(spare_part_);
    }
    return true;
}

void Parser::cursor_to_next_part() const {
    while (next_token_index_ >= window_size_) {
        if (part_index_ + 1 >= parts_.size() && !extend_window()) {
            return;
        }
        part_index_++;
        tokens_ = parts_[part_index_].data();
        window_size_ = parts_[part_index_].size();
        next_token_index_ = 0;
    }
}

void Parser::drop_consumed_parts(size_t first) {
    // The last consumed token ends the spans of the rules, so its part stays: the cursor's, or
    // the one before when the cursor stands at the start of its part.
    const size_t last = next_token_index_ == 0 ? part_index_ - 1 : part_index_;
    if (last <= first) {
        return;
    }
    // The block of a dropped part takes the next part, until the last part is lexed.
    if (!window_ends_file_ && spare_part_.capacity() == 0) {
        spare_part_ = std::move(parts_[first]);
    }
    parts_.erase(parts_.begin() + static_cast<std::ptrdiff_t>(first),
                 parts_.begin() + static_cast<std::ptrdiff_t>(last));
    part_index_ -= last - first;
}

const Token& Parser::peek_ahead(size_t n) const {
    if (parts_.empty()) {
        return no_token();
    }
    cursor_to_next_part();
    size_t part = part_index_;
    size_t i = next_token_index_;
    for (;;) {
        if (i >= parts_[part].size()) {
            if (part + 1 >= parts_.size() && !extend_window()) {
                // The last part ends with the end-of-file or error token.
                return parts_[part].back();
            }
            part++;
            i = 0;
        }
        const Token& token = parts_[part][i];
        if (token.type() != Token::Type::kPlaceholder) {
            if (n == 0) {
                return token;
            }
            n--;
        }
        i++;
    }
}

const Token& Parser::next_slow() {
    if (parts_.empty()) {
        return no_token();
    }
    cursor_to_next_part();
    if (next_token_index_ >= window_size_) {
        next_token_index_ = window_size_ - 1;
    }
    if (IsTerminal(tokens_[next_token_index_].type())) {
        return tokens_[next_token_index_];
    }
    // A compound token and its placeholders are always in one part.
    while (tokens_[next_token_index_].type() == Token::Type::kPlaceholder) {
        next_token_index_++;
    }
    last_token_ = tokens_ + next_token_index_;
    if (!IsTerminal(last_token_->type())) {
        next_token_index_++;
    }
    return *last_token_;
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
        // A part begins after a ";" or "{", never inside a compound token.
        KEST_ICE << "attempt to update placeholder at beginning of tokens";
        return;
    }
    if (next_token_index_ >= window_size_) {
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
    if (sync_tokens_.IsEmpty()) {
        KEST_ICE << "sync_tokens is out of sync";
        return;
    }
    if (sync_tokens_.Back() != kind) {
        KEST_ICE << "sync_tokens is out of sync";
    }
    sync_tokens_.Pop();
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
