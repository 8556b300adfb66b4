// The WGSL lexer: blankspace, comments, numbers, identifiers, keywords and punctuation.

#include "kest/lang/wgsl/reader/parser/lexer.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <limits>
#include <string>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "kest/lang/core/number.h"
#include "kest/utils/memory/bytes.h"
#include "kest/utils/strconv/parse_num.h"
#include "kest/utils/text/unicode.h"

namespace kest::wgsl::reader {
namespace {

/// Room for the tokens of a small shader.
constexpr size_t kMinTokenCapacity = 256;
/// Dense WGSL has a token for every three to four bytes. Reserving for one in three bytes up
/// front means the list never grows for such text, so no token is moved and the allocator can
/// hand the same block back for the next file of that size.
constexpr size_t kBytesPerToken = 3;

/// The largest f32, 0x1.fffffep127.
constexpr double kMaxF32 = 3.4028234663852886e38;
/// The largest f16.
constexpr double kMaxF16 = 65504.0;

/// The largest hex float exponent that is taken at face value; beyond it the exponent arithmetic
/// could leave the 64-bit range.
constexpr uint64_t kMaxHexFloatExponent = 9223372036854774784ull;

constexpr std::string_view kInvalidUTF8 = "invalid UTF-8";
constexpr std::string_view kNullCharacter = "null character found";
constexpr std::string_view kInvalidCharacter = "invalid character found";
constexpr std::string_view kUnterminatedComment = "unterminated block comment";
constexpr std::string_view kExponentTooLarge = "exponent is too large for hex float";
constexpr std::string_view kMissingHexExponent = "expected an exponent value for hex float";
constexpr std::string_view kHexNoDigits = "integer or float hex literal has no significant digits";
constexpr std::string_view kLeadingZeros = "integer literal cannot have leading 0s";
constexpr std::string_view kNotAbstractFloat = "value cannot be represented as 'abstract-float'";
constexpr std::string_view kNotF32 = "value cannot be represented as 'f32'";
constexpr std::string_view kNotF16 = "value cannot be represented as 'f16'";
constexpr std::string_view kNotExactlyF32 = "value cannot be exactly represented as 'f32'";
constexpr std::string_view kNotExactlyF16 = "value cannot be exactly represented as 'f16'";
constexpr std::string_view kNotAbstractInt = "value cannot be represented as 'abstract-int'";
constexpr std::string_view kNotI32 = "value cannot be represented as 'i32'";
constexpr std::string_view kNotU32 = "value cannot be represented as 'u32'";
constexpr std::string_view kFileTooLarge =
    "source file too large: the compiler reads files of up to 4294967293 bytes";

bool IsDigit(char c) {
    return static_cast<unsigned char>(c - '0') <= 9;
}

bool IsHexDigit(char c) {
    return IsDigit(c) || static_cast<unsigned char>((c | 0x20) - 'a') <= 5;
}

uint32_t HexValue(char c) {
    return IsDigit(c) ? static_cast<uint32_t>(c - '0')
                      : static_cast<uint32_t>((c | 0x20) - 'a' + 10);
}

bool IsASCIIIdentStart(char c) {
    return c == '_' || static_cast<unsigned char>((c | 0x20) - 'a') <= 25;
}

/// For each byte, whether it continues an identifier (every byte from 0x80 on is false).
constexpr auto kIdentContinue = [] {
    std::array<bool, 256> table{};
    for (int c = 0; c < 128; c++) {
        table[c] =
            c == '_' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    }
    return table;
}();

bool IsASCIIIdentContinue(char c) {
    return kIdentContinue[static_cast<unsigned char>(c)];
}

/// The keywords, each with its kind.
struct Keyword {
    std::string_view text;
    Token::Type type;
};
constexpr Keyword kKeywords[] = {
    {"alias", Token::Type::kAlias},       {"bitcast", Token::Type::kBitcast},
    {"break", Token::Type::kBreak},       {"case", Token::Type::kCase},
    {"const", Token::Type::kConst},       {"const_assert", Token::Type::kConstAssert},
    {"continue", Token::Type::kContinue}, {"continuing", Token::Type::kContinuing},
    {"default", Token::Type::kDefault},   {"diagnostic", Token::Type::kDiagnostic},
    {"discard", Token::Type::kDiscard},   {"else", Token::Type::kElse},
    {"enable", Token::Type::kEnable},     {"fallthrough", Token::Type::kFallthrough},
    {"false", Token::Type::kFalse},       {"fn", Token::Type::kFn},
    {"for", Token::Type::kFor},           {"if", Token::Type::kIf},
    {"let", Token::Type::kLet},           {"loop", Token::Type::kLoop},
    {"override", Token::Type::kOverride}, {"requires", Token::Type::kRequires},
    {"return", Token::Type::kReturn},     {"struct", Token::Type::kStruct},
    {"switch", Token::Type::kSwitch},     {"true", Token::Type::kTrue},
    {"var", Token::Type::kVar},           {"while", Token::Type::kWhile},
};

/// The longest keyword has this many characters.
constexpr size_t kLongestKeyword = 12;

/// The slot of a word of `size` bytes from `first` to `last` in the keyword table: a sum that
/// gives every keyword a slot of its own (checked below), in a few additions and shifts.
constexpr size_t KeywordSlotOf(char first, char last, size_t size) {
    return (static_cast<size_t>(static_cast<unsigned char>(first)) +
            (static_cast<size_t>(static_cast<unsigned char>(last)) << 1) + (size << 4)) &
           127;
}

struct alignas(16) KeywordSlot {
    /// The keyword's bytes, padded with zeros.
    char text[kLongestKeyword] = {};
    /// 0 for an empty slot.
    uint8_t length = 0;
    /// The Token::Type, which fits in 8 bits.
    int8_t type = static_cast<int8_t>(Token::Type::kIdentifier);
};

struct KeywordSlots {
    std::array<KeywordSlot, 128> slots{};
    /// False when two keywords share a slot.
    bool distinct = true;
};

constexpr KeywordSlots kKeywordSlots = [] {
    KeywordSlots table;
    for (const Keyword& keyword : kKeywords) {
        KeywordSlot& slot = table.slots[KeywordSlotOf(keyword.text.front(), keyword.text.back(),
                                                      keyword.text.size())];
        if (slot.length != 0 || keyword.text.size() > kLongestKeyword) {
            table.distinct = false;
        }
        slot.length = static_cast<uint8_t>(keyword.text.size());
        slot.type = static_cast<int8_t>(keyword.type);
        for (size_t i = 0; i < keyword.text.size() && i < kLongestKeyword; i++) {
            slot.text[i] = keyword.text[i];
        }
    }
    return table;
}();
static_assert(kKeywordSlots.distinct, "choose other shifts in KeywordSlotOf");
static_assert(sizeof(KeywordSlot) == 16);

bool IsASCII(char c) {
    return static_cast<unsigned char>(c) < 0x80;
}

/// What the short step makes of a token's first byte.
enum class Lead : uint8_t {
    /// Anything the full scan reads: comments, "_", the other numbers, bytes beyond ASCII, bad
    /// bytes.
    kOther,
    kLetter,
    kDigit,
    /// "." (a number when a digit follows).
    kPeriod,
    /// A token of its own, which no longer token begins with.
    kSingle,
    /// An operator of one to three bytes.
    kOperator,
};

/// For each byte below 0x80, the kind of the token it makes when no other token can begin with
/// it; kUninitialized for every other byte.
constexpr auto kSingleByteTokens = [] {
    std::array<Token::Type, 256> table{};
    table['('] = Token::Type::kParenLeft;
    table[')'] = Token::Type::kParenRight;
    table['['] = Token::Type::kBracketLeft;
    table[']'] = Token::Type::kBracketRight;
    table['{'] = Token::Type::kBraceLeft;
    table['}'] = Token::Type::kBraceRight;
    table[':'] = Token::Type::kColon;
    table[','] = Token::Type::kComma;
    table[';'] = Token::Type::kSemicolon;
    table['~'] = Token::Type::kTilde;
    table['@'] = Token::Type::kAt;
    return table;
}();

constexpr auto kLeads = [] {
    std::array<Lead, 256> table{};
    for (int c = 'a'; c <= 'z'; c++) {
        table[c] = Lead::kLetter;
        table[c - 'a' + 'A'] = Lead::kLetter;
    }
    for (int c = '0'; c <= '9'; c++) {
        table[c] = Lead::kDigit;
    }
    table['.'] = Lead::kPeriod;
    for (int c = 0; c < 256; c++) {
        if (kSingleByteTokens[c] != Token::Type::kUninitialized) {
            table[c] = Lead::kSingle;
        }
    }
    // "/" stays with the full scan, which reads comments.
    for (char c : {'&', '!', '=', '>', '<', '%', '-', '+', '*', '^', '|'}) {
        table[static_cast<unsigned char>(c)] = Lead::kOperator;
    }
    return table;
}();

/// The operators that begin with one byte: that byte alone, with "=" after it, and with itself
/// after it (as in "&&" and "<<"); kUninitialized where there is no such operator.
struct OperatorForms {
    Token::Type alone = Token::Type::kUninitialized;
    Token::Type with_equal = Token::Type::kUninitialized;
    Token::Type doubled = Token::Type::kUninitialized;
};

constexpr auto kOperatorForms = [] {
    using Type = Token::Type;
    std::array<OperatorForms, 256> table{};
    table['&'] = {Type::kAmpersand, Type::kAmpersandEqual, Type::kAmpersandAmpersand};
    table['/'] = {Type::kSlash, Type::kSlashEqual, Type::kUninitialized};
    table['!'] = {Type::kExclamation, Type::kNotEqual, Type::kUninitialized};
    table['='] = {Type::kEqual, Type::kEqualEqual, Type::kUninitialized};
    table['>'] = {Type::kGreaterThan, Type::kGreaterThanEqual, Type::kShiftRight};
    table['<'] = {Type::kLessThan, Type::kLessThanEqual, Type::kShiftLeft};
    table['%'] = {Type::kPercent, Type::kPercentEqual, Type::kUninitialized};
    table['-'] = {Type::kMinus, Type::kMinusEqual, Type::kMinusMinus};
    table['+'] = {Type::kPlus, Type::kPlusEqual, Type::kPlusPlus};
    table['*'] = {Type::kStar, Type::kStarEqual, Type::kUninitialized};
    table['^'] = {Type::kCaret, Type::kCaretEqual, Type::kUninitialized};
    table['|'] = {Type::kPipe, Type::kPipeEqual, Type::kPipePipe};
    return table;
}();

/// An operator and its length in bytes.
struct Operator {
    Token::Type type;
    uint32_t length;
};

/// The operator that `first`, `second` and `third` begin with, for the bytes that begin
/// operators of more than one byte and for "/"; kUninitialized for any other `first`. `third`
/// matters only after a second "<" or ">".
[[gnu::always_inline]] inline Operator OperatorAt(char first, char second, char third) {
    const OperatorForms& forms = kOperatorForms[static_cast<unsigned char>(first)];
    if (second == '=' && forms.with_equal != Token::Type::kUninitialized) {
        return {forms.with_equal, 2};
    }
    if (second == first && forms.doubled != Token::Type::kUninitialized) {
        if (third == '=' && (first == '<' || first == '>')) {
            return {first == '<' ? Token::Type::kShiftLeftEqual : Token::Type::kShiftRightEqual, 3};
        }
        return {forms.doubled, 2};
    }
    if (first == '-' && second == '>') {
        return {Token::Type::kArrow, 2};
    }
    return {forms.alone, 1};
}

/// The position of the first byte from `p` on that is neither a space nor a tab, or `size`.
size_t SkipBlankRun(const char* line, size_t p, size_t size) {
    constexpr uint64_t kSpaces = 0x2020202020202020ull;
    while (p + 8 <= size) {
        // Indentation eight bytes at a time: the first byte that is no space is the lowest byte
        // of the difference that is not zero.
        uint64_t word;
        std::memcpy(&word, line + p, sizeof(word));
        if constexpr (std::endian::native == std::endian::little) {
            const uint64_t difference = word ^ kSpaces;
            if (difference == 0) {
                p += 8;
                continue;
            }
            p += static_cast<size_t>(std::countr_zero(difference)) / 8;
        } else {
            while (line[p] == ' ') {
                p++;
            }
        }
        if (line[p] != '\t') {
            return p;
        }
        p++;
    }
    while (p < size && (line[p] == ' ' || line[p] == '\t')) {
        p++;
    }
    return p;
}

/// The offset of the first byte from `p` on in `line` that continues no ASCII identifier.
/// `text_end` lies just past the last byte there is to read, the terminator of the file's text:
/// the bytes are read sixteen at a time while it leaves room for them.
[[gnu::always_inline]] inline size_t IdentifierEnd(const char* line,
                                                   size_t p,
                                                   const char* text_end) {
#if defined(__SSE2__)
    while (text_end - (line + p) >= 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(line + p));
        // A byte lies in [low, low + count) when, moved down by low and then up by 0x80, it is
        // below 0x80 + count as a signed byte. Setting the 0x20 bit makes capitals small and
        // moves no other byte into the small letters.
        auto in_range = [](__m128i values, char low, char count) {
            const __m128i moved =
                _mm_add_epi8(values, _mm_set1_epi8(static_cast<char>(0x80 - low)));
            return _mm_cmplt_epi8(moved, _mm_set1_epi8(static_cast<char>(0x80 + count)));
        };
        const __m128i letters = in_range(_mm_or_si128(bytes, _mm_set1_epi8(0x20)), 'a', 26);
        const __m128i digits = in_range(bytes, '0', 10);
        const __m128i underscores = _mm_cmpeq_epi8(bytes, _mm_set1_epi8('_'));
        const __m128i continues = _mm_or_si128(_mm_or_si128(letters, digits), underscores);
        // The mask's bits above the sixteen bytes' are set, so the count stops at 16.
        const auto stops = ~static_cast<uint32_t>(_mm_movemask_epi8(continues));
        const auto run = static_cast<size_t>(std::countr_zero(stops));
        p += run;
        if (run < 16) {
            return p;
        }
    }
#endif
    while (IsASCIIIdentContinue(line[p])) {
        p++;
    }
    return p;
}

/// SkipBlankRun, with the common cases, a token right after the one before or after one space,
/// answered at once.
[[gnu::always_inline]] inline size_t SkipBlanks(const char* line, size_t p, size_t size) {
    if (p < size) [[likely]] {
        const auto first = static_cast<unsigned char>(line[p]);
        if (first > ' ') {
            return p;
        }
        // One space between two tokens. The byte after it may be the one after the line, which
        // is there to read; the caller takes `size` as the line's end.
        if (first == ' ' && static_cast<unsigned char>(line[p + 1]) > ' ') {
            return p + 1;
        }
    }
    return SkipBlankRun(line, p, size);
}

/// Each token kind that a lexed list follows with placeholders, as a bit of a mask.
constexpr uint64_t kPlaceholderKinds = [] {
    uint64_t mask = 0;
    for (Token::Type type :
         {Token::Type::kAmpersandAmpersand, Token::Type::kGreaterThanEqual,
          Token::Type::kShiftRight, Token::Type::kMinusMinus, Token::Type::kShiftRightEqual}) {
        mask |= uint64_t{1} << static_cast<uint32_t>(type);
    }
    return mask;
}();

/// Whether a token of `type` is followed by placeholders (NumPlaceholders is not 0).
bool MayHavePlaceholders(Token::Type type) {
    const auto index = static_cast<uint32_t>(type);
    return index < 64 && ((kPlaceholderKinds >> index) & 1) != 0;
}

/// A float that the short scan reads: its kind, its value, and the offset just past it.
struct DecimalFloat {
    Token::Type type = Token::Type::kUninitialized;
    double value = 0;
    size_t end = 0;
};

/// The part of the short scan for a float in `line` of decimal digits from `p`, a point and the
/// digits from `fraction`, with an optional suffix but no exponent, whose value a double holds
/// exactly. kUninitialized for any other number, which the full scan reads.
DecimalFloat DecimalFloatAt(const char* line, size_t p, size_t fraction);

}  // namespace

Lexer::Lexer(const Source::File* file) : file_(file), line_count_(file->content.lines.size()) {
    if (line_count_ > 0) {
        line_ = file->content.lines[0];
    }
    line_place_ = Token::Line::Of(file_, location_.line, line_.size());
}

Lexer::~Lexer() = default;

std::vector<Token> Lexer::Lex() {
    std::vector<Token> tokens;
    Lex(tokens);
    return tokens;
}

void Lexer::Lex(std::vector<Token>& tokens) {
    tokens.clear();
    tokens.reserve(std::max(kMinTokenCapacity, file_->content.data.size() / kBytesPerToken));
    done_ = false;
    LexPart(tokens, SIZE_MAX);
}

bool Lexer::LexPart(std::vector<Token>& tokens, size_t count) {
    if (done_) {
        return true;
    }
    if (file_->content.data.size() >= Source::kMaxFileBytes) [[unlikely]] {
        // Its lines and columns could not be told apart in a Source.
        tokens.push_back(error_at(Position{1, 1}, kFileTooLarge));
        done_ = true;
        return true;
    }
    const size_t target = tokens.size() + std::min(count, SIZE_MAX - tokens.size());
    for (;;) {
        // The short scan makes no end, error, or token with placeholders.
        if (lex_common_tokens(tokens, target)) {
            return false;
        }
        // The token is written where it stays: a token handed back by value would be written
        // field by field and then read back whole, which stalls the load.
        Token& token = tokens.emplace_back();
        next_token(token);
        const Token::Type type = token.type();
        if (const size_t placeholders = Token::NumPlaceholders(type); placeholders > 0) {
            // Each placeholder begins one column after the token before it.
            Source source = token.source();
            for (size_t i = 0; i < placeholders; i++) {
                source.range.begin.column += 1;
                tokens.emplace_back(Token::Type::kPlaceholder, source);
            }
        }
        if (type == Token::Type::kEndOfFile || type == Token::Type::kError) {
            done_ = true;
            return true;
        }
        if (tokens.size() >= target &&
            (type == Token::Type::kSemicolon || type == Token::Type::kBraceLeft)) {
            return false;
        }
    }
}

bool Lexer::lex_common_tokens(std::vector<Token>& tokens, size_t target) {
    // Tokens on a line whose ranges may not all fit in a node's word are left to the full scan,
    // so that every token made here packs its range without a check.
    if (!line_place_.fits) [[unlikely]] {
        return false;
    }
    // The scan keeps its place in locals: the tokens' stores could otherwise be the lexer's own
    // fields for all the compiler knows, which it would then read back after every token.
    //
    // The byte just past a line is always there to read: the line break, or the terminator of
    // the file's text. It continues no identifier, number or operator, so the scans below stop
    // at it without testing for the line's end.
    const char* line = line_.data();
    size_t size = line_.size();
    Token::Line place{file_, location_.line, true};
    // Every line lies in the file's text, whose terminator is there to read too.
    const char* const text_end = file_->content.data.data() + file_->content.data.size() + 1;
    size_t p = pos();
    for (;;) {
        p = SkipBlanks(line, p, size);
        // The ends of lines, which every line of code begins with.
        if (p >= size) [[unlikely]] {
            do {
                location_.column = static_cast<uint32_t>(p + 1);
                if (location_.line >= line_count_) {
                    return false;  // the end of the file
                }
                advance_line();
                if (!line_place_.fits) [[unlikely]] {
                    return false;
                }
                line = line_.data();
                size = line_.size();
                place.number = location_.line;
                p = SkipBlanks(line, 0, size);
            } while (p >= size);
        }
        const char c = line[p];
        const auto begin = static_cast<uint32_t>(p + 1);
        switch (kLeads[static_cast<unsigned char>(c)]) {
            case Lead::kLetter: {
                const size_t end = IdentifierEnd(line, p + 1, text_end);
                if (end < size && !IsASCII(line[end])) {
                    break;  // an identifier that may go on beyond ASCII
                }
                const std::string_view text(line + p, end - p);
                tokens.emplace_back(check_keyword(text), place, begin,
                                    static_cast<uint32_t>(end + 1), Token::LineValue::Text(text));
                p = end;
                continue;
            }
            case Lead::kSingle:
                tokens.emplace_back(kSingleByteTokens[static_cast<unsigned char>(c)], place, begin,
                                    begin + 1, Token::LineValue::None());
                p++;
                if ((c == ';' || c == '{') && tokens.size() >= target) {
                    location_.column = begin + 1;
                    return true;
                }
                continue;
            case Lead::kOperator: {
                // A second "<" or ">" lies on the line, so the byte after it is there to read.
                const char second = line[p + 1];
                const char third = second == '<' || second == '>' ? line[p + 2] : '\0';
                const Operator op = OperatorAt(c, second, third);
                if (MayHavePlaceholders(op.type)) {
                    break;  // the full scan adds the placeholders
                }
                tokens.emplace_back(op.type, place, begin, begin + op.length,
                                    Token::LineValue::None());
                p += op.length;
                continue;
            }
            case Lead::kPeriod:
                if (IsDigit(line[p + 1])) {
                    break;  // a float
                }
                tokens.emplace_back(Token::Type::kPeriod, place, begin, begin + 1,
                                    Token::LineValue::None());
                p++;
                continue;
            case Lead::kDigit: {
                // A decimal integer: digits that no point, exponent, float suffix or hex prefix
                // follows, and no leading zero.
                size_t end = p + 1;
                uint64_t value = static_cast<uint64_t>(c - '0');
                while (IsDigit(line[end])) {
                    value = value * 10 + static_cast<uint64_t>(line[end] - '0');
                    end++;
                }
                const char after = line[end];
                if (c == '0' && end > p + 1) {
                    break;
                }
                if (after == '.') {
                    const DecimalFloat number = DecimalFloatAt(line, p, end + 1);
                    if (number.type == Token::Type::kUninitialized) {
                        break;
                    }
                    tokens.emplace_back(number.type, place, begin,
                                        static_cast<uint32_t>(number.end + 1),
                                        Token::LineValue::Float(number.value));
                    p = number.end;
                    continue;
                }
                if (after == 'e' || after == 'E' || after == 'f' || after == 'h' || after == 'x' ||
                    after == 'X') {
                    break;
                }
                // Up to nine digits fit every integer kind; longer ones, which may be too large,
                // take the full scan.
                if (end - p > 9) {
                    break;
                }
                Token::Type type = Token::Type::kIntegerLiteral;
                if (after == 'u') {
                    type = Token::Type::kIntegerLiteralU;
                    end++;
                } else if (after == 'i') {
                    type = Token::Type::kIntegerLiteralI;
                    end++;
                }
                tokens.emplace_back(type, place, begin, static_cast<uint32_t>(end + 1),
                                    Token::LineValue::Integer(static_cast<int64_t>(value)));
                p = end;
                continue;
            }
            case Lead::kOther:
                break;
            default:
                // kLeads holds no other value; saying so spares the jump table a range check.
                __builtin_unreachable();
        }
        // The full scan reads this token, from its first byte.
        location_.column = begin;
        return false;
    }
}

void Lexer::next_token(Token& out) {
    if (skip_blankspace_and_comments(out)) {
        return;
    }

    // Each step below yields nothing unless the character here could begin its kind of token, so
    // looking at that character first keeps the order of the steps while skipping the hopeless.
    const char c = at(pos());
    if (IsDigit(c) || c == '.') {
        if (auto token = try_hex_float()) {
            out = std::move(*token);
            return;
        }
        if (auto token = try_hex_integer()) {
            out = std::move(*token);
            return;
        }
        if (auto token = try_float()) {
            out = std::move(*token);
            return;
        }
        if (auto token = try_integer()) {
            out = std::move(*token);
            return;
        }
    } else if (IsASCIIIdentStart(c) || !IsASCII(c)) {
        if (try_ident(out)) {
            return;
        }
    }
    if (try_punctuation(out)) {
        return;
    }

    if (!is_eol() && c == '\0') {
        out = error_at(location_, kNullCharacter);
        return;
    }
    out = error_at(location_, kInvalidCharacter);
}

void Lexer::advance_line() {
    location_.line += 1;
    location_.column = 1;
    line_ = location_.line <= line_count_ ? file_->content.lines[location_.line - 1]
                                          : std::string_view{};
    line_place_ = Token::Line::Of(file_, location_.line, line_.size());
}

Source Lexer::source_from(const Position& begin) const {
    Source source;
    source.range.begin = {begin.line, begin.column};
    source.range.end = {location_.line, location_.column};
    source.file = file_;
    return source;
}

Source Lexer::empty_source(const Position& at) const {
    Source source;
    source.range.begin = {at.line, at.column};
    source.range.end = source.range.begin;
    source.file = file_;
    return source;
}

Token Lexer::error_at(const Position& at, std::string_view message) const {
    return Token(Token::Type::kError, empty_source(at), message);
}

bool Lexer::skip_blankspace_and_comments(Token& out) {
    // Most tokens follow another at once or after one space: answer those without the loop.
    if (pos() + 1 < line_.size()) {
        const char c = line_[pos()];
        if (c == ' ' && IsASCII(line_[pos() + 1]) && line_[pos() + 1] > ' ' &&
            line_[pos() + 1] != '/') {
            advance(1);
            return false;
        }
        if (IsASCII(c) && c > ' ' && c != '/') {
            return false;
        }
    }

    for (;;) {
        while (!is_eof()) {
            if (is_eol()) {
                advance_line();
                continue;
            }
            const char c = line_[pos()];
            if (c == ' ' || c == '\t') {
                // A whole run of blanks, indentation mostly, in one step.
                size_t end = pos() + 1;
                while (end < line_.size() && (line_[end] == ' ' || line_[end] == '\t')) {
                    end++;
                }
                location_.column = end + 1;
                continue;
            }
            if (IsASCII(c)) {
                break;
            }
            auto [code_point, length] = utf8::Decode(line_.substr(pos()));
            if (length == 0) {
                out = error_at(location_, kInvalidUTF8);
                return true;
            }
            // Left-to-right and right-to-left marks are blankspace too.
            if (code_point != 0x200E && code_point != 0x200F) {
                break;
            }
            advance(length);
        }

        // Blankspace ends where neither a blank nor a comment follows.
        const Position before_comment = location_;
        if (auto error = skip_comment()) {
            out = std::move(*error);
            return true;
        }
        if (location_ == before_comment) {
            break;
        }
    }

    if (is_eof()) {
        out.Set(Token::Type::kEndOfFile, empty_source(location_));
        return true;
    }
    return false;
}

std::optional<Token> Lexer::skip_comment() {
    if (at(pos()) != '/') {
        return std::nullopt;
    }
    if (matches("//")) {
        // The comment runs to the end of the line, which the blankspace loop then leaves.
        const size_t zero = line_.find('\0', pos());
        if (zero != std::string_view::npos) {
            location_.column = zero + 1;
            return error_at(location_, kNullCharacter);
        }
        location_.column = line_.size() + 1;
        return std::nullopt;
    }

    if (!matches("/*")) {
        return std::nullopt;
    }

    Source opening = empty_source(location_);
    opening.range.end.column += 1;
    advance(2);
    size_t depth = 1;
    while (!is_eof() && depth > 0) {
        if (matches("/*")) {
            advance(2);
            depth += 1;
        } else if (matches("*/")) {
            advance(2);
            depth -= 1;
        } else if (is_eol()) {
            advance_line();
        } else if (line_[pos()] == '\0') {
            return error_at(location_, kNullCharacter);
        } else {
            advance(1);
        }
    }
    if (depth > 0) {
        return Token(Token::Type::kError, opening, kUnterminatedComment);
    }
    return std::nullopt;
}

namespace {

/// A hex float's value as a double.
struct HexFloatValue {
    double value = 0.0;
    /// Whether the double differs from the exact value.
    bool inexact = false;
    /// Whether the value rounds to beyond the largest double.
    bool overflow = false;
};

/// `significand` times 2 to the `exponent`, rounded to the nearest double, ties to even.
HexFloatValue NearestDouble(uint64_t significand, int64_t exponent) {
    if (significand == 0) {
        return {};
    }
    const int width = 64 - std::countl_zero(significand);
    // The power of two of the leading bit, saturated far beyond either end of the double range.
    int64_t leading = 0;
    if (__builtin_add_overflow(exponent, width - 1, &leading)) {
        leading = exponent > 0 ? std::numeric_limits<int64_t>::max()
                               : std::numeric_limits<int64_t>::min();
    }
    if (leading > 1023) {
        return {0.0, true, true};
    }
    // The double holds at most 53 bits, and none below 2^-1074.
    const int64_t keep = std::min<int64_t>(53, leading + 1075);
    if (keep < 0) {
        return {0.0, true, false};  // below half the smallest subnormal
    }
    const int drop = width - static_cast<int>(keep);
    uint64_t kept = significand;
    bool inexact = false;
    if (drop > 0) {
        const uint64_t rest = drop == 64 ? significand : significand & ((uint64_t{1} << drop) - 1);
        const uint64_t half = uint64_t{1} << (drop - 1);
        kept = drop == 64 ? 0 : significand >> drop;
        inexact = rest != 0;
        if (rest > half || (rest == half && (kept & 1) != 0)) {
            kept++;
        }
    }
    // Exact: `kept` has at most 53 bits (or is the power of two a carry made), at a position the
    // double holds.
    const int64_t unit = exponent + std::max(drop, 0);
    const double value = std::ldexp(static_cast<double>(kept), static_cast<int>(unit));
    if (std::isinf(value)) {
        return {0.0, true, true};
    }
    return {value, inexact, false};
}

/// The powers of ten that a double holds exactly.
constexpr double kExactPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                        1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                        1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

/// The nearest double of a decimal float literal's text (digits, point, exponent; no suffix)
/// whose significant digits and power of ten both a double holds exactly, as most literals are:
/// one multiplication or division, rounded once, gives the nearest double. False for any other
/// text, which the full conversion reads.
bool ShortDecimalValue(std::string_view text, double& value) {
    constexpr int kMaxSignificantDigits = 15;  // below 2^53
    constexpr int kMaxExponentDigits = 4;
    const size_t size = text.size();
    uint64_t significand = 0;
    int significant_digits = 0;
    int64_t exponent = 0;
    size_t i = 0;
    auto take_digits = [&](bool fraction) {
        for (; i < size && IsDigit(text[i]); i++) {
            const auto digit = static_cast<uint64_t>(text[i] - '0');
            if (significand != 0 || digit != 0) {
                significant_digits++;
            }
            significand = significand * 10 + digit;
            exponent -= fraction ? 1 : 0;
        }
    };
    take_digits(false);
    if (i < size && text[i] == '.') {
        i++;
        take_digits(true);
    }
    if (significant_digits > kMaxSignificantDigits) {
        return false;
    }
    if (i < size && (text[i] == 'e' || text[i] == 'E')) {
        i++;
        const bool negative = i < size && text[i] == '-';
        if (i < size && (text[i] == '-' || text[i] == '+')) {
            i++;
        }
        const size_t digits_begin = i;
        int64_t written = 0;
        for (; i < size && IsDigit(text[i]); i++) {
            if (i - digits_begin >= kMaxExponentDigits) {
                return false;
            }
            written = written * 10 + (text[i] - '0');
        }
        exponent += negative ? -written : written;
    }
    constexpr auto kMaxExactPower = static_cast<int64_t>(std::size(kExactPowersOfTen)) - 1;
    if (i != size || exponent < -kMaxExactPower || exponent > kMaxExactPower) {
        return false;
    }
    const auto exact = static_cast<double>(significand);
    value =
        exponent >= 0 ? exact * kExactPowersOfTen[exponent] : exact / kExactPowersOfTen[-exponent];
    return true;
}

DecimalFloat DecimalFloatAt(const char* line, size_t p, size_t fraction) {
    // The digits before and after the point as one integer, as ShortDecimalValue reads them (the
    // full scan's way to the same value): exact below 2^53, then one division by an exact power
    // of ten, which rounds once.
    constexpr int kMaxSignificantDigits = 15;
    constexpr size_t kMaxFractionDigits = std::size(kExactPowersOfTen) - 1;
    uint64_t significand = 0;
    int significant_digits = 0;
    auto take = [&](char c) {
        const auto digit = static_cast<uint64_t>(c - '0');
        if (significand != 0 || digit != 0) {
            significant_digits++;
        }
        significand = significand * 10 + digit;
    };
    for (size_t i = p; i + 1 < fraction; i++) {
        take(line[i]);
    }
    size_t last = fraction;
    while (IsDigit(line[last])) {
        take(line[last]);
        last++;
    }
    const char suffix = line[last];
    const size_t fraction_digits = last - fraction;
    // With an exponent, or with more digits than a double holds exactly, the full scan reads it.
    if (suffix == 'e' || suffix == 'E' || significant_digits > kMaxSignificantDigits ||
        fraction_digits > kMaxFractionDigits) {
        return {};
    }
    const auto exact = static_cast<double>(significand);
    double number = fraction_digits == 0 ? exact * kExactPowersOfTen[0]
                                         : exact / kExactPowersOfTen[fraction_digits];
    // Without an exponent, fifteen digits stay below the largest f32.
    Token::Type kind = Token::Type::kAbstractFloatLiteral;
    if (suffix == 'f') {
        kind = Token::Type::kFloatLiteralF;
        number = static_cast<double>(static_cast<float>(number));
        last++;
    } else if (suffix == 'h') {
        if (number > kMaxF16) {
            return {};  // reported on the full scan
        }
        kind = Token::Type::kFloatLiteralH;
        number = static_cast<double>(core::f16::Quantize(static_cast<float>(number)));
        last++;
    }
    return {kind, number, last};
}

}  // namespace

std::optional<Token> Lexer::try_hex_float() {
    const size_t start = pos();
    if (at(start) != '0' || (at(start + 1) != 'x' && at(start + 1) != 'X')) {
        return std::nullopt;
    }
    const Position begin = location_;

    size_t end = start + 2;
    const size_t integer_begin = end;
    while (IsHexDigit(at(end))) {
        end++;
    }
    const size_t integer_end = end;
    const bool has_point = at(end) == '.';
    if (has_point) {
        end++;
    }
    const size_t fraction_begin = end;
    while (IsHexDigit(at(end))) {
        end++;
    }
    const size_t fraction_end = end;
    const bool has_exponent = at(end) == 'p' || at(end) == 'P';
    if ((integer_begin == integer_end && fraction_begin == fraction_end) ||
        (!has_point && !has_exponent)) {
        return std::nullopt;
    }
    if (has_exponent) {
        end++;
    }

    // The significand is the first 16 significant hex digits; the digits after them count for
    // their place only. `shift` is the power of two of the last digit kept.
    constexpr int kSignificantDigits = 16;
    uint64_t significand = 0;
    int64_t shift = 0;
    int kept_digits = 0;
    bool dropped_nonzero = false;
    for (size_t i = integer_begin; i < integer_end; i++) {
        const uint32_t digit = HexValue(at(i));
        if (kept_digits < kSignificantDigits) {
            significand = significand * 16 + digit;
            kept_digits += significand != 0 ? 1 : 0;
        } else {
            shift += 4;
            dropped_nonzero |= digit != 0;
        }
    }
    for (size_t i = fraction_begin; i < fraction_end; i++) {
        const uint32_t digit = HexValue(at(i));
        if (kept_digits < kSignificantDigits) {
            significand = significand * 16 + digit;
            kept_digits += significand != 0 ? 1 : 0;
            shift -= 4;
        } else {
            dropped_nonzero |= digit != 0;
        }
    }

    bool exponent_negative = false;
    uint64_t exponent = 0;
    char suffix = 0;
    if (has_exponent) {
        if (at(end) == '+' || at(end) == '-') {
            exponent_negative = at(end) == '-';
            end++;
        }
        const size_t digits_begin = end;
        bool exponent_overflow = false;
        for (; IsDigit(at(end)); end++) {
            const uint64_t digit = static_cast<uint64_t>(at(end) - '0');
            if (exponent > (std::numeric_limits<uint64_t>::max() - digit) / 10) {
                exponent_overflow = true;
            }
            exponent = exponent * 10 + digit;
        }
        if (end == digits_begin) {
            return error_at(begin, kMissingHexExponent);
        }
        // Zero stays zero whatever the exponent, so only a non-zero value can overflow.
        if (exponent_overflow && significand != 0) {
            return error_at(begin, kExponentTooLarge);
        }
        if (at(end) == 'f' || at(end) == 'h') {
            suffix = at(end);
            end++;
        }
    }

    advance(end - start);
    const Source source = source_from(begin);

    HexFloatValue rounded;
    if (significand != 0) {
        if (exponent > kMaxHexFloatExponent) {
            return Token(Token::Type::kError, source, kExponentTooLarge);
        }
        const int64_t signed_exponent =
            exponent_negative ? -static_cast<int64_t>(exponent) : static_cast<int64_t>(exponent);
        int64_t binary_exponent = 0;
        if (__builtin_add_overflow(signed_exponent, shift, &binary_exponent)) {
            // Far beyond either end of the double range; saturating keeps the outcome.
            binary_exponent = signed_exponent > 0 ? std::numeric_limits<int64_t>::max()
                                                  : std::numeric_limits<int64_t>::min();
        }
        rounded = NearestDouble(significand, binary_exponent);
        if (rounded.overflow) {
            switch (suffix) {
                case 'f':
                    return Token(Token::Type::kError, source, kNotF32);
                case 'h':
                    return Token(Token::Type::kError, source, kNotF16);
                default:
                    return Token(Token::Type::kError, source, kNotAbstractFloat);
            }
        }
    }
    const double value = rounded.value;
    // A suffixed literal must be exact: no digit dropped, no bit rounded away.
    const bool inexact = dropped_nonzero || rounded.inexact;
    const uint64_t bits = std::bit_cast<uint64_t>(value);
    const int64_t biased_exponent = static_cast<int64_t>(bits >> 52);
    const uint64_t fraction = bits & ((uint64_t{1} << 52) - 1);

    // The number of low fraction bits of the double that must be zero for the value to fit a
    // narrower type exactly; -1 when the value lies below the type's smallest subnormal.
    auto zero_bits_needed = [&](int fraction_bits, double min_normal, int min_subnormal_exponent,
                                double min_subnormal) {
        if (value == 0.0) {
            return 0;
        }
        if (value >= min_normal) {
            return 52 - fraction_bits;
        }
        if (value >= min_subnormal) {
            const int64_t unbiased = biased_exponent - 1023;
            return 52 - static_cast<int>(unbiased - min_subnormal_exponent);
        }
        return -1;
    };
    auto fits_exactly = [&](int low_zero_bits) {
        if (inexact || low_zero_bits < 0) {
            return false;
        }
        return (fraction & ((uint64_t{1} << low_zero_bits) - 1)) == 0;
    };

    switch (suffix) {
        case 'f':
            if (value > kMaxF32) {
                return Token(Token::Type::kError, source, kNotF32);
            }
            if (!fits_exactly(zero_bits_needed(23, 0x1p-126, -149, 0x1p-149))) {
                return Token(Token::Type::kError, source, kNotExactlyF32);
            }
            return Token(Token::Type::kFloatLiteralF, source, value);
        case 'h':
            if (value > kMaxF16) {
                return Token(Token::Type::kError, source, kNotF16);
            }
            if (!fits_exactly(zero_bits_needed(10, 0x1p-14, -24, 0x1p-24))) {
                return Token(Token::Type::kError, source, kNotExactlyF16);
            }
            return Token(Token::Type::kFloatLiteralH, source, value);
        default:
            // Without a suffix the literal is the nearest double: lost digits and bits are no
            // error.
            return Token(Token::Type::kAbstractFloatLiteral, source, value);
    }
}

std::optional<Token> Lexer::try_hex_integer() {
    const size_t start = pos();
    if (at(start) != '0' || (at(start + 1) != 'x' && at(start + 1) != 'X')) {
        return std::nullopt;
    }
    if (!IsHexDigit(at(start + 2))) {
        return error_at(location_, kHexNoDigits);
    }
    return build_integer_token(2, 16);
}

std::optional<Token> Lexer::try_float() {
    const size_t start = pos();
    const Position begin = location_;

    constexpr size_t kNone = std::string_view::npos;
    size_t first_significant = kNone;
    size_t leading_fraction_zeros = 0;

    size_t end = start;
    for (; IsDigit(at(end)); end++) {
        if (first_significant == kNone && at(end) != '0') {
            first_significant = end;
        }
    }
    const bool integer_empty = end == start;
    const size_t point = end;
    const bool has_point = at(end) == '.';
    if (has_point) {
        end++;
    }
    const size_t fraction_begin = end;
    for (; IsDigit(at(end)); end++) {
        if (first_significant == kNone) {
            if (at(end) != '0') {
                first_significant = end;
            } else {
                leading_fraction_zeros++;
            }
        }
    }
    if (integer_empty && end == fraction_begin) {
        return std::nullopt;
    }

    bool has_exponent = false;
    bool exponent_negative = false;
    size_t exponent_begin = 0;
    if (at(end) == 'e' || at(end) == 'E') {
        has_exponent = true;
        end++;
        if (at(end) == '+' || at(end) == '-') {
            exponent_negative = at(end) == '-';
            end++;
        }
        if (!IsDigit(at(end))) {
            return Token::IncompleteExponent(empty_source(begin), line_.substr(start, end - start));
        }
        exponent_begin = end;
        while (IsDigit(at(end))) {
            end++;
        }
    }

    const char suffix = (at(end) == 'f' || at(end) == 'h') ? at(end) : 0;
    if (!has_point && !has_exponent && suffix == 0) {
        return std::nullopt;
    }

    double value = 0.0;
    bool overflow = false;
    const std::string_view digits = line_.substr(start, end - start);
    if (ShortDecimalValue(digits, value)) {
        // Exact inputs, one rounding.
    } else if (auto parsed = strconv::ParseNumber<double>(digits); parsed == Success) {
        value = parsed.Get();
    } else if (parsed.Failure() == strconv::NumberParseError::kOutOfRange) {
        // The parse does not say which end of the range was missed; the digits do.
        if (exponent_negative) {
            overflow = false;
        } else if (!has_point || first_significant == kNone || first_significant < point) {
            overflow = true;
        } else if (!has_exponent) {
            overflow = leading_fraction_zeros == 0;
        } else {
            uint64_t exponent = 0;
            bool fits = true;
            for (size_t i = exponent_begin; i < end; i++) {
                const uint64_t digit = static_cast<uint64_t>(at(i) - '0');
                if (exponent > (std::numeric_limits<uint64_t>::max() - digit) / 10) {
                    fits = false;
                    break;
                }
                exponent = exponent * 10 + digit;
            }
            overflow = !fits || exponent >= leading_fraction_zeros;
        }
    }

    advance(end - start);

    switch (suffix) {
        case 'f': {
            if (value > kMaxF32 || overflow) {
                return error_at(begin, kNotF32);
            }
            advance(1);
            const float narrowed = static_cast<float>(value);
            return Token(Token::Type::kFloatLiteralF, source_from(begin),
                         static_cast<double>(narrowed));
        }
        case 'h': {
            if (value > kMaxF16 || overflow) {
                return error_at(begin, kNotF16);
            }
            const float quantized = core::f16::Quantize(static_cast<float>(value));
            advance(1);
            return Token(Token::Type::kFloatLiteralH, source_from(begin),
                         static_cast<double>(quantized));
        }
        default: {
            const Source source = source_from(begin);
            if (overflow || std::isinf(value)) {
                return Token(Token::Type::kError, source, kNotAbstractFloat);
            }
            return Token(Token::Type::kAbstractFloatLiteral, source, value);
        }
    }
}

std::optional<Token> Lexer::try_integer() {
    const size_t start = pos();
    if (!IsDigit(at(start))) {
        return std::nullopt;
    }
    if (at(start) == '0' && IsDigit(at(start + 1))) {
        return error_at(location_, kLeadingZeros);
    }
    return build_integer_token(0, 10);
}

Token Lexer::build_integer_token(size_t prefix_length, uint32_t base) {
    const size_t start = pos();
    const Position begin = location_;

    constexpr uint64_t kMaxAbstractInt = std::numeric_limits<int64_t>::max();
    uint64_t value = 0;
    bool fits = true;
    size_t end = start + prefix_length;
    for (;; end++) {
        const char c = at(end);
        if (base == 16 ? !IsHexDigit(c) : !IsDigit(c)) {
            break;
        }
        const uint64_t digit = HexValue(c);
        if (fits) {
            if (value > (kMaxAbstractInt - digit) / base) {
                fits = false;  // the rest of the digits still belong to the literal
            } else {
                value = value * base + digit;
            }
        }
    }
    advance(end - start);

    switch (at(end)) {
        case 'u':
            if (!fits || value > std::numeric_limits<uint32_t>::max()) {
                return error_at(begin, kNotU32);
            }
            advance(1);
            return Token(Token::Type::kIntegerLiteralU, source_from(begin),
                         static_cast<int64_t>(value));
        case 'i':
            if (!fits || value > static_cast<uint64_t>(std::numeric_limits<int32_t>::max())) {
                return error_at(begin, kNotI32);
            }
            advance(1);
            return Token(Token::Type::kIntegerLiteralI, source_from(begin),
                         static_cast<int64_t>(value));
        default:
            if (!fits) {
                return error_at(begin, kNotAbstractInt);
            }
            return Token(Token::Type::kIntegerLiteral, source_from(begin),
                         static_cast<int64_t>(value));
    }
}

bool Lexer::try_ident(Token& out) {
    const size_t start = pos();
    const Position begin = location_;

    size_t end = start;
    const char first = at(end);
    if (IsASCII(first)) {
        if (!IsASCIIIdentStart(first)) {
            return false;
        }
        end++;
    } else {
        auto [code_point, length] = utf8::Decode(line_.substr(end));
        if (length == 0) {
            out = error_at(begin, kInvalidUTF8);
            return true;
        }
        if (!code_point.IsXIDStart()) {
            return false;
        }
        end += length;
    }
    // Words beginning with two underscores are kept from identifiers.
    if (first == '_' && at(end) == '_') {
        return false;
    }

    const char* const line = line_.data();
    const size_t size = line_.size();
    while (end < size) {
        const char c = line[end];
        if (IsASCII(c)) {
            if (!IsASCIIIdentContinue(c)) {
                break;
            }
            end++;
        } else {
            auto [code_point, length] = utf8::Decode(line_.substr(end));
            if (length == 0) {
                out = error_at(begin, kInvalidUTF8);
                return true;
            }
            if (!code_point.IsXIDContinue()) {
                break;
            }
            end += length;
        }
    }

    advance(end - start);
    const std::string_view text = line_.substr(start, end - start);
    out.Set(check_keyword(text), source_from(begin), text);
    return true;
}

Token::Type Lexer::check_keyword(std::string_view text) {
    // Most identifiers are no keyword: the slot of their first and last bytes and their length
    // holds another word, or a word of another length, or none.
    const size_t size = text.size();
    if (size < 2 || size > kLongestKeyword) {
        return size == 1 && text[0] == '_' ? Token::Type::kUnderscore : Token::Type::kIdentifier;
    }
    const KeywordSlot& slot = kKeywordSlots.slots[KeywordSlotOf(text.front(), text.back(), size)];
    if (slot.length == size && SameBytes(slot.text, text.data(), size)) {
        return static_cast<Token::Type>(slot.type);
    }
    return Token::Type::kIdentifier;
}

bool Lexer::try_punctuation(Token& out) {
    const Position begin = location_;
    const size_t start = pos();
    const char first = at(start);
    Token::Type type = kSingleByteTokens[static_cast<unsigned char>(first)];
    size_t length = 1;
    if (first == '.') {
        type = Token::Type::kPeriod;
    } else if (first == '_') {
        type = Token::Type::kUnderscore;
    } else if (type == Token::Type::kUninitialized) {
        const Operator op = OperatorAt(first, at(start + 1), at(start + 2));
        if (op.type == Token::Type::kUninitialized) {
            return false;
        }
        type = op.type;
        length = op.length;
    }
    advance(length);
    out.Set(type, source_from(begin));
    return true;
}

}  // namespace kest::wgsl::reader
