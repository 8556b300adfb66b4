// The rules that read declared names and types.

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "kest/lang/wgsl/ast/identifier.h"
#include "kest/lang/wgsl/ast/identifier_expression.h"
#include "kest/lang/wgsl/ast/templated_identifier.h"
#include "kest/lang/wgsl/reader/parser/parser.h"
#include "kest/utils/containers/hashset.h"

namespace kest::wgsl::reader {
namespace {

/// Words that WGSL keeps for itself or for the future and that no declaration may take as its
/// name, ordered by length and then by their bytes.
constexpr std::string_view kReservedWords[] = {"as",
                                               "do",
                                               "of",
                                               "asm",
                                               "get",
                                               "mod",
                                               "mut",
                                               "new",
                                               "nil",
                                               "pub",
                                               "ref",
                                               "set",
                                               "std",
                                               "try",
                                               "use",
                                               "NULL",
                                               "Self",
                                               "auto",
                                               "cast",
                                               "enum",
                                               "from",
                                               "goto",
                                               "impl",
                                               "lowp",
                                               "meta",
                                               "move",
                                               "null",
                                               "pass",
                                               "priv",
                                               "self",
                                               "this",
                                               "type",
                                               "wgsl",
                                               "with",
                                               "async",
                                               "await",
                                               "catch",
                                               "class",
                                               "crate",
                                               "final",
                                               "highp",
                                               "macro",
                                               "match",
                                               "patch",
                                               "snorm",
                                               "super",
                                               "throw",
                                               "trait",
                                               "union",
                                               "unorm",
                                               "using",
                                               "where",
                                               "yield",
                                               "active",
                                               "become",
                                               "common",
                                               "delete",
                                               "demote",
                                               "export",
                                               "extern",
                                               "filter",
                                               "friend",
                                               "import",
                                               "inline",
                                               "layout",
                                               "module",
                                               "public",
                                               "shared",
                                               "sizeof",
                                               "smooth",
                                               "static",
                                               "target",
                                               "typeid",
                                               "typeof",
                                               "unless",
                                               "unsafe",
                                               "alignas",
                                               "alignof",
                                               "compile",
                                               "concept",
                                               "extends",
                                               "finally",
                                               "fxgroup",
                                               "mediump",
                                               "mutable",
                                               "nullptr",
                                               "package",
                                               "precise",
                                               "require",
                                               "typedef",
                                               "unsized",
                                               "varying",
                                               "virtual",
                                               "abstract",
                                               "co_await",
                                               "co_yield",
                                               "coherent",
                                               "debugger",
                                               "decltype",
                                               "explicit",
                                               "external",
                                               "noexcept",
                                               "noinline",
                                               "operator",
                                               "premerge",
                                               "readonly",
                                               "register",
                                               "resource",
                                               "restrict",
                                               "template",
                                               "typename",
                                               "volatile",
                                               "attribute",
                                               "co_return",
                                               "consteval",
                                               "constexpr",
                                               "constinit",
                                               "interface",
                                               "namespace",
                                               "partition",
                                               "precision",
                                               "protected",
                                               "writeonly",
                                               "const_cast",
                                               "implements",
                                               "instanceof",
                                               "packoffset",
                                               "regardless",
                                               "subroutine",
                                               "groupshared",
                                               "macro_rules",
                                               "static_cast",
                                               "asm_fragment",
                                               "column_major",
                                               "dynamic_cast",
                                               "thread_local",
                                               "binding_array",
                                               "noperspective",
                                               "pixelfragment",
                                               "static_assert",
                                               "nointerpolation",
                                               "compile_fragment",
                                               "demote_to_helper",
                                               "reinterpret_cast"};

/// The longest reserved word has this many characters.
constexpr size_t kMaxReservedLength = 16;

/// For each length, which first and which last bytes the reserved words of that length have: most
/// names, member names above all, are told apart by these alone.
struct ReservedEnds {
    // Indexed by word length, then by byte, with false as the default. The extra row makes the
    // greatest length a valid index; 128 columns are enough because the reserved words are plain
    // ASCII.
    std::array<std::array<bool, 128>, kMaxReservedLength + 1> first{};
    std::array<std::array<bool, 128>, kMaxReservedLength + 1> last{};
};

// Filled during compilation from the word list, so the two can't drift apart. A word longer than
// kMaxReservedLength would index past the table, which is an error in a constant expression: the
// build stops until the limit is raised.
constexpr ReservedEnds kReservedEnds = [] {
    ReservedEnds ends;
    for (std::string_view word : kReservedWords) {
        // First and last bytes are marked independently, so the tables can let a harmless name
        // through but can't turn away a reserved one. "add" passes, for instance, thanks to the
        // "a" of "asm" and the "d" of "mod", and is then cleared by the full lookup.
        ends.first[word.size()][static_cast<unsigned char>(word.front())] = true;
        ends.last[word.size()][static_cast<unsigned char>(word.back())] = true;
    }
    return ends;
}();

// Decides in three steps of rising cost: length, end bytes, then the full lookup. Comparison is by
// exact bytes, so case matters; "Self" and "self" are both in the list as separate entries.
bool IsReserved(std::string_view text) {
    // The shortest word has 2 characters.
    if (text.size() < 2 || text.size() > kMaxReservedLength) {
        return false;
    }
    // The cast matters because `char` may be signed: a byte of a non-ASCII name would otherwise
    // become a negative index.
    const auto first = static_cast<unsigned char>(text.front());
    const auto last = static_cast<unsigned char>(text.back());
    // The range tests must come before the table reads, which have just 128 columns. A name that
    // begins or ends with a non-ASCII character can't be reserved and leaves here. So does
    // "normal", as no six-letter word starts with "n", and "pos", as no three-letter word ends in
    // "s".
    if (first >= 128 || last >= 128 || !kReservedEnds.first[text.size()][first] ||
        !kReservedEnds.last[text.size()][last]) {
        return false;
    }
    // Every declared name is checked: a hash set answers in one probe where a search of the
    // sorted list compares half a dozen words.
    static const Hashset<std::string_view, 0> reserved = [] {
        Hashset<std::string_view, 0> words;
        for (std::string_view word : kReservedWords) {
            words.Add(word);
        }
        return words;
    }();
    return reserved.Contains(text);
}

}  // namespace

const ast::Identifier* Parser::create_identifier(const TokenSpan& span,
                                                 std::string_view name,
                                                 ExpressionList&& arguments) {
    const Symbol symbol = builder_.Symbols().Register(name);
    // An empty argument list yields a plain identifier, so a templated node made here has at least
    // one argument. Code that receives the result can tell the two apart by node class alone.
    if (arguments.IsEmpty()) {
        return create_at<ast::Identifier>(span, symbol);
    }
    // The arguments are moved out of the caller's list, which shouldn't be read afterwards. The
    // last parameter is an empty attribute list.
    return create_at<ast::TemplatedIdentifier>(
        span, symbol, VectorRef<const ast::Expression*>(std::move(arguments)),
        VectorRef<const ast::Attribute*>{});
}

// Reads a name that a declaration introduces, which is why reserved words are refused here. `use`
// describes the construct being parsed and `kind` the sort of name wanted; both serve the error
// message only.
Required<const ast::Identifier*> Parser::expect_identifier(std::string_view use,
                                                           std::string_view kind) {
    const Token& t = peek();
    if (t.type() == Token::Type::kIdentifier) [[likely]] {
        // Set before the reserved word test: such a word still counts as a name that was found. It
        // is consumed, and the parser isn't marked as out of step, in contrast to the path where
        // no identifier is there at all.
        synchronized_ = true;
        next();
        // `t` is still read after next(), so this relies on the token staying in place once it has
        // been consumed.
        const std::string_view text = t.to_str_view();
        if (IsReserved(text)) [[unlikely]] {
            return report_reserved_word(t);
        }
        return create_at<ast::Identifier>(t, builder_.Symbols().Register(text));
    }
    // Nothing has been consumed on this path, so the unexpected token is still the next one for
    // whoever handles the failure.
    return report_missing_identifier(t, use, kind);
}

ParseFailure Parser::report_reserved_word(const Token& t) {
    // The position is that of the word itself. For a variable called `enum` the message is "'enum'
    // is a reserved keyword".
    return report_error(t, "'" + std::string(t.to_str_view()) + "' is a reserved keyword");
}

ParseFailure Parser::report_missing_identifier(const Token& t,
                                               std::string_view use,
                                               std::string_view kind) {
    // If the token is itself an error, that report is the one that counts. Returning here avoids a
    // second message about a missing identifier at the same place, and leaves `synchronized_` as
    // it was.
    if (report_error_token(t)) {
        return ParseFailure::kErrored;
    }
    // Records that the parser has lost its place, since something other than the wanted name came
    // next. The flag is set to true again when expect_identifier next finds an identifier.
    synchronized_ = false;
    return report_error(t, "expected " + std::string(kind), use);
}

// Has three outcomes: a type, an error that has already been reported, or no match. The last one
// consumes nothing and reports nothing, so the caller decides whether a missing type is an error.
Attempt<ast::Type> Parser::type_specifier() {
    // Opened before the name is read, so that the nodes created below are placed from the first
    // token of the type on.
    TokenSpan span(*this);
    if (!peek_is(Token::Type::kIdentifier)) {
        return ParseFailure::kNoMatch;
    }
    const Token& name = next();

    const ast::Identifier* identifier = nullptr;
    if (peek_is(Token::Type::kTemplateArgsStart)) {
        constexpr std::string_view kUse = "type template arguments";
        // The token was just seen by peek_is, and this call is what consumes it.
        if (!expect(kUse, Token::Type::kTemplateArgsStart)) {
            return ParseFailure::kErrored;
        }
        ExpressionList arguments;
        // The closing token is passed along as the point where parsing can pick up again after an
        // error in the list. The lambda therefore reads that token itself, as its last step, and
        // fills `arguments` by reference.
        auto list = run_synced(Token::Type::kTemplateArgsEnd, [&]() -> Required<NoValue> {
            if (!expression_list("type template argument list", Token::Type::kTemplateArgsEnd,
                                 arguments)) {
                return ParseFailure::kErrored;
            }
            if (!expect(kUse, Token::Type::kTemplateArgsEnd)) {
                return ParseFailure::kErrored;
            }
            return NoValue{};
        });
        // An error in the arguments fails the whole type, whether or not the closing token was
        // found afterwards; no node is built from a partial list.
        if (list.errored) {
            return ParseFailure::kErrored;
        }
        // Comes after the closing token has been read, so for `array<T, N>` the span can take in
        // the arguments too, not just the name.
        identifier = create_identifier(span, name.to_str_view(), std::move(arguments));
    } else {
        // A plain name is held in the expression, with no identifier node of its own.
        return ast::Type{create_at<ast::IdentifierExpression>(
            span, builder_.Symbols().Register(name.to_str_view()))};
    }
    // Reached only with template arguments, as the plain name returned above. The identifier node
    // is wrapped in an expression, so both paths give a type of the same form.
    return ast::Type{builder_.Expr(identifier)};
}

// Reads `name : type`. With `type_optional` the colon decides: without one the name stands alone,
// but once a colon is there a type must follow. A caller that passes true has to expect an empty
// type in the result.
Required<Parser::TypedName> Parser::expect_typed_identifier(std::string_view use,
                                                            bool type_optional) {
    auto name = expect_identifier(use, "identifier");
    if (name.errored) {
        return ParseFailure::kErrored;
    }
    if (type_optional && !peek_is(Token::Type::kColon)) {
        return TypedName{name.value, ast::Type{}};
    }
    if (!expect(use, Token::Type::kColon)) {
        return ParseFailure::kErrored;
    }

    // Taken before type_specifier runs, so that the error below can point at the token where the
    // type should have started.
    const Token& t = peek();
    auto type = type_specifier();
    // Has to be tested before `matched`. An error inside the type has already been reported, and
    // going on would add "invalid type" on top of it.
    if (type.errored) {
        return ParseFailure::kErrored;
    }
    // No match means the token after the colon can't begin a type. For `x : 5` the message is
    // therefore placed at the `5`.
    if (!type.matched) {
        return report_error(t, "invalid type", use);
    }
    return TypedName{name.value, type.value};
}

}  // namespace kest::wgsl::reader
