// Token: one lexical token of WGSL text, its type, source range and value.

#ifndef SRC_KEST_LANG_WGSL_READER_PARSER_TOKEN_H_
#define SRC_KEST_LANG_WGSL_READER_PARSER_TOKEN_H_

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>

#include "kest/lang/wgsl/ast/node.h"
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
    Token(Type type, const Source& source) { Set(type, source); }

    /// An integer literal.
    Token(Type type, const Source& source, int64_t value) { Set(type, source, value); }

    /// A float literal.
    Token(Type type, const Source& source, double value) { Set(type, source, value); }

    /// An identifier, keyword or error token whose text lives elsewhere (in the file, or fixed).
    Token(Type type, const Source& source, std::string_view text) { Set(type, source, text); }

    /// Each Set makes this token, in place, what the constructor of the same arguments makes. The
    /// lexer writes its tokens straight into their list this way.
    void Set(Type type, const Source& source) {
        SetSource(type, source);
        value_kind_ = ValueKind::kInteger;
        value_.integer = 0;
    }
    void Set(Type type, const Source& source, int64_t value) {
        SetSource(type, source);
        value_kind_ = ValueKind::kInteger;
        value_.integer = value;
    }
    void Set(Type type, const Source& source, double value) {
        SetSource(type, source);
        value_kind_ = ValueKind::kFloat;
        value_.number = value;
    }
    void Set(Type type, const Source& source, std::string_view text) {
        SetSource(type, source);
        value_kind_ = ValueKind::kView;
        SetText(text);
    }

    /// A line of a file, as the lexer keeps it while it scans the line: its number, and whether
    /// every range on it fits in a node's word (see ast::NodeRange::Fits), which is worked out
    /// once for the line.
    struct Line {
        const Source::File* file = nullptr;
        uint32_t number = 0;
        bool fits = true;

        /// Line `number` of `file`, of `length` bytes; a range on it runs at most to the column
        /// just past its last byte.
        static Line Of(const Source::File* file, uint32_t number, size_t length) {
            const auto last_column =
                static_cast<uint32_t>(std::min<size_t>(length, UINT32_MAX - 1) + 1);
            return Line{file, number,
                        ast::NodeRange::Fits(number, last_column, number, last_column)};
        }
    };

    /// As Set, for a token that lies on `line` from `begin_column` to `end_column`: the lexer's
    /// way, which knows its positions are on the line.
    void SetOnLine(Type type, const Line& line, uint32_t begin_column, uint32_t end_column) {
        SetPlace(type, line, begin_column, end_column);
        value_kind_ = ValueKind::kInteger;
        value_.integer = 0;
    }
    void SetOnLine(Type type,
                   const Line& line,
                   uint32_t begin_column,
                   uint32_t end_column,
                   std::string_view text) {
        SetPlace(type, line, begin_column, end_column);
        value_kind_ = ValueKind::kView;
        SetText(text);
    }
    void SetOnLine(Type type,
                   const Line& line,
                   uint32_t begin_column,
                   uint32_t end_column,
                   int64_t value) {
        SetPlace(type, line, begin_column, end_column);
        value_kind_ = ValueKind::kInteger;
        value_.integer = value;
    }
    void SetOnLine(Type type,
                   const Line& line,
                   uint32_t begin_column,
                   uint32_t end_column,
                   double value) {
        SetPlace(type, line, begin_column, end_column);
        value_kind_ = ValueKind::kFloat;
        value_.number = value;
    }

  private:
    /// Which member of `value_` is set. Tokens are made by the hundred thousand, so a token is a
    /// plain record of 40 bytes that owns nothing: its moves and its destruction are copies of
    /// bytes and nothing at all, and a list of them is freed in one step.
    enum class ValueKind : uint8_t {
        kInteger,
        kFloat,
        /// `value_.text` and `text_size_` view the text.
        kView,
        /// The incomplete-exponent message, whose literal `value_.text` and `text_size_` view.
        kIncompleteExponent,
    };

  public:
    /// The value of a token that the lexer makes on one line: none (the integer 0), an integer,
    /// a float, or a text that lives in the file.
    class LineValue {
      public:
        static LineValue None() { return LineValue(ValueKind::kInteger, 0, 0); }
        static LineValue Integer(int64_t value) {
            return LineValue(ValueKind::kInteger, static_cast<uint64_t>(value), 0);
        }
        static LineValue Float(double value) {
            return LineValue(ValueKind::kFloat, std::bit_cast<uint64_t>(value), 0);
        }
        static LineValue Text(std::string_view text) {
            return LineValue(ValueKind::kView, reinterpret_cast<uintptr_t>(text.data()),
                             Narrow(text.size()));
        }

      private:
        friend class Token;
        LineValue(ValueKind kind, uint64_t bits, uint32_t text_size)
            : bits_(bits), text_size_(text_size), kind_(kind) {}

        /// The bits of the value, as `value_` holds them.
        uint64_t bits_;
        uint32_t text_size_;
        ValueKind kind_;
    };

    /// The token that SetOnLine makes of the same place and `value`, made where it is stored:
    /// each field is written once, where a default token that SetOnLine then made over would be
    /// written twice. The lexer appends its tokens this way.
    Token(Type type,
          const Line& line,
          uint32_t begin_column,
          uint32_t end_column,
          const LineValue& value)
        : text_size_(value.text_size_), value_kind_(value.kind_) {
        // The union is trivially copyable: its bits are the value of the member `kind_` names.
        static_assert(std::is_trivially_copyable_v<Value> && sizeof(Value) == sizeof(value.bits_));
        std::memcpy(static_cast<void*>(&value_), &value.bits_, sizeof(value_));
        SetPlace(type, line, begin_column, end_column);
    }

    /// The error token of a float literal whose exponent has no digits: its message is
    /// "incomplete exponent for floating point literal: " followed by `literal`, the literal's
    /// text as far as it was read, which lives in the file.
    static Token IncompleteExponent(const Source& source, std::string_view literal);

    Token(Token&&) = default;
    Token& operator=(Token&&) = default;
    Token(const Token&) = delete;
    Token& operator=(const Token&) = delete;

    Type type() const { return static_cast<Type>(type_); }

    /// Retypes the token in place; template-list classification and the parser split compound
    /// tokens this way.
    void SetType(Type type) { type_ = static_cast<int8_t>(type); }

    /// Where the token lies.
    Source source() const {
        Source source;
        if (range_is_packed_) [[likely]] {
            source.range = ast::NodeRange::UnpackFitting(range_.packed);
        } else {
            source.range.begin = {range_.whole.begin_line, range_.whole.begin_column};
            source.range.end = {range_.whole.end_line, range_.whole.end_column};
        }
        source.file = file_;
        return source;
    }

    /// True when the token's range fits in a syntax node's word (see ast::NodeRange::Fits), as
    /// nearly every range does; packed_source() then gives it as the node keeps it.
    bool has_packed_source() const { return range_is_packed_; }
    /// Where the token lies, packed once when the token was made; only for a token of
    /// has_packed_source().
    ast::PackedSource packed_source() const { return ast::PackedSource{file_, range_.packed}; }

    /// The text of an identifier or error token; the value of a literal in WGSL form ("%f" for
    /// floats, decimal for integers) with its suffix; an empty text for every other kind.
    std::string to_str() const;

    /// The text of an identifier token; empty for every other kind.
    std::string_view to_str_view() const {
        return type() == Type::kIdentifier ? text() : std::string_view{};
    }

    /// The value of a float literal; 0 for tokens that hold no float.
    double to_f64() const { return value_kind_ == ValueKind::kFloat ? value_.number : 0.0; }

    /// The value of an integer literal; 0 for tokens that hold no integer.
    int64_t to_i64() const { return value_kind_ == ValueKind::kInteger ? value_.integer : 0; }

  private:
    /// Text sizes are kept in 32 bits; larger ones, only possible in texts of more than 4 GiB, are
    /// kept as the largest 32-bit number.
    static uint32_t Narrow(size_t value) {
        return value > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(value);
    }

    void SetSource(Type type, const Source& source) {
        type_ = static_cast<int8_t>(type);
        file_ = source.file;
        // A number's bits are the number, or all ones for a huge one, which is what Narrow makes
        // of it.
        SetRange(source.range.begin.line.Bits(), source.range.begin.column.Bits(),
                 source.range.end.line.Bits(), source.range.end.column.Bits());
    }

    void SetPlace(Type type, const Line& line, uint32_t begin_column, uint32_t end_column) {
        type_ = static_cast<int8_t>(type);
        file_ = line.file;
        if (line.fits) [[likely]] {
            range_is_packed_ = true;
            range_.packed =
                ast::NodeRange::PackFitting(line.number, begin_column, line.number, end_column);
        } else {
            // A token on a line past the limits may still lie before them.
            SetRange(line.number, begin_column, line.number, end_column);
        }
    }

    void SetRange(uint32_t begin_line,
                  uint32_t begin_column,
                  uint32_t end_line,
                  uint32_t end_column) {
        range_is_packed_ = ast::NodeRange::Fits(begin_line, begin_column, end_line, end_column);
        if (range_is_packed_) [[likely]] {
            range_.packed =
                ast::NodeRange::PackFitting(begin_line, begin_column, end_line, end_column);
        } else {
            range_.whole = WholeRange{begin_line, begin_column, end_line, end_column};
        }
    }

    void SetText(std::string_view text) {
        value_.text = text.data();
        text_size_ = Narrow(text.size());
    }

    /// The viewed text, or an empty view.
    std::string_view text() const {
        return value_kind_ == ValueKind::kView || value_kind_ == ValueKind::kIncompleteExponent
                   ? std::string_view(value_.text, text_size_)
                   : std::string_view{};
    }

    /// The numbers of a range that does not fit in a node's word.
    struct WholeRange {
        uint32_t begin_line;
        uint32_t begin_column;
        uint32_t end_line;
        uint32_t end_column;
    };

    const Source::File* file_ = nullptr;
    union Value {
        int64_t integer = 0;
        double number;
        const char* text;
    } value_;
    /// The range: packed as a node keeps it when range_is_packed_, else whole.
    union Range {
        ast::PackedRange packed{};
        WholeRange whole;
    } range_;
    uint32_t text_size_ = 0;
    /// The Type; every kind fits in 8 bits.
    int8_t type_ = static_cast<int8_t>(Type::kUninitialized);
    ValueKind value_kind_ = ValueKind::kInteger;
    /// No range at all packs into the word 0.
    bool range_is_packed_ = true;
};

static_assert(sizeof(Token) <= 40, "tokens are made by the hundred thousand: keep them small");
static_assert(std::is_trivially_destructible_v<Token>);
static_assert(std::is_trivially_move_constructible_v<Token>);

}  // namespace kest::wgsl::reader

#endif  // SRC_KEST_LANG_WGSL_READER_PARSER_TOKEN_H_
