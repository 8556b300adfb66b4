// The rules that read expressions. Each precedence level reads one unary expression and hands
// it to the tail of the level below, so that operator chains are loops and only nesting
// (prefix operators, brackets, parentheses and template lists) recurses.

#include <string>

#include "kest/lang/wgsl/ast/binary_expression.h"
#include "kest/lang/wgsl/ast/bitcast_expression.h"
#include "kest/lang/wgsl/ast/bool_literal_expression.h"
#include "kest/lang/wgsl/ast/call_expression.h"
#include "kest/lang/wgsl/ast/float_literal_expression.h"
#include "kest/lang/wgsl/ast/identifier.h"
#include "kest/lang/wgsl/ast/identifier_expression.h"
#include "kest/lang/wgsl/ast/index_accessor_expression.h"
#include "kest/lang/wgsl/ast/int_literal_expression.h"
#include "kest/lang/wgsl/ast/member_accessor_expression.h"
#include "kest/lang/wgsl/ast/templated_identifier.h"
#include "kest/lang/wgsl/ast/unary_op_expression.h"
#include "kest/lang/wgsl/reader/parser/parser.h"

namespace kest::wgsl::reader {
namespace {

/// From the beginning of `from` to the end of `to`, in `from`'s file.
Source Combine(const Source& from, const Source& to) {
    // Starting from a copy keeps the file of `from`; only the end moves. Both sources must lie in
    // the same file, with `to` ending no earlier than `from` begins.
    Source source = from;
    source.range.end = to.range.end;
    return source;
}

/// The token kinds of the binary operators, which may not follow a binary expression unless
/// parentheses make the grouping plain.
[[gnu::always_inline]] inline bool IsMixingOperator(Token::Type type) {
    // "--" is left out because it is not itself a binary operator here: additive_operator() has to
    // split it first. A new binary operator token has to be added to this list, or expression()
    // returns early on it and never reads the right side.
    switch (type) {
        case Token::Type::kAmpersand:
        case Token::Type::kAmpersandAmpersand:
        case Token::Type::kSlash:
        case Token::Type::kEqualEqual:
        case Token::Type::kGreaterThan:
        case Token::Type::kGreaterThanEqual:
        case Token::Type::kShiftRight:
        case Token::Type::kLessThan:
        case Token::Type::kLessThanEqual:
        case Token::Type::kShiftLeft:
        case Token::Type::kPercent:
        case Token::Type::kMinus:
        case Token::Type::kNotEqual:
        case Token::Type::kPlus:
        case Token::Type::kPipe:
        case Token::Type::kPipePipe:
        case Token::Type::kStar:
        case Token::Type::kCaret:
            return true;
        default:
            return false;
    }
}

/// Whether a token of `type` after a unary expression continues it as a binary expression, at
/// any precedence level ("--" as a "-" followed by a negation).
bool ContinuesBinaryExpression(Token::Type type) {
    // "--" has to count here. Without it expression() would take `a` in `a--b` for a complete
    // operand and return before additive_operator() could split the token.
    return IsMixingOperator(type) || type == Token::Type::kMinusMinus;
}

}  // namespace

// Reads the first operand once, then offers it to the bitwise tail and, if that declines, to the
// relational tail followed by a run of "&&" or "||". No match means that no operand starts here;
// once an operator has been consumed, a missing operand is an error instead.
Attempt<const ast::Expression*> Parser::expression() {
    auto lhs = unary_expression();
    if (lhs.errored) {
        return ParseFailure::kErrored;
    }
    if (!lhs.matched) {
        return ParseFailure::kNoMatch;
    }
    // Most expressions are a single operand, such as an argument or an index: each level below
    // would find no operator of its own and hand the operand back unchanged.
    if (keep_parsing() && !ContinuesBinaryExpression(peek().type())) [[likely]] {
        // When keep_parsing() is false this shortcut is skipped on purpose: the loops of the rules
        // below then give kErrored, so that a stopped parse is not taken for a finished operand.
        return lhs;
    }

    const ast::Expression* result = nullptr;
    // The bitwise tail consumes nothing when it does not match, so the same operand can be handed
    // to the relational tail afterwards.
    auto bitwise = bitwise_expression_post_unary(lhs.value);
    if (bitwise.errored) {
        return ParseFailure::kErrored;
    }
    if (bitwise.matched) {
        result = bitwise.value;
    } else {
        auto relational = relational_expression_post_unary(lhs.value);
        if (relational.errored) {
            return ParseFailure::kErrored;
        }
        // For `a + b == c && d` this is already the whole `a + b == c`, since the relational tail
        // also takes in the shift and arithmetic levels.
        result = relational.value;

        // The reference is used again after next() and after whole operands have been read, so a
        // token has to stay in place once peeked. The other operator rules rely on this too.
        const Token& t = peek();
        if (t.type() == Token::Type::kAmpersandAmpersand || t.type() == Token::Type::kPipePipe) {
            // The kind is fixed by the first operator, so a run holds only "&&" or only "||". `a
            // && b && c` becomes `(a && b) && c`, while `a && b || c` leaves the loop at "||" and
            // is reported below as mixed.
            const Token::Type kind = t.type();
            const core::BinaryOp op = kind == Token::Type::kAmpersandAmpersand
                                          ? core::BinaryOp::kLogicalAnd
                                          : core::BinaryOp::kLogicalOr;
            while (keep_parsing() && peek_is(kind)) {
                next();
                auto rhs = unary_expression();
                if (rhs.errored) {
                    return ParseFailure::kErrored;
                }
                if (!rhs.matched) {
                    return report_missing_right_side(kind);
                }
                // Completes the right operand up to the relational level, so that `a && b == c`
                // becomes `a && (b == c)`.
                auto operand = relational_expression_post_unary(rhs.value);
                if (operand.errored) {
                    return ParseFailure::kErrored;
                }
                // The result so far becomes the left operand, which makes the run
                // left-associative. Each node of the run is given the first operator's token,
                // since `t` is taken before the loop.
                result = create_at<ast::BinaryExpression>(t, op, result, operand.value);
            }
        }
    }

    // An operator still waiting here is one that the chosen rule could not take. In `a & b + c`
    // the bitwise chain ends after `b` and leaves "+"; in `a < b < c` the relational rule takes
    // one comparison and leaves the second "<". Parenthesised operands do not trip this, because
    // their inner expression() call sees the ")" next.
    if (auto* binary = result->As<ast::BinaryExpression>()) {
        const Token& t = peek();
        if (IsMixingOperator(t.type())) {
            return report_mixed_operators(binary, t);
        }
    }
    return result;
}

// `op` is the operator already consumed, while the error is placed at the current token, where the
// operand should have begun.
ParseFailure Parser::report_missing_right_side(Token::Type op) {
    std::string message = "unable to parse right side of ";
    message += Token::TypeToName(op);
    message += " expression";
    return report_error(peek(), message);
}

// A binary node has the source of an operator, not of its operands, so for `a & b + c` the
// reported range runs from "&" to "+" and leaves out `a`.
ParseFailure Parser::report_mixed_operators(const ast::BinaryExpression* lhs, const Token& next) {
    std::string message = "mixing '";
    message += core::ToString(lhs->op);
    message += "' and '";
    message += Token::TypeToName(next.type());
    message += "' requires parenthesis";
    return report_error(Combine(lhs->source, next.source()), message);
}

// Reads a chain of one bitwise operator whose operands are plain unary expressions. Arithmetic
// inside an operand therefore needs parentheses: `a | b * c` stops after `b`, and expression()
// reports the "*".
Attempt<const ast::Expression*> Parser::bitwise_expression_post_unary(const ast::Expression* lhs) {
    const Token& t = peek();
    core::BinaryOp op;
    switch (t.type()) {
        case Token::Type::kAmpersand:
            op = core::BinaryOp::kAnd;
            break;
        case Token::Type::kPipe:
            op = core::BinaryOp::kOr;
            break;
        case Token::Type::kCaret:
            op = core::BinaryOp::kXor;
            break;
        default:
            // Nothing has been consumed yet, which is what lets expression() try another rule with
            // the same operand.
            return ParseFailure::kNoMatch;
    }
    // Only this same operator continues the chain: `a | b | c` becomes `(a | b) | c`, but `a | b ^
    // c` ends at "^".
    const Token::Type kind = t.type();
    next();

    while (keep_parsing()) {
        auto rhs = unary_expression();
        if (rhs.errored) {
            return ParseFailure::kErrored;
        }
        if (!rhs.matched) {
            return report_missing_right_side(kind);
        }
        // Every node of the chain has the source of its first operator.
        lhs = create_at<ast::BinaryExpression>(t, op, lhs, rhs.value);
        if (!match(kind)) {
            return lhs;
        }
    }
    // Reached only when keep_parsing() turns false. The chain may then lack an operand after a
    // consumed operator, so it is given up instead of returned.
    return ParseFailure::kErrored;
}

// Takes at most one comparison, with no loop, and returns the operand from the shift level when no
// comparison follows. A second comparison is left in the stream for expression() to report.
Required<const ast::Expression*> Parser::relational_expression_post_unary(
    const ast::Expression* lhs) {
    // The left side is finished first, so that tighter operators are inside it: in `a + b < c` the
    // "<" is seen only after `a + b` has been built.
    auto shift = shift_expression_post_unary(lhs);
    if (shift.errored) {
        return ParseFailure::kErrored;
    }
    lhs = shift.value;

    const Token& t = peek();
    core::BinaryOp op;
    switch (t.type()) {
        case Token::Type::kEqualEqual:
            op = core::BinaryOp::kEqual;
            break;
        case Token::Type::kNotEqual:
            op = core::BinaryOp::kNotEqual;
            break;
        case Token::Type::kLessThan:
            op = core::BinaryOp::kLessThan;
            break;
        case Token::Type::kGreaterThan:
            op = core::BinaryOp::kGreaterThan;
            break;
        case Token::Type::kLessThanEqual:
            op = core::BinaryOp::kLessThanEqual;
            break;
        case Token::Type::kGreaterThanEqual:
            op = core::BinaryOp::kGreaterThanEqual;
            break;
        default:
            return lhs;
    }
    const Token::Type kind = t.type();
    next();

    // The right side starts from a fresh unary expression and goes through the same levels as the
    // left, so `a < b + 1` becomes `a < (b + 1)`.
    auto rhs = shift_expression();
    if (rhs.errored) {
        return ParseFailure::kErrored;
    }
    if (!rhs.matched) {
        return report_missing_right_side(kind);
    }
    return create_at<ast::BinaryExpression>(t, op, lhs, rhs.value);
}

// For callers that hold no operand yet. expression() has already read one, so it enters at
// relational_expression_post_unary() instead.
Attempt<const ast::Expression*> Parser::relational_expression() {
    auto lhs = unary_expression();
    if (lhs.errored) {
        return ParseFailure::kErrored;
    }
    if (!lhs.matched) {
        return ParseFailure::kNoMatch;
    }
    return relational_expression_post_unary(lhs.value);
}

// The token after the operand selects either one shift or arithmetic, never both. Shift operands
// are unary, so `a << b + c` leaves "+" and `a + b << c` leaves "<<"; when this is reached from
// expression(), both end in its report of mixed operators.
Required<const ast::Expression*> Parser::shift_expression_post_unary(const ast::Expression* lhs) {
    const Token& t = peek();
    if (t.type() != Token::Type::kShiftLeft && t.type() != Token::Type::kShiftRight) {
        return math_expression_post_unary(lhs);
    }
    const Token::Type kind = t.type();
    const core::BinaryOp op =
        kind == Token::Type::kShiftLeft ? core::BinaryOp::kShiftLeft : core::BinaryOp::kShiftRight;
    next();

    auto rhs = unary_expression();
    if (rhs.errored) {
        return ParseFailure::kErrored;
    }
    if (!rhs.matched) {
        return report_missing_right_side(kind);
    }
    return create_at<ast::BinaryExpression>(t, op, lhs, rhs.value);
}

Attempt<const ast::Expression*> Parser::shift_expression() {
    auto lhs = unary_expression();
    if (lhs.errored) {
        return ParseFailure::kErrored;
    }
    if (!lhs.matched) {
        return ParseFailure::kNoMatch;
    }
    return shift_expression_post_unary(lhs.value);
}

// The product has to come first: in `a * b + c` the additive tail needs `a * b` as its left
// operand. With no operator of either kind the operand comes back unchanged.
Required<const ast::Expression*> Parser::math_expression_post_unary(const ast::Expression* lhs) {
    auto product = multiplicative_expression_post_unary(lhs);
    if (product.errored) {
        return ParseFailure::kErrored;
    }
    return additive_expression_post_unary(product.value);
}

// Folds to the left, so `a / b * c` becomes `(a / b) * c`. The additive tail also calls this for
// each of its right operands.
Required<const ast::Expression*> Parser::multiplicative_expression_post_unary(
    const ast::Expression* lhs) {
    while (keep_parsing()) {
        // Taken before multiplicative_operator() consumes the operator, because the node and the
        // error message below both need that token.
        const Token& t = peek();
        auto op = multiplicative_operator();
        if (!op.matched) {
            // The normal way out: the token that is not "*", "/" or "%" stays unread for the
            // caller. Leaving through the loop condition instead means that parsing has stopped,
            // and gives an error.
            return lhs;
        }
        auto rhs = unary_expression();
        if (rhs.errored) {
            return ParseFailure::kErrored;
        }
        if (!rhs.matched) {
            return report_missing_right_side(t.type());
        }
        lhs = create_at<ast::BinaryExpression>(t, op.value, lhs, rhs.value);
    }
    return ParseFailure::kErrored;
}

// Folds to the left, with each right operand first extended by its own products: `a - b * c + d`
// becomes `(a - (b * c)) + d`.
Required<const ast::Expression*> Parser::additive_expression_post_unary(
    const ast::Expression* lhs) {
    while (keep_parsing()) {
        // A reference, so that after a split "--" the name is that of its first "-".
        const Token& t = peek();
        auto op = additive_operator();
        if (!op.matched) {
            return lhs;
        }
        // After a split "--" this reads the second "-" as a negation, so `a--b` is built as a
        // subtraction whose right operand is a unary node.
        auto unary = unary_expression();
        if (unary.errored) {
            return ParseFailure::kErrored;
        }
        if (!unary.matched) {
            return report_missing_right_side(t.type());
        }
        // So that "*", "/" and "%" bind tighter.
        auto rhs = multiplicative_expression_post_unary(unary.value);
        if (rhs.errored) {
            return ParseFailure::kErrored;
        }
        lhs = create_at<ast::BinaryExpression>(t, op.value, lhs, rhs.value);
    }
    return ParseFailure::kErrored;
}

// Consumes the operator only when it matches. A caller that wants its source must peek at the
// token beforehand.
Attempt<core::BinaryOp> Parser::multiplicative_operator() {
    if (match(Token::Type::kStar)) {
        return core::BinaryOp::kMultiply;
    }
    if (match(Token::Type::kSlash)) {
        return core::BinaryOp::kDivide;
    }
    if (match(Token::Type::kPercent)) {
        return core::BinaryOp::kModulo;
    }
    return ParseFailure::kNoMatch;
}

Attempt<core::BinaryOp> Parser::additive_operator() {
    if (match(Token::Type::kPlus)) {
        return core::BinaryOp::kAdd;
    }
    if (match(Token::Type::kMinus)) {
        return core::BinaryOp::kSubtract;
    }
    // The split has to happen before the operand is read: unary_expression() rejects a whole "--"
    // as a reserved prefix decrement but accepts a single "-".
    if (match(Token::Type::kMinusMinus)) {
        // a--b is a - (-b): the second "-" is the operand's negation.
        split_placeholder(Token::Type::kMinus, Token::Type::kMinus);
        return core::BinaryOp::kSubtract;
    }
    return ParseFailure::kNoMatch;
}

// Gives the operator inside the assignment, such as kShiftLeft for "<<=", and leaves the token
// unread when there is no match. The result does not tell the caller which token it came from.
Attempt<core::BinaryOp> Parser::compound_assignment_operator() {
    core::BinaryOp op;
    switch (peek().type()) {
        case Token::Type::kPlusEqual:
            op = core::BinaryOp::kAdd;
            break;
        case Token::Type::kMinusEqual:
            op = core::BinaryOp::kSubtract;
            break;
        case Token::Type::kStarEqual:
            op = core::BinaryOp::kMultiply;
            break;
        case Token::Type::kSlashEqual:
            op = core::BinaryOp::kDivide;
            break;
        case Token::Type::kPercentEqual:
            op = core::BinaryOp::kModulo;
            break;
        case Token::Type::kAmpersandEqual:
            op = core::BinaryOp::kAnd;
            break;
        case Token::Type::kPipeEqual:
            op = core::BinaryOp::kOr;
            break;
        case Token::Type::kCaretEqual:
            op = core::BinaryOp::kXor;
            break;
        case Token::Type::kShiftLeftEqual:
            op = core::BinaryOp::kShiftLeft;
            break;
        case Token::Type::kShiftRightEqual:
            op = core::BinaryOp::kShiftRight;
            break;
        default:
            return ParseFailure::kNoMatch;
    }
    next();
    return op;
}

// Consumes one prefix operator and recurses for its operand, so `!-a` becomes `!(-a)`. Without a
// prefix it goes on to singular_expression(), which takes in the accessors, so `-a.b` negates
// `a.b` and `&a[i]` is the address of the element.
Attempt<const ast::Expression*> Parser::unary_expression() {
    const Token& t = peek();
    // Tested before the single operators so that `--a` is an error, while `- -a`, made of two
    // separate tokens, is read as a double negation.
    if (t.type() == Token::Type::kPlusPlus || t.type() == Token::Type::kMinusMinus) {
        next();
        return report_error(
            t, "prefix increment and decrement operators are reserved for a future WGSL version");
    }

    core::UnaryOp op;
    switch (t.type()) {
        case Token::Type::kMinus:
            op = core::UnaryOp::kNegation;
            break;
        case Token::Type::kExclamation:
            op = core::UnaryOp::kNot;
            break;
        case Token::Type::kTilde:
            op = core::UnaryOp::kComplement;
            break;
        case Token::Type::kStar:
            op = core::UnaryOp::kIndirection;
            break;
        case Token::Type::kAmpersand:
            op = core::UnaryOp::kAddressOf;
            break;
        default:
            return singular_expression();
    }
    next();

    // Guards the recursion below: with parse_depth_ at kMaxParseDepth a further prefix operator is
    // reported instead of entered. A long run of "-" thus ends in an error and not in an exhausted
    // stack.
    if (parse_depth_ >= kMaxParseDepth) {
        return report_error(peek(), "maximum parser recursive depth reached");
    }
    parse_depth_++;
    auto operand = unary_expression();
    // Restored before the result is examined, so that the error returns below cannot leave the
    // count raised. Do not add a return between the two changes.
    parse_depth_--;
    if (operand.errored) {
        return ParseFailure::kErrored;
    }
    if (!operand.matched) {
        return report_missing_right_side(t.type());
    }
    return create_at<ast::UnaryOpExpression>(t, op, operand.value);
}

Attempt<const ast::Expression*> Parser::singular_expression() {
    auto primary = primary_expression();
    if (primary.errored) {
        return ParseFailure::kErrored;
    }
    if (!primary.matched) {
        return ParseFailure::kNoMatch;
    }
    // Accessors are attached here, below the prefix operators, which is why they bind tighter than
    // "-", "!" or "*".
    return component_or_swizzle_specifier(primary.value);
}

Attempt<const ast::Expression*> Parser::primary_expression() {
    // Each kind has its own rule, so that the frame that nested parentheses recurse through
    // stays small.
    switch (peek().type()) {
        case Token::Type::kBitcast:
            return bitcast_expression();
        case Token::Type::kParenLeft:
            return paren_expression();
        case Token::Type::kIdentifier:
            return identifier_expression();
        default:
            // Also the path for tokens that start no expression: literal() leaves those unread and
            // gives no match, which callers use to tell "nothing here" from an error.
            return literal();
    }
}

// The caller has already seen the bitcast token, so it is consumed unchecked. From here on a
// failure is an error and never a plain no match.
Attempt<const ast::Expression*> Parser::bitcast_expression() {
    const Token& t = next();
    constexpr std::string_view kUse = "bitcast expression";
    if (!expect(kUse, Token::Type::kTemplateArgsStart)) {
        return ParseFailure::kErrored;
    }
    auto type = run_synced(Token::Type::kTemplateArgsEnd, [&]() -> Required<ast::Type> {
        auto specifier = type_specifier();
        if (specifier.errored) {
            return ParseFailure::kErrored;
        }
        if (!specifier.matched) {
            return report_error(peek(), "invalid type", kUse);
        }
        if (!expect(kUse, Token::Type::kTemplateArgsEnd)) {
            return ParseFailure::kErrored;
        }
        return specifier.value;
    });
    if (type.errored) {
        return ParseFailure::kErrored;
    }
    // The operand has to be parenthesised, and paren_expression() reports a missing "(" itself.
    // The parentheses add no node, so the bitcast holds the inner expression directly.
    auto operand = paren_expression();
    if (operand.errored) {
        return ParseFailure::kErrored;
    }
    return create_at<ast::BitcastExpression>(t, type.value, operand.value);
}

// Reads a name, then an optional template list, then an optional argument list, in that order, so
// `a<b>(c)` is a call whose target is the templated name.
Attempt<const ast::Expression*> Parser::identifier_expression() {
    // Opened before next() so that it begins at the name; a call uses the same span after its
    // arguments have been read.
    TokenSpan span(*this);
    const Token& t = next();

    // Without a template list, the span of the name's own token.
    const bool templated = peek_is(Token::Type::kTemplateArgsStart);
    // A plain name is held in the expression, with no identifier node of its own.
    const ast::Identifier* identifier = templated ? templated_name(span, t) : nullptr;
    // The symbol stays empty for a templated name, which is carried by the identifier node
    // instead.
    const Symbol symbol = templated ? Symbol{} : builder_.Symbols().Register(t.to_str_view());

    // A call's target is made after its arguments, whose nodes come first.
    ExpressionList arguments;
    // Kept as a flag because an empty argument list cannot tell `f()` from `f`: both leave
    // `arguments` empty, but only the first is a call.
    const bool call = peek_is(Token::Type::kParenLeft);
    if (call && !argument_expression_list("function call", arguments)) {
        return ParseFailure::kErrored;
    }
    // The expression has the source of its name. A plain name whose token packs its range has
    // that range, so the expression is made from the token's, without reading the name back.
    const ast::IdentifierExpression* expr =
        templated ? builder_.Expr(identifier)
        : t.has_packed_source()
            ? builder_.create<ast::IdentifierExpression>(t.packed_source(), symbol)
            : create_at<ast::IdentifierExpression>(t, symbol);
    if (call) {
        return create_at<ast::CallExpression>(
            span, expr, VectorRef<const ast::Expression*>(std::move(arguments)));
    }
    return expr;
}

// To be called with the name `t` already consumed and the start of its template list as the next
// token.
const ast::Identifier* Parser::templated_name(const TokenSpan& span, const Token& t) {
    // An error in the list is reported, but the name is still made, without arguments, and
    // parsing goes on.
    ExpressionList arguments;
    auto list = expect_in_template_list("template arguments", [&]() -> Required<NoValue> {
        if (!expression_list("template argument list", Token::Type::kTemplateArgsEnd, arguments)) {
            return ParseFailure::kErrored;
        }
        return NoValue{};
    });
    if (list.errored) {
        // The list is filled through a reference, so a failure at the third argument would leave
        // the first two behind. They are dropped so that the name does not carry a partial list.
        arguments.Clear();
    }
    return create_identifier(span, t.to_str_view(), std::move(arguments));
}

// The token kind alone selects the node and its suffix, so `1u` and `1i` differ only in the suffix
// recorded. Nothing is consumed until a node has been made.
Attempt<const ast::LiteralExpression*> Parser::literal() {
    const Token& t = peek();
    using IntSuffix = ast::IntLiteralExpression::Suffix;
    using FloatSuffix = ast::FloatLiteralExpression::Suffix;
    const ast::LiteralExpression* result = nullptr;
    switch (t.type()) {
        case Token::Type::kIntegerLiteral:
            result = create_at<ast::IntLiteralExpression>(t, t.to_i64(), IntSuffix::kNone);
            break;
        case Token::Type::kIntegerLiteralI:
            result = create_at<ast::IntLiteralExpression>(t, t.to_i64(), IntSuffix::kI);
            break;
        case Token::Type::kIntegerLiteralU:
            result = create_at<ast::IntLiteralExpression>(t, t.to_i64(), IntSuffix::kU);
            break;
        case Token::Type::kAbstractFloatLiteral:
            result = create_at<ast::FloatLiteralExpression>(t, t.to_f64(), FloatSuffix::kNone);
            break;
        case Token::Type::kFloatLiteralF:
            result = create_at<ast::FloatLiteralExpression>(t, t.to_f64(), FloatSuffix::kF);
            break;
        case Token::Type::kFloatLiteralH:
            result = create_at<ast::FloatLiteralExpression>(t, t.to_f64(), FloatSuffix::kH);
            break;
        case Token::Type::kTrue:
            result = create_at<ast::BoolLiteralExpression>(t, true);
            break;
        case Token::Type::kFalse:
            result = create_at<ast::BoolLiteralExpression>(t, false);
            break;
        default:
            // When the token's own error has been reported, the rule counts as errored and not as
            // no match, which keeps callers from adding a second, vaguer message for the same
            // token.
            if (report_error_token(t)) {
                return ParseFailure::kErrored;
            }
            return ParseFailure::kNoMatch;
    }
    next();
    return result;
}

// Returns the inner expression itself, with no node for the parentheses. `(a + b) * c` thus has
// the addition directly as its left operand.
Required<const ast::Expression*> Parser::paren_expression() {
    if (!expect(/* use */ {}, Token::Type::kParenLeft)) {
        return ParseFailure::kErrored;
    }
    return run_synced(Token::Type::kParenRight, [&]() -> Required<const ast::Expression*> {
        auto expr = expression();
        if (expr.errored) {
            return ParseFailure::kErrored;
        }
        // An empty `()` is an error here. The empty argument list of a call is accepted
        // separately, in argument_expression_list().
        if (!expr.matched) {
            return report_error(peek(), "unable to parse expression");
        }
        if (!expect(/* use */ {}, Token::Type::kParenRight)) {
            return ParseFailure::kErrored;
        }
        return expr.value;
    });
}

Attempt<const ast::Expression*> Parser::component_or_swizzle_specifier(
    const ast::Expression* prefix) {
    // Most operands have no accessor at all. The chain has a rule of its own, so that this test
    // runs without setting up the chain's frame.
    const Token::Type next_type = peek().type();
    if (next_type != Token::Type::kBracketLeft && next_type != Token::Type::kPeriod &&
        keep_parsing()) [[likely]] {
        return prefix;
    }
    return accessor_chain(prefix);
}

// Extends the operand to the left: `a.b[i]` first makes the member access on `a`, then the index
// access on that result.
Attempt<const ast::Expression*> Parser::accessor_chain(const ast::Expression* prefix) {
    // Each accessor's source runs from the start of the chain to its own last token.
    const ast::Expression* const chain_start = prefix;

    while (keep_parsing()) {
        if (match(Token::Type::kBracketLeft)) {
            auto index =
                run_synced(Token::Type::kBracketRight, [&]() -> Required<const ast::Expression*> {
                    auto expr = expression();
                    if (expr.errored) {
                        return ParseFailure::kErrored;
                    }
                    if (!expr.matched) {
                        return report_error(peek(), "unable to parse expression inside []");
                    }
                    // The "]" has to be consumed before the node is made, since the node's source
                    // ends at the last token read.
                    if (!expect("index accessor", Token::Type::kBracketRight)) {
                        return ParseFailure::kErrored;
                    }
                    return create_after<ast::IndexAccessorExpression>(chain_start, prefix,
                                                                      expr.value);
                });
            if (index.errored) {
                return ParseFailure::kErrored;
            }
            // The new node becomes the object of the next accessor, while `chain_start` stays on
            // the first operand.
            prefix = index.value;
            continue;
        }

        if (match(Token::Type::kPeriod)) {
            auto member = expect_identifier("member accessor", "identifier");
            if (member.errored) {
                return ParseFailure::kErrored;
            }
            prefix = create_after<ast::MemberAccessorExpression>(chain_start, prefix, member.value);
            continue;
        }

        return prefix;
    }
    return ParseFailure::kErrored;
}

// Turns "no expression here" into a reported error, for places where one is mandatory. `use` names
// the construct in the message.
Required<const ast::Expression*> Parser::expect_expression(std::string_view use) {
    const Token& t = peek();
    auto expr = expression();
    if (expr.errored) {
        return ParseFailure::kErrored;
    }
    if (expr.matched) {
        return expr.value;
    }
    return report_error(t, "expected expression", use);
}

// Reads the parentheses as well as the arguments and appends to `list`. False means that the list
// failed and its contents should not be used.
bool Parser::argument_expression_list(std::string_view use, ExpressionList& list) {
    if (!expect(use, Token::Type::kParenLeft)) {
        return false;
    }
    auto result = run_synced(Token::Type::kParenRight, [&]() -> Required<NoValue> {
        // Checked first because expression_list() demands at least one expression, and would
        // otherwise report an error for `f()`.
        if (!peek_is(Token::Type::kParenRight) &&
            !expression_list(use, Token::Type::kParenRight, list)) {
            return ParseFailure::kErrored;
        }
        if (!expect(use, Token::Type::kParenRight)) {
            return ParseFailure::kErrored;
        }
        return NoValue{};
    });
    return !result.errored;
}

// Reads one or more expressions and stops in front of `terminator`, which the caller must consume.
// On failure, `list` keeps what was read before it.
bool Parser::expression_list(std::string_view use, Token::Type terminator, ExpressionList& list) {
    while (keep_parsing()) {
        auto expr = expect_expression(use);
        if (expr.errored) {
            return false;
        }
        list.Push(expr.value);

        if (peek_is(terminator)) {
            break;
        }
        // A template list can start behind an operand that does not take one, for accessor_chain()
        // handles only "[" and ".". It is explained here before the general complaint about a
        // missing comma.
        if (peek_is(Token::Type::kTemplateArgsStart) &&
            diagnose_template_list_start(expr.value->source)) {
            return false;
        }
        if (match(Token::Type::kComma)) {
            // With `f(a, b,)` the loop ends here with two arguments. Without this test it would go
            // round again and report a missing expression at ")".
            if (peek_is(terminator)) {
                break;  // A trailing comma.
            }
            continue;
        }
        if (diagnose_templated_identifier(expr.value)) {
            return false;
        }
        // Called only for its error message: match() has already failed to find a comma here.
        expect(use, Token::Type::kComma);
        return false;
    }
    return true;
}

bool Parser::diagnose_template_list_start(const ast::NodeSource& expr_source) {
    if (!peek_is(Token::Type::kTemplateArgsStart)) {
        return false;
    }
    next();
    // The range falls back to the opening token, which next() has just consumed, in case no
    // closing one turns up in the lookahead.
    Source end = last_source();
    for (size_t i = 0; i < kMaxResyncLookahead; i++) {
        const Token& t = peek(i);
        if (t.type() == Token::Type::kTemplateArgsEnd) {
            end = t.source();
        }
    }
    report_error(Combine(expr_source, end), "parsed as template list");

    // The operand is read only to find the end of the range for the note, and is then dropped. If
    // none can be read, the error stands without the note.
    auto rhs = expression();
    if (rhs.matched) {
        report_note(Combine(expr_source, rhs.value->source),
                    "if this is intended to be a less-than expression then wrap in parentheses");
    }
    return true;
}

// Explains a comparison that was read as a template list. In `f(a < b, c > d)`, once `a < b, c >`
// has been taken as a templated name, `d` follows without a comma; the note then covers `c` to
// `d`, the likely greater-than operands.
bool Parser::diagnose_templated_identifier(const ast::Expression* expr) {
    auto* identifier_expr = expr->As<ast::IdentifierExpression>();
    if (identifier_expr == nullptr) {
        // False tells expression_list() that nothing was reported, so that it goes on to report
        // the missing comma.
        return false;
    }
    auto* templated = identifier_expr->identifier->As<ast::TemplatedIdentifier>();
    if (templated == nullptr) {
        return false;
    }

    report_error(templated->source, "parsed as template list");
    auto rhs = expression();
    if (rhs.matched) {
        if (templated->arguments.IsEmpty()) {
            KEST_ICE << "templated identifier without template arguments";
        } else {
            report_note(
                Combine(templated->arguments.Back()->source, rhs.value->source),
                "if this is intended to be a greater-than expression then wrap in parentheses");
        }
    }
    return true;
}

// A narrower grammar than expression(): names, parentheses, accessors, "&" and "*", with no binary
// operators, literals or calls outside an index. Accessors bind tighter than the prefixes, so
// `*p.x` is `*(p.x)` and reaching through a pointer needs `(*p).x`.
Attempt<const ast::Expression*> Parser::lhs_expression() {
    auto core_lhs = core_lhs_expression();
    if (core_lhs.errored) {
        return ParseFailure::kErrored;
    }
    if (core_lhs.matched) {
        return component_or_swizzle_specifier(core_lhs.value);
    }

    struct PrefixOp {
        // Points at the token itself, which has to stay in place until the operand has been read
        // and the nodes are made.
        const Token* token;
        core::UnaryOp op;
    };
    // Prefixes are gathered in a loop and not by recursion, so a long run of them does not deepen
    // the stack.
    Vector<PrefixOp, 4> prefix_ops;
    for (;;) {
        const Token& t = peek();
        if (t.type() == Token::Type::kAmpersand) {
            next();
            prefix_ops.Push(PrefixOp{&t, core::UnaryOp::kAddressOf});
        } else if (t.type() == Token::Type::kStar) {
            next();
            prefix_ops.Push(PrefixOp{&t, core::UnaryOp::kIndirection});
        } else if (t.type() == Token::Type::kAmpersandAmpersand) {
            // Two address-of operators; the second "&" is taken by the next pass.
            next();
            split_placeholder(Token::Type::kAmpersand, Token::Type::kAmpersand);
            prefix_ops.Push(PrefixOp{&t, core::UnaryOp::kAddressOf});
        } else {
            break;
        }
    }
    if (prefix_ops.IsEmpty()) {
        return ParseFailure::kNoMatch;
    }

    const Token& p = peek();
    // The loop has taken every leading "&" and "*", so this call goes straight to
    // core_lhs_expression() and does not gather prefixes again.
    auto operand = lhs_expression();
    if (operand.errored) {
        return ParseFailure::kErrored;
    }
    if (!operand.matched) {
        return report_error(p, "missing expression");
    }

    const ast::Expression* expr = operand.value;
    // Goes backwards because the prefix nearest the operand applies first: `*&a` is stored as "*",
    // "&", and builds `&a` before wrapping it in "*".
    for (auto it = prefix_ops.rbegin(); it != prefix_ops.rend(); ++it) {
        expr = create_at<ast::UnaryOpExpression>(*it->token, it->op, expr);
    }
    return expr;
}

// Reads a bare name or a parenthesised left-hand side. The name takes no template or argument
// list, unlike in identifier_expression().
Attempt<const ast::Expression*> Parser::core_lhs_expression() {
    const Token& t = peek();
    if (t.type() == Token::Type::kIdentifier) {
        next();
        return create_at<ast::IdentifierExpression>(t,
                                                    builder_.Symbols().Register(t.to_str_view()));
    }

    if (t.type() == Token::Type::kParenLeft) {
        if (!expect(/* use */ {}, Token::Type::kParenLeft)) {
            return ParseFailure::kErrored;
        }
        return run_synced(Token::Type::kParenRight, [&]() -> Attempt<const ast::Expression*> {
            // Recurses into lhs_expression() and not expression(), so the same restrictions hold
            // inside the parentheses: `(*p)` is accepted, `(a + b)` fails at the "+".
            auto expr = lhs_expression();
            if (expr.errored) {
                return ParseFailure::kErrored;
            }
            if (!expr.matched) {
                return report_error(t, "invalid expression");
            }
            if (!expect(/* use */ {}, Token::Type::kParenRight)) {
                return ParseFailure::kErrored;
            }
            return expr.value;
        });
    }

    return ParseFailure::kNoMatch;
}

}  // namespace kest::wgsl::reader
