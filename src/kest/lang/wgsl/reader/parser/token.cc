// Token: the names of token types, construction and the text form of each token.

#include "kest/lang/wgsl/reader/parser/token.h"

namespace kest::wgsl::reader {

// The name depends on the type alone, so a token retyped by `SetType` changes its name with it: a
// ">>" split in place then reads as ">". The views point at string literals and stay valid for the
// whole run. The switch has no default, which lets a compiler that checks enum switches warn about
// a new kind without a case.
std::string_view Token::TypeToName(Type type) {
    switch (type) {
        case Type::kError:
            return "error";
        case Type::kUninitialized:
            return "uninitialized";
        case Type::kPlaceholder:
            return "placeholder";
        case Type::kEndOfFile:
            return "end of file";
        case Type::kIdentifier:
            return "identifier";

        // Literals vary in spelling, so they are named by a description that quotes the suffix,
        // unlike the punctuation and keywords below, which are named by their exact text.
        case Type::kAbstractFloatLiteral:
            return "abstract float literal";
        case Type::kFloatLiteralF:
            return "'f'-suffixed float literal";
        case Type::kFloatLiteralH:
            return "'h'-suffixed float literal";
        case Type::kIntegerLiteral:
            return "abstract integer literal";
        case Type::kIntegerLiteralI:
            return "'i'-suffixed integer literal";
        case Type::kIntegerLiteralU:
            return "'u'-suffixed integer literal";

        case Type::kAmpersand:
            return "&";
        case Type::kAmpersandAmpersand:
            return "&&";
        case Type::kArrow:
            return "->";
        case Type::kAt:
            return "@";
        case Type::kSlash:
            return "/";
        case Type::kExclamation:
            return "!";
        case Type::kBracketLeft:
            return "[";
        case Type::kBracketRight:
            return "]";
        case Type::kBraceLeft:
            return "{";
        case Type::kBraceRight:
            return "}";
        case Type::kColon:
            return ":";
        case Type::kComma:
            return ",";
        case Type::kEqual:
            return "=";
        case Type::kEqualEqual:
            return "==";
        // The closer of a template list and the plain greater-than share one name, so a message
        // shows what the source shows. Code that must tell them apart has to compare types.
        case Type::kTemplateArgsEnd:
        case Type::kGreaterThan:
            return ">";
        case Type::kGreaterThanEqual:
            return ">=";
        case Type::kShiftRight:
            return ">>";
        // Shared in the same way by the opener of a template list and the plain less-than.
        case Type::kTemplateArgsStart:
        case Type::kLessThan:
            return "<";
        case Type::kLessThanEqual:
            return "<=";
        case Type::kShiftLeft:
            return "<<";
        case Type::kPercent:
            return "%";
        case Type::kMinus:
            return "-";
        case Type::kMinusMinus:
            return "--";
        case Type::kNotEqual:
            return "!=";
        case Type::kPeriod:
            return ".";
        case Type::kPlus:
            return "+";
        case Type::kPlusPlus:
            return "++";
        case Type::kPipe:
            return "|";
        case Type::kPipePipe:
            return "||";
        case Type::kParenLeft:
            return "(";
        case Type::kParenRight:
            return ")";
        case Type::kSemicolon:
            return ";";
        case Type::kStar:
            return "*";
        case Type::kTilde:
            return "~";
        case Type::kUnderscore:
            return "_";
        case Type::kCaret:
            return "^";
        case Type::kPlusEqual:
            return "+=";
        case Type::kMinusEqual:
            return "-=";
        case Type::kStarEqual:
            return "*=";
        case Type::kSlashEqual:
            return "/=";
        case Type::kPercentEqual:
            return "%=";
        case Type::kAmpersandEqual:
            return "&=";
        case Type::kPipeEqual:
            return "|=";
        case Type::kCaretEqual:
            return "^=";
        case Type::kShiftRightEqual:
            return ">>=";
        case Type::kShiftLeftEqual:
            return "<<=";

        // From here on the names are the keywords as written in WGSL text.
        case Type::kAlias:
            return "alias";
        case Type::kBitcast:
            return "bitcast";
        case Type::kBreak:
            return "break";
        case Type::kCase:
            return "case";
        case Type::kConst:
            return "const";
        case Type::kConstAssert:
            return "const_assert";
        case Type::kContinue:
            return "continue";
        case Type::kContinuing:
            return "continuing";
        case Type::kDefault:
            return "default";
        case Type::kDiagnostic:
            return "diagnostic";
        case Type::kDiscard:
            return "discard";
        case Type::kElse:
            return "else";
        case Type::kEnable:
            return "enable";
        case Type::kFallthrough:
            return "fallthrough";
        case Type::kFalse:
            return "false";
        case Type::kFn:
            return "fn";
        case Type::kFor:
            return "for";
        case Type::kIf:
            return "if";
        case Type::kLet:
            return "let";
        case Type::kLoop:
            return "loop";
        case Type::kOverride:
            return "override";
        case Type::kRequires:
            return "requires";
        case Type::kReturn:
            return "return";
        case Type::kStruct:
            return "struct";
        case Type::kSwitch:
            return "switch";
        case Type::kTrue:
            return "true";
        case Type::kVar:
            return "var";
        case Type::kWhile:
            return "while";
    }
    // Reached only by a value that is no enumerator, such as -1, which lies in the gap between
    // `kError` (-2) and `kUninitialized` (0).
    return "<unknown>";
}

// Only the literal is viewed here. The full message is put together in `to_str()`, so the token
// still owns no memory, and the literal's text must outlive it.
Token Token::IncompleteExponent(const Source& source, std::string_view literal) {
    Token token(Type::kError, source, literal);
    // The constructor has already stored the text and marked it as a plain view. Changing just the
    // mark is enough, because `text()` accepts both kinds and `to_str()` adds the prefix for this
    // one.
    token.value_kind_ = ValueKind::kIncompleteExponent;
    return token;
}

// The result is a string of its own, so it may outlive the file that the token views.
std::string Token::to_str() const {
    switch (type()) {
        case Type::kIdentifier:
            return std::string(text());
        case Type::kError:
            // For a literal read as "1e+" this gives "incomplete exponent for floating point
            // literal: 1e+". Other error tokens carry their whole message as text, returned below
            // unchanged.
            if (value_kind_ == ValueKind::kIncompleteExponent) {
                return "incomplete exponent for floating point literal: " + std::string(text());
            }
            return std::string(text());
        // The text is made from the value, not from the source spelling: 1.5 gives "1.500000", and
        // with six decimals a value as small as 1e-7 gives "0.000000". The suffixed forms below
        // only append their letter.
        case Type::kAbstractFloatLiteral:
            return std::to_string(to_f64());
        case Type::kFloatLiteralF:
            return std::to_string(to_f64()) + "f";
        case Type::kFloatLiteralH:
            return std::to_string(to_f64()) + "h";
        case Type::kIntegerLiteral:
            return std::to_string(to_i64());
        case Type::kIntegerLiteralI:
            return std::to_string(to_i64()) + "i";
        // The value is held in 64 signed bits, so even the largest 32-bit unsigned number,
        // 4294967295, prints as a positive "4294967295u".
        case Type::kIntegerLiteralU:
            return std::to_string(to_i64()) + "u";
        // Punctuation, keywords, placeholders and the end of file end here and give an empty
        // string, even a keyword token that views its text. `TypeToName` is the way to print
        // those.
        default:
            return {};
    }
}

}  // namespace kest::wgsl::reader
