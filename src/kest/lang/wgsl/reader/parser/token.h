// Token: one lexical token of WGSL text, its type, source range and value.

#ifndef SRC_KEST_LANG_WGSL_READER_PARSER_TOKEN_H_
#define SRC_KEST_LANG_WGSL_READER_PARSER_TOKEN_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "kest/utils/diagnostic/source.h"

namespace kest::wgsl::reader {

/// One lexical token of WGSL text: what it is, where it lies, and its value.
///
/// Identifier and keyword tokens view the source file's text, and most error tokens view a fixed
/// message, so the file must outlive the tokens made from it.
class Token {
  public:
    /// The token kinds. The values are ordered as below: error is -2, and the numbering of the rest
    /// starts at 0 and runs in the order listed.
    enum class Type : int32_t {
        kError = -2,

        kUninitialized = 0,
        kPlaceholder,
        kEndOfFile,
        kIdentifier,

        kAbstractFloatLiteral,
        kFloatLiteralF,
        kFloatLiteralH,
        kIntegerLiteral,
        kIntegerLiteralI,
        kIntegerLiteralU,

        kAmpersand,
        kAmpersandAmpersand,
        kArrow,
        kAt,
        kSlash,
        kExclamation,
        kBracketLeft,
        kBracketRight,
        kBraceLeft,
        kBraceRight,
        kColon,
        kComma,
        kEqual,
        kEqualEqual,
        /// The ">" that closes a template list; only template-list classification makes it.
        kTemplateArgsEnd,
        kGreaterThan,
        kGreaterThanEqual,
        kShiftRight,
        /// The "<" that opens a template list; only template-list classification makes it.
        kTemplateArgsStart,
        kLessThan,
        kLessThanEqual,
        kShiftLeft,
        kPercent,
        kMinus,
        kMinusMinus,
        kNotEqual,
        kPeriod,
        kPlus,
        kPlusPlus,
        kPipe,
        kPipePipe,
        kParenLeft,
        kParenRight,
        kSemicolon,
        kStar,
        kTilde,
        kUnderscore,
        kCaret,
        kPlusEqual,
        kMinusEqual,
        kStarEqual,
        kSlashEqual,
        kPercentEqual,
        kAmpersandEqual,
        kPipeEqual,
        kCaretEqual,
        kShiftRightEqual,
        kShiftLeftEqual,

        kAlias,
        kBitcast,
        kBreak,
        kCase,
        kConst,
        kConstAssert,
        kContinue,
        kContinuing,
        kDefault,
        kDiagnostic,
        kDiscard,
        kElse,
        kEnable,
        kFallthrough,
        kFalse,
        kFn,
        kFor,
        kIf,
        kLet,
        kLoop,
        kOverride,
        kRequires,
        kReturn,
        kStruct,
        kSwitch,
        kTrue,
        kVar,
        kWhile,
    };

    /// The name of `type` as the parser prints it: "end of file", "identifier", the text of a
    /// punctuation token or keyword; "<unknown>" for a value that is no kind.
    static std::string_view TypeToName(Type type);

    /// How many placeholder tokens follow a token of `type` in a lexed list. They give the parser
    /// and the template-list classification room to split the token in place (">>" into two ">").
    static size_t NumPlaceholders(Type type) {
        switch (type) {
            case Type::kAmpersandAmpersand:
            case Type::kGreaterThanEqual:
            case Type::kShiftRight:
            case Type::kMinusMinus:
                return 1;
            case Type::kShiftRightEqual:
                return 2;
            default:
                return 0;
        }
    }

    /// An uninitialized token with no source and the integer value 0.
    Token() = default;

    /// A token without a value of its own (punctuation, end of file, placeholder): its value is
    /// the integer 0.
    Token(Type type, const Source& source) : type_(type), source_(source) {}

    /// An integer literal.
    Token(Type type, const Source& source, int64_t value) : type_(type), source_(source) {
        value_.integer = value;
    }

    /// A float literal.
    Token(Type type, const Source& source, double value)
        : type_(type), value_kind_(ValueKind::kFloat), source_(source) {
        value_.number = value;
    }

    /// An identifier, keyword or error token whose text lives elsewhere (in the file, or fixed).
    Token(Type type, const Source& source, std::string_view text)
        : type_(type), value_kind_(ValueKind::kView), source_(source) {
        value_.text = {text.data(), text.size()};
    }

    /// An error token whose message was composed for it; the token owns a copy of the text.
    Token(Type type, const Source& source, const std::string& text);

    Token(Token&& other) noexcept
        : type_(other.type_), value_kind_(other.value_kind_), source_(other.source_) {
        value_ = other.value_;
        other.Forget();
    }

    Token& operator=(Token&& other) noexcept {
        if (this != &other) {
            Release();
            type_ = other.type_;
            value_kind_ = other.value_kind_;
            source_ = other.source_;
            value_ = other.value_;
            other.Forget();
        }
        return *this;
    }

    Token(const Token&) = delete;
    Token& operator=(const Token&) = delete;

    ~Token() { Release(); }

    Type type() const { return type_; }

    /// Retypes the token in place; template-list classification and the parser split compound
    /// tokens this way.
    void SetType(Type type) { type_ = type; }

    const Source& source() const { return source_; }

    /// The text of an identifier or error token; the value of a literal in WGSL form ("%f" for
    /// floats, decimal for integers) with its suffix; an empty text for every other kind.
    std::string to_str() const;

    /// The text of an identifier token; empty for every other kind.
    std::string_view to_str_view() const;

    /// The value of a float literal; 0 for tokens that hold no float.
    double to_f64() const { return value_kind_ == ValueKind::kFloat ? value_.number : 0.0; }

    /// The value of an integer literal; 0 for tokens that hold no integer.
    int64_t to_i64() const { return value_kind_ == ValueKind::kInteger ? value_.integer : 0; }

  private:
    /// Which member of `value_` is set. Tokens are made by the hundred thousand, so the value is
    /// a plain union rather than a std::variant, keeping a token to one cache line and its moves
    /// to a copy of bytes.
    enum class ValueKind : uint8_t { kInteger, kFloat, kView, kOwned };

    /// The text of the token, viewed or owned, or an empty view.
    std::string_view text() const {
        return value_kind_ == ValueKind::kView || value_kind_ == ValueKind::kOwned
                   ? std::string_view(value_.text.data, value_.text.size)
                   : std::string_view{};
    }

    /// Frees owned text.
    void Release() {
        if (value_kind_ == ValueKind::kOwned) {
            delete[] value_.text.data;
        }
    }

    /// Leaves a moved-from token with the integer 0, so that it no longer owns anything.
    void Forget() {
        value_kind_ = ValueKind::kInteger;
        value_.integer = 0;
    }

    Type type_ = Type::kUninitialized;
    ValueKind value_kind_ = ValueKind::kInteger;
    Source source_;
    union Value {
        int64_t integer = 0;
        double number;
        struct {
            const char* data;
            size_t size;
        } text;
    } value_;
};

}  // namespace kest::wgsl::reader

#endif  // SRC_KEST_LANG_WGSL_READER_PARSER_TOKEN_H_
