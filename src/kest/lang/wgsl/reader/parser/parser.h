// Parser: the recursive-descent WGSL parser and its Required and Attempt result kinds.

#ifndef SRC_KEST_LANG_WGSL_READER_PARSER_PARSER_H_
#define SRC_KEST_LANG_WGSL_READER_PARSER_PARSER_H_

#include <bit>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "kest/lang/core/binary_op.h"
#include "kest/lang/core/unary_op.h"
#include "kest/lang/wgsl/ast/diagnostic_control.h"
#include "kest/lang/wgsl/ast/type.h"
#include "kest/lang/wgsl/diagnostic_severity.h"
#include "kest/lang/wgsl/program/program_builder.h"
#include "kest/lang/wgsl/reader/parser/token.h"
#include "kest/utils/containers/vector.h"
#include "kest/utils/diagnostic/source.h"
#include "kest/utils/ice/ice.h"

namespace kest::ast {
class Alias;
class Attribute;
class BinaryExpression;
class BlockStatement;
class BreakIfStatement;
class CaseSelector;
class CaseStatement;
class ConstAssert;
class DiagnosticRuleName;
class Expression;
class ForLoopStatement;
class Function;
class Identifier;
class IfStatement;
class LiteralExpression;
class LoopStatement;
class Parameter;
class ReturnStatement;
class Statement;
class Struct;
class StructMember;
class SwitchStatement;
class Var;
class Variable;
class WhileStatement;
}  // namespace kest::ast

namespace kest::wgsl::reader {

class Lexer;

/// Why a grammar rule produced no value: it reported an error, or what it reads is not there.
enum class ParseFailure {
    kErrored,
    kNoMatch,
};

namespace parser_detail {

/// Raise the internal compiler errors of misused results. They are out of line and cold, so
/// that the frames of the recursive rules, which make results all the time, stay small.
[[gnu::cold, gnu::noinline]] void ReportErroredValueRead();
[[gnu::cold, gnu::noinline]] void ReportRequiredWithoutMatch();

/// What `->` of a result gives: the value itself when it is a pointer, else its address.
template <typename T>
auto Pointer(T& value) {
    if constexpr (std::is_pointer_v<std::remove_cv_t<T>>) {
        return value;
    } else {
        return &value;
    }
}

/// The value a result holds when it holds none.
template <typename T>
T EmptyValue() {
    if constexpr (std::is_default_constructible_v<T>) {
        return T{};
    } else {
        // The control's constructor insists on a rule. An errored result holds the all-zero
        // control instead, without severity or rule, which nothing reads.
        static_assert(std::is_same_v<T, ast::DiagnosticControl>, "no empty value for T");
        static_assert(std::is_trivially_copyable_v<T>);
        struct Zeros {
            alignas(T) std::byte bytes[sizeof(T)] = {};
        };
        return std::bit_cast<T>(Zeros{});
    }
}

}  // namespace parser_detail

/// The result of a rule that must find its construct: a value, or an error already reported.
template <typename T>
struct Required {
    Required(ParseFailure failure) : value(parser_detail::EmptyValue<T>()), errored(true) {
        if (failure != ParseFailure::kErrored) [[unlikely]] {
            parser_detail::ReportRequiredWithoutMatch();
        }
    }
    Required(const T& v) : value(v) {}
    Required(T&& v) : value(std::move(v)) {}
    /// A result of a derived pointer type, or anything else that converts to T.
    template <typename U>
    requires(!std::is_same_v<U, T> && std::is_convertible_v<U, T>) Required(Required<U>&& other)
        : value(std::move(other.value)), errored(other.errored) {}

    explicit operator bool() const { return !errored; }

    T& operator*() {
        if (errored) [[unlikely]] {
            parser_detail::ReportErroredValueRead();
        }
        return value;
    }
    const T& operator*() const {
        if (errored) [[unlikely]] {
            parser_detail::ReportErroredValueRead();
        }
        return value;
    }
    auto operator->() { return parser_detail::Pointer(**this); }
    auto operator->() const { return parser_detail::Pointer(**this); }

    T value;
    bool errored = false;
};

/// The result of a rule that may find nothing: matched with a value, errored (the error is
/// already reported), or no match, in which case, as a rule, nothing was consumed.
template <typename T>
struct Attempt {
    Attempt(ParseFailure failure)
        : value(parser_detail::EmptyValue<T>()), errored(failure == ParseFailure::kErrored) {}
    Attempt(const T& v) : value(v), matched(true) {}
    Attempt(T&& v) : value(std::move(v)), matched(true) {}
    Attempt(Required<T>&& required)
        : value(std::move(required.value)), errored(required.errored), matched(!required.errored) {}
    /// A result of a derived pointer type, or anything else that converts to T.
    template <typename U>
    requires(!std::is_same_v<U, T> && std::is_convertible_v<U, T>) Attempt(Attempt<U>&& other)
        : value(std::move(other.value)), errored(other.errored), matched(other.matched) {}
    template <typename U>
    requires(!std::is_same_v<U, T> && std::is_convertible_v<U, T>) Attempt(Required<U>&& other)
        : value(std::move(other.value)), errored(other.errored), matched(!other.errored) {}

    T& operator*() {
        if (errored) [[unlikely]] {
            parser_detail::ReportErroredValueRead();
        }
        return value;
    }
    const T& operator*() const {
        if (errored) [[unlikely]] {
            parser_detail::ReportErroredValueRead();
        }
        return value;
    }
    auto operator->() { return parser_detail::Pointer(**this); }
    auto operator->() const { return parser_detail::Pointer(**this); }

    T value;
    bool errored = false;
    bool matched = false;
};

/// The value of rules that build nothing themselves.
struct NoValue {};

/// The WGSL parser: reads the tokens of one file by recursive descent into the syntax tree of a
/// program builder, reporting syntax errors as diagnostics of that builder and recovering at
/// synchronisation tokens. A parser reads one file once and is used by one thread.
///
/// The grammar rules are named after the productions of WGSL. A rule whose name begins with
/// `expect_` must find its construct and returns a Required; every other rule returns an Attempt.
/// The rules are public so that each can be exercised on its own; `Parse` is the entry.
class Parser {
  public:
    /// Nested synchronised rules beyond this depth are refused, which bounds the stack.
    static constexpr uint32_t kMaxParseDepth = 128;
    /// How many tokens error recovery looks ahead for a synchronisation token.
    static constexpr size_t kMaxResyncLookahead = 32;

    /// The attributes read in front of a construct, in source order.
    using AttributeList = Vector<const ast::Attribute*, 4>;
    /// Call arguments and template arguments.
    using ExpressionList = Vector<const ast::Expression*, 8>;
    using StatementList = Vector<const ast::Statement*, 8>;

    /// The template list after `var`.
    struct VarQualifier {
        const ast::Expression* address_space = nullptr;
        const ast::Expression* access = nullptr;
    };

    /// `var`, its template list, its name and its type.
    struct VarDeclHead {
        /// The declared name; a global variable takes its source.
        const ast::Identifier* name = nullptr;
        const ast::Expression* address_space = nullptr;
        const ast::Expression* access = nullptr;
        /// Null when the type is left to inference.
        ast::Type type;
    };

    /// A declared name and its type.
    struct TypedName {
        const ast::Identifier* name = nullptr;
        /// Null when the declaration wrote no type.
        ast::Type type;
    };

    /// Everything of a function declaration before its body.
    struct ParsedFunctionHeader {
        /// The `fn` token.
        const Token* token = nullptr;
        const ast::Identifier* name = nullptr;
        Vector<const ast::Parameter*, 8> params;
        /// Null when there is no `->`.
        ast::Type return_type;
        Vector<const ast::Attribute*, 4> return_type_attributes;
    };

    /// One `if` clause, read before the node that holds it can be made.
    struct PendingIf {
        /// The `if` token.
        const Token* token = nullptr;
        const ast::Expression* condition = nullptr;
        const ast::BlockStatement* body = nullptr;
        AttributeList attributes;
    };

    /// The three parts of a `for` header, each possibly absent.
    struct ForLoopHeader {
        const ast::Statement* initializer = nullptr;
        const ast::Expression* condition = nullptr;
        const ast::Statement* continuing = nullptr;
    };

    /// The source of a construct of several tokens: from the token that was next when the span
    /// was made to the end of the last consumed token.
    class TokenSpan {
      public:
        /// The first token stays where it is while the span lives: tokens are freed only
        /// between global declarations (see window_at_declaration).
        explicit TokenSpan(Parser& parser) : parser_(parser), start_(parser.peek()) {}

        Source source() const { return span_source(start_, parser_.last_token()); }

        /// The token that was next when the span was made.
        const Token& start() const { return start_; }

      private:
        Parser& parser_;
        const Token& start_;
    };

    /// From the begin of `first` to the end of `last`; when `last` ends before `first` begins
    /// in the same file (nothing was consumed since `first` was next), the begin of `first`.
    static Source span_source(const Token& first, const Token& last);
    /// Sets `out` to span_source(first, last), packed, and returns true; false when a token's
    /// range or the span's does not fit, or the span would end before it begins.
    static bool pack_span(const Token& first, const Token& last, ast::PackedSource& out) {
        if (!first.has_packed_source() || !last.has_packed_source()) [[unlikely]] {
            return false;
        }
        out = first.packed_source();
        return ast::NodeRange::Join(out.range, last.packed_source().range, out.range);
    }

    /// A parser of `file`, which must outlive the parser and the program made from its builder.
    explicit Parser(const Source::File* file);
    ~Parser();

    Parser(const Parser&) = delete;
    Parser& operator=(const Parser&) = delete;

    /// Tokenizes and parses the whole file; true when no error was reported. Called once: the
    /// tokens are gone when it returns.
    bool Parse();

    /// The builder that receives the syntax tree and the diagnostics.
    ProgramBuilder& builder() { return builder_; }

    // Tokens.

    /// Lexes the file and classifies its template lists.
    void tokenize();
    /// Frees the tokens, the lexer and the window's blocks.
    void release_tokens();

    /// The n-th token that is not a placeholder at or after the cursor; the last token of the
    /// list (end of file or error) when fewer remain. Consumes nothing.
    const Token& peek(size_t n = 0) const {
        // Nearly always the next token itself, which is never a placeholder unless a compound
        // token was just consumed; else, mostly, the one after it, which a few rules look at to
        // choose.
        const Token* next = tokens_ + next_token_index_;
        if (n == 0 && next_token_index_ < window_size_ && next->type() != Token::Type::kPlaceholder)
            [[likely]] {
            return *next;
        }
        if (n == 1 && next_token_index_ + 1 < window_size_ &&
            next[0].type() != Token::Type::kPlaceholder &&
            next[1].type() != Token::Type::kPlaceholder) {
            return next[1];
        }
        return peek_ahead(n);
    }
    bool peek_is(Token::Type kind, size_t n = 0) const { return peek(n).type() == kind; }
    /// Consumes and returns the next token; the end of file and the lexer's error token are
    /// never passed.
    const Token& next() {
        if (next_token_index_ < window_size_) [[likely]] {
            const Token& t = tokens_[next_token_index_];
            if (t.type() > Token::Type::kEndOfFile) [[likely]] {
                // Neither a placeholder nor the end of the list.
                next_token_index_++;
                last_token_ = &t;
                return t;
            }
        }
        return next_slow();
    }
    /// The last consumed token; before any, the first token, and a token without source before
    /// the file is tokenized.
    const Token& last_token() const {
        if (last_token_ == nullptr) [[unlikely]] {
            return no_token();
        }
        return *last_token_;
    }
    /// The source of the last consumed token.
    Source last_source() const { return last_token().source(); }
    /// Consumes the next token when it is of `kind`.
    bool match(Token::Type kind) {
        if (peek().type() == kind) {
            next();
            return true;
        }
        return false;
    }
    /// Consumes a token of `kind`, or reports what was found instead.
    bool expect(std::string_view use, Token::Type kind) {
        if (peek().type() == kind) [[likely]] {
            next();
            synchronized_ = true;
            return true;
        }
        return expect_failed(use, kind);
    }
    /// Turns the first half of the compound token just consumed into `first_kind` and its
    /// placeholder into `second_kind`, so that the second half comes next.
    void split_placeholder(Token::Type first_kind, Token::Type second_kind);

    /// An identifier whose text names an enumerator of E. `parse` gives kUndefined for any other
    /// text; `names` are the valid texts, for the suggestion in the error.
    template <typename E>
    Required<E> expect_enum_name(std::string_view name,
                                 E (*parse)(std::string_view),
                                 const char* const* names,
                                 size_t name_count,
                                 std::string_view use);

    /// `start`, the body, `end`, with the body synchronised at `end`.
    template <typename F>
    auto expect_enclosed(Token::Type start, Token::Type end, std::string_view use, F&& body);
    template <typename F>
    auto expect_in_parens(std::string_view use, F&& body) {
        return expect_enclosed(Token::Type::kParenLeft, Token::Type::kParenRight, use,
                               std::forward<F>(body));
    }
    template <typename F>
    auto expect_in_braces(std::string_view use, F&& body) {
        return expect_enclosed(Token::Type::kBraceLeft, Token::Type::kBraceRight, use,
                               std::forward<F>(body));
    }
    template <typename F>
    auto expect_in_template_list(std::string_view use, F&& body) {
        return expect_enclosed(Token::Type::kTemplateArgsStart, Token::Type::kTemplateArgsEnd, use,
                               std::forward<F>(body));
    }

    // Making nodes.

    /// Makes a T at the source of `t`, from the range packed in the token when it has one.
    template <typename T, typename... ARGS>
    T* create_at(const Token& t, ARGS&&... args) {
        if (t.has_packed_source()) [[likely]] {
            return builder_.create<T>(t.packed_source(), std::forward<ARGS>(args)...);
        }
        return builder_.create<T>(t.source(), std::forward<ARGS>(args)...);
    }
    /// Makes a T at span_source(first, last), packed from the tokens' ranges when they fit.
    template <typename T, typename... ARGS>
    T* create_between(const Token& first, const Token& last, ARGS&&... args) {
        ast::PackedSource packed;
        if (pack_span(first, last, packed)) [[likely]] {
            return builder_.create<T>(packed, std::forward<ARGS>(args)...);
        }
        return builder_.create<T>(span_source(first, last), std::forward<ARGS>(args)...);
    }
    /// Makes a T at the source of `span`.
    template <typename T, typename... ARGS>
    T* create_at(const TokenSpan& span, ARGS&&... args) {
        return create_between<T>(span.start(), last_token(), std::forward<ARGS>(args)...);
    }
    /// Makes a T from the begin of `first`, a node, to the end of the last consumed token; at the
    /// source of `first` when that token ends before it begins.
    template <typename T, typename... ARGS>
    T* create_after(const ast::Node* first, ARGS&&... args) {
        const ast::NodeRange& range = first->source.range;
        const Token& last = last_token();
        ast::PackedSource packed;
        if (!range.IsKept() && last.has_packed_source() &&
            ast::NodeRange::Join(ast::PackedRange{range.bits}, last.packed_source().range,
                                 packed.range)) [[likely]] {
            packed.file = first->source.file;
            return builder_.create<T>(packed, std::forward<ARGS>(args)...);
        }
        return builder_.create<T>(source_after(first), std::forward<ARGS>(args)...);
    }
    /// The identifier `name` at the source of `span`, templated when `arguments` is not empty.
    const ast::Identifier* create_identifier(const TokenSpan& span,
                                             std::string_view name,
                                             ExpressionList&& arguments);

    // Reporting and recovery.

    /// Reports `message`, followed by " for " and `use` when `use` is not empty, unless errors
    /// are silenced. Returns kErrored so that a rule can report and fail in one step.
    ParseFailure report_error(const Source& source,
                              std::string_view message,
                              std::string_view use = {});
    ParseFailure report_error(const Token& token,
                              std::string_view message,
                              std::string_view use = {}) {
        return report_error(token.source(), message, use);
    }
    /// Adds a note that explains the error before it, unless errors are silenced.
    void report_note(const Source& source, std::string_view message);
    /// Reports the lexer's message when `token` is its error token.
    bool report_error_token(const Token& token);

    /// Runs `body` with errors dropped, to probe for a construct.
    template <typename F>
    auto silenced(F&& body) {
        silence_depth_++;
        auto result = body();
        silence_depth_--;
        return result;
    }

    /// True while the parser has its place and the error limit is not reached.
    bool keep_parsing() const { return synchronized_ && !at_error_limit_; }

    /// Runs one rule body with `kind` as its synchronisation token: on error the parser skips to
    /// that token. Refuses to nest deeper than kMaxParseDepth.
    template <typename F>
    auto run_synced(Token::Type kind, F&& body) -> decltype(body());

    /// Skips ahead to a token of `kind` (consumed when `consume` is set) or to the
    /// synchronisation token of an enclosing rule, looking at most kMaxResyncLookahead tokens
    /// ahead. True when a token of `kind` was found.
    bool resync_to(Token::Type kind, bool consume);

    // Module scope.

    void translation_unit();
    Attempt<NoValue> global_directive(bool after_global_decl);
    Attempt<NoValue> diagnostic_directive();
    Attempt<NoValue> enable_directive();
    Attempt<NoValue> requires_directive();
    Attempt<NoValue> global_decl();
    Attempt<const ast::Var*> global_variable_decl(AttributeList& attributes);
    Attempt<const ast::Variable*> global_value_decl(AttributeList& attributes);
    Attempt<VarDeclHead> variable_decl();
    Attempt<VarQualifier> variable_qualifier();

    // Names and types.

    Required<const ast::Identifier*> expect_identifier(std::string_view use, std::string_view kind);
    Attempt<ast::Type> type_specifier();
    Required<TypedName> expect_typed_identifier(std::string_view use, bool type_optional);

    // Structures and functions.

    Attempt<const ast::Struct*> struct_decl();
    Required<Vector<const ast::StructMember*, 8>> struct_body_decl();
    Required<const ast::StructMember*> struct_member();
    Attempt<const ast::Alias*> type_alias_decl();
    Attempt<const ast::Function*> function_decl(AttributeList& attributes);
    Attempt<ParsedFunctionHeader> function_header();
    Required<Vector<const ast::Parameter*, 8>> param_list();
    Required<const ast::Parameter*> param();

    // Statements.

    /// A block; `function_body` when it is the body of a function, between whose statements
    /// the tokens read are dropped (see window_at_body_statement).
    Required<const ast::BlockStatement*> compound_statement(AttributeList& attributes,
                                                            std::string_view use,
                                                            bool function_body = false);
    /// Reads into `statements`, which the caller keeps; false when a statement reported an
    /// error. When the statements are those of a function body whose `{` lies in part
    /// `body_part`, the parts read between them are dropped.
    bool statement_sequence(StatementList& statements, size_t body_part = kNoBodyPart);
    Attempt<const ast::Statement*> statement();
    Attempt<const ast::Statement*> simple_statement();
    Attempt<const ast::ReturnStatement*> return_statement();
    Attempt<const ast::Statement*> func_call_statement();
    Attempt<const ast::Statement*> variable_or_value_statement();
    Attempt<const ast::Statement*> break_statement();
    Attempt<const ast::Statement*> continue_statement();
    Attempt<const ast::Statement*> variable_updating_statement();
    Attempt<const ast::ConstAssert*> const_assert_statement();

    // Control flow.

    Attempt<const ast::IfStatement*> if_statement(AttributeList& attributes);
    Attempt<PendingIf> if_clause();
    Attempt<const ast::SwitchStatement*> switch_statement(AttributeList& attributes);
    Attempt<const ast::CaseStatement*> switch_body();
    Required<Vector<const ast::CaseSelector*, 4>> case_selectors();
    Attempt<const ast::CaseSelector*> case_selector();
    Attempt<const ast::LoopStatement*> loop_statement(AttributeList& attributes);
    Attempt<const ast::BlockStatement*> continuing_statement();
    Attempt<const ast::BlockStatement*> continuing_compound_statement();
    Attempt<const ast::BreakIfStatement*> break_if_statement();
    Attempt<const ast::ForLoopStatement*> for_statement(AttributeList& attributes);
    Required<ForLoopHeader> for_header();
    Attempt<const ast::WhileStatement*> while_statement(AttributeList& attributes);

    // Expressions.

    Attempt<const ast::Expression*> expression();
    Required<const ast::Expression*> expect_expression(std::string_view use);
    /// The two list rules read into `list`, which the caller keeps, so that no list is moved
    /// from rule to rule; false when they reported an error, leaving `list` as far as it was read.
    bool expression_list(std::string_view use, Token::Type terminator, ExpressionList& list);
    bool argument_expression_list(std::string_view use, ExpressionList& list);
    Required<const ast::Expression*> paren_expression();
    Attempt<const ast::Expression*> unary_expression();
    Attempt<const ast::Expression*> singular_expression();
    Attempt<const ast::Expression*> primary_expression();
    Attempt<const ast::LiteralExpression*> literal();
    Attempt<const ast::Expression*> component_or_swizzle_specifier(const ast::Expression* prefix);
    Attempt<const ast::Expression*> bitwise_expression_post_unary(const ast::Expression* lhs);
    Required<const ast::Expression*> relational_expression_post_unary(const ast::Expression* lhs);
    Attempt<const ast::Expression*> relational_expression();
    Required<const ast::Expression*> shift_expression_post_unary(const ast::Expression* lhs);
    Attempt<const ast::Expression*> shift_expression();
    Required<const ast::Expression*> math_expression_post_unary(const ast::Expression* lhs);
    Required<const ast::Expression*> multiplicative_expression_post_unary(
        const ast::Expression* lhs);
    Required<const ast::Expression*> additive_expression_post_unary(const ast::Expression* lhs);
    Attempt<core::BinaryOp> multiplicative_operator();
    Attempt<core::BinaryOp> additive_operator();
    Attempt<core::BinaryOp> compound_assignment_operator();
    Attempt<const ast::Expression*> lhs_expression();
    Attempt<const ast::Expression*> core_lhs_expression();
    /// The hint for an expression in a list followed by a template-list `<`; true when it
    /// applied and reported.
    bool diagnose_template_list_start(const ast::NodeSource& expr_source);
    /// The hint for a templated identifier in a list followed by neither `,` nor the list's end;
    /// true when it applied and reported.
    bool diagnose_templated_identifier(const ast::Expression* expr);

    // Attributes and diagnostic controls.

    Attempt<AttributeList> attribute_list();
    Attempt<const ast::Attribute*> attribute();
    Required<ast::DiagnosticControl> diagnostic_control();
    Required<DiagnosticSeverity> severity_control_name();
    Required<const ast::DiagnosticRuleName*> diagnostic_rule_name();

  private:
    /// The end-of-file token without source that stands for the tokens of a parser that has not
    /// tokenized yet.
    static const Token& no_token();
    /// The source create_after gives when its range cannot be packed.
    [[gnu::noinline]] Source source_after(const ast::Node* first) const;
    /// The cases of peek and next that have placeholders to skip or no token to give.
    const Token& peek_ahead(size_t n) const;
    const Token& next_slow();
    /// The error of expect: the next token is not of `kind`.
    [[gnu::noinline]] bool expect_failed(std::string_view use, Token::Type kind);

    /// The accessors after an operand, for component_or_swizzle_specifier once one follows or
    /// the parser has to stop.
    [[gnu::noinline]] Attempt<const ast::Expression*> accessor_chain(const ast::Expression* prefix);

    /// The parts of primary_expression that begin with `bitcast` and with a name.
    Attempt<const ast::Expression*> bitcast_expression();
    Attempt<const ast::Expression*> identifier_expression();
    /// The name of identifier_expression when a template list follows it. Out of line: a call's
    /// arguments nest through identifier_expression, whose frame then holds none of the list's
    /// room (with sanitizers, a few hundred bytes per level of nesting).
    [[gnu::noinline]] const ast::Identifier* templated_name(const TokenSpan& span, const Token& t);

    /// The errors of expect_identifier: a reserved word, or no name at all.
    [[gnu::cold, gnu::noinline]] ParseFailure report_reserved_word(const Token& t);
    [[gnu::cold, gnu::noinline]] ParseFailure report_missing_identifier(const Token& t,
                                                                        std::string_view use,
                                                                        std::string_view kind);

    /// The errors of the operator levels, out of line so that their texts take no room in the
    /// frames of the rules that recurse.
    [[gnu::cold, gnu::noinline]] ParseFailure report_missing_right_side(Token::Type op);
    [[gnu::cold, gnu::noinline]] ParseFailure report_mixed_operators(
        const ast::BinaryExpression* lhs,
        const Token& next);

    /// Reports "unexpected attributes" when `attributes` still holds some that no node took.
    void check_attributes_consumed(const AttributeList& attributes);
    /// Pops the synchronisation token pushed for `kind`.
    void pop_sync_token(Token::Type kind) {
        if (!sync_tokens_.IsEmpty() && sync_tokens_.Back() == kind) [[likely]] {
            sync_tokens_.Pop();
            return;
        }
        pop_sync_token_out_of_step(kind);
    }
    /// pop_sync_token for a stack that is empty or has another token on top.
    [[gnu::cold, gnu::noinline]] void pop_sync_token_out_of_step(Token::Type kind);
    /// Reports `message` and the suggestions for `received` among `names`, for expect_enum_name.
    void report_enum_name_error(const Token& token,
                                std::string_view name,
                                const char* const* names,
                                size_t name_count,
                                std::string_view use);

    // The tokens are lexed a part at a time as parsing reaches them, each part into a block of
    // its own that stays where it is until the part is dropped: rules hold references to tokens,
    // so parts are dropped only between global declarations (in window_at_declaration), where no
    // rule holds one. The window is then the parts of the declaration being read and little more.

    /// Lexes the next part of the file into a block of its own after the others; false when the
    /// file is done.
    bool extend_window() const;
    /// Moves the cursor to the start of the next part, lexing it first if need be, for as long
    /// as it stands past the end of its part; it stays at the end of the last part once the
    /// file is done.
    void cursor_to_next_part() const;
    /// Between global declarations: drops the parts before the last consumed token's.
    void window_at_declaration() {
        if (part_index_ > 0) {
            drop_consumed_parts(0);
        }
    }
    /// Between the statements of a function body whose `{` lies in part `body_part`: drops the
    /// parts after that one and before the last consumed token's. The rules that are reading
    /// the function refer only to tokens up to the `{` (the declaration's first token, the
    /// `fn`, the `{` itself), and no rule that read a statement is still running.
    void window_at_body_statement(size_t body_part) {
        if (part_index_ > body_part + 1) {
            drop_consumed_parts(body_part + 1);
        }
    }
    /// Drops the parts from `first` on that lie before the last consumed token's.
    void drop_consumed_parts(size_t first);
    /// The body_part of a statement sequence that is no function body.
    static constexpr size_t kNoBodyPart = SIZE_MAX;

    const Source::File* const file_;
    mutable std::unique_ptr<Lexer> lexer_;
    /// The parts alive, in the order of the file; each ends with a ";" or "{", the last part of
    /// the file with the end-of-file or error token.
    mutable std::vector<std::vector<Token>> parts_;
    /// The block of a part dropped, kept for the next part.
    mutable std::vector<Token> spare_part_;
    /// The tokens a part holds, set once the file is measured (see tokenize).
    size_t part_tokens_ = 0;
    /// The part of the cursor, its index in parts_, its tokens and their number, kept beside
    /// the part for the cursor's tests.
    mutable size_t part_index_ = 0;
    mutable Token* tokens_ = nullptr;
    mutable size_t window_size_ = 0;
    mutable bool window_ends_file_ = false;
    /// The next token's index in the cursor's part.
    mutable size_t next_token_index_ = 0;
    /// The last consumed token; before any, the first token, and null before tokenizing.
    const Token* last_token_ = nullptr;
    bool synchronized_ = true;
    uint32_t parse_depth_ = 0;
    /// The synchronisation tokens of the running rules, innermost last. Rules seldom nest more
    /// than a few deep: the inline room spares every file the heap blocks of a growing list.
    Vector<Token::Type, 16> sync_tokens_;
    uint32_t silence_depth_ = 0;
    ProgramBuilder builder_;
    size_t max_errors_ = 25;
    /// Whether the builder holds max_errors_ errors or more. report_error, the one way the parser
    /// adds an error, keeps it, so that keep_parsing, asked at nearly every step, reads one flag.
    bool at_error_limit_ = false;
};

template <typename E>
Required<E> Parser::expect_enum_name(std::string_view name,
                                     E (*parse)(std::string_view),
                                     const char* const* names,
                                     size_t name_count,
                                     std::string_view use) {
    const Token& t = peek();
    if (t.type() == Token::Type::kIdentifier) {
        E value = parse(t.to_str_view());
        if (value != E::kUndefined) {
            synchronized_ = true;
            next();
            return value;
        }
    }
    if (report_error_token(t)) {
        return ParseFailure::kErrored;
    }
    report_enum_name_error(t, name, names, name_count, use);
    return ParseFailure::kErrored;
}

template <typename F>
auto Parser::expect_enclosed(Token::Type start, Token::Type end, std::string_view use, F&& body) {
    using Result = Required<std::remove_cvref_t<decltype(body().value)>>;
    if (!expect(use, start)) {
        return Result(ParseFailure::kErrored);
    }
    return run_synced(end, [&]() -> Result {
        auto result = body();
        if (result.errored) {
            return ParseFailure::kErrored;
        }
        if (!expect(use, end)) {
            return ParseFailure::kErrored;
        }
        return std::move(result.value);
    });
}

template <typename F>
auto Parser::run_synced(Token::Type kind, F&& body) -> decltype(body()) {
    if (parse_depth_ >= kMaxParseDepth) {
        report_error(peek(), "maximum parser recursive depth reached");
        resync_to(kind, true);
        return ParseFailure::kErrored;
    }
    sync_tokens_.Push(kind);
    parse_depth_++;
    auto result = body();
    parse_depth_--;
    pop_sync_token(kind);
    if (result.errored) {
        resync_to(kind, true);
    }
    return result;
}

}  // namespace kest::wgsl::reader

#endif  // SRC_KEST_LANG_WGSL_READER_PARSER_PARSER_H_
