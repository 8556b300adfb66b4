// ASTPrinter: expressions, constants, values and bitcasts of the HLSL printer.

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "kest/lang/core/constant/splat.h"
#include "kest/lang/core/constant/value.h"
#include "kest/lang/core/type/array.h"
#include "kest/lang/core/type/bool.h"
#include "kest/lang/core/type/f16.h"
#include "kest/lang/core/type/f32.h"
#include "kest/lang/core/type/i32.h"
#include "kest/lang/core/type/matrix.h"
#include "kest/lang/core/type/reference.h"
#include "kest/lang/core/type/scalar.h"
#include "kest/lang/core/type/struct.h"
#include "kest/lang/core/type/u32.h"
#include "kest/lang/core/type/vector.h"
#include "kest/lang/core/unfolding_limits.h"
#include "kest/lang/hlsl/writer/ast_printer/ast_printer.h"
#include "kest/lang/hlsl/writer/ast_raise/buffer_accesses.h"
#include "kest/lang/wgsl/ast/assignment_statement.h"
#include "kest/lang/wgsl/ast/binary_expression.h"
#include "kest/lang/wgsl/ast/bitcast_expression.h"
#include "kest/lang/wgsl/ast/bool_literal_expression.h"
#include "kest/lang/wgsl/ast/call_expression.h"
#include "kest/lang/wgsl/ast/float_literal_expression.h"
#include "kest/lang/wgsl/ast/identifier.h"
#include "kest/lang/wgsl/ast/identifier_expression.h"
#include "kest/lang/wgsl/ast/index_accessor_expression.h"
#include "kest/lang/wgsl/ast/int_literal_expression.h"
#include "kest/lang/wgsl/ast/let.h"
#include "kest/lang/wgsl/ast/member_accessor_expression.h"
#include "kest/lang/wgsl/ast/return_statement.h"
#include "kest/lang/wgsl/ast/unary_op_expression.h"
#include "kest/lang/wgsl/ast/var.h"
#include "kest/lang/wgsl/ast/variable.h"
#include "kest/lang/wgsl/ast/variable_decl_statement.h"
#include "kest/lang/wgsl/sem/builtin_fn.h"
#include "kest/lang/wgsl/sem/call.h"
#include "kest/lang/wgsl/sem/function.h"
#include "kest/lang/wgsl/sem/member_accessor_expression.h"
#include "kest/lang/wgsl/sem/parameter.h"
#include "kest/lang/wgsl/sem/statement.h"
#include "kest/lang/wgsl/sem/struct_member_access.h"
#include "kest/lang/wgsl/sem/swizzle.h"
#include "kest/lang/wgsl/sem/value_constructor.h"
#include "kest/lang/wgsl/sem/value_conversion.h"
#include "kest/lang/wgsl/sem/value_expression.h"
#include "kest/lang/wgsl/sem/variable.h"
#include "kest/lang/wgsl/sem/variable_user.h"
#include "kest/utils/ice/ice.h"

namespace kest::hlsl::writer {

namespace {

// Reported by EmitCompositeConstant for an array type without a constant element count, where
// there is no number of elements to print.
const char* kOverrideArrayMessage =
    "array size is an override-expression, when expected a constant-expression.\nWas the "
    "SubstituteOverride transform run?";

}  // namespace

// Gives null for an operator without a case, which includes kLogicalAnd and kLogicalOr. EmitBinary
// turns those two into statements before it asks for a text, and treats a null as an internal
// error, so a new operator needs a case here or its own handling there.
const char* ASTPrinter::BinaryOperatorText(core::BinaryOp op) {
    switch (op) {
        case core::BinaryOp::kAnd:
            return "&";
        case core::BinaryOp::kOr:
            return "|";
        case core::BinaryOp::kXor:
            return "^";
        case core::BinaryOp::kEqual:
            return "==";
        case core::BinaryOp::kNotEqual:
            return "!=";
        case core::BinaryOp::kLessThan:
            return "<";
        case core::BinaryOp::kGreaterThan:
            return ">";
        case core::BinaryOp::kLessThanEqual:
            return "<=";
        case core::BinaryOp::kGreaterThanEqual:
            return ">=";
        case core::BinaryOp::kShiftLeft:
            return "<<";
        case core::BinaryOp::kShiftRight:
            return ">>";
        case core::BinaryOp::kAdd:
            return "+";
        case core::BinaryOp::kSubtract:
            return "-";
        case core::BinaryOp::kMultiply:
            return "*";
        case core::BinaryOp::kDivide:
            return "/";
        case core::BinaryOp::kModulo:
            return "%";
        default:
            return nullptr;
    }
}

namespace {

/// Writes `value`, finite, as the compiler's float text does (see kest::strconv::WriteFloat)
/// when that text is the exact decimal value: a whole number below 2^64, or a fraction with at
/// most 17 binary digits after the point. Most literals of shaders are such numbers, whose
/// general writing costs a round trip through text. False, with nothing written, otherwise.
bool WriteShortExactFloat(StringStream& out, float value) {
    // Splits the IEEE 754 single into sign, exponent and fraction. For 1.5 the bits are
    // 0x3fc00000: sign 0, biased exponent 127, fraction 0x400000.
    const uint32_t bits = std::bit_cast<uint32_t>(value);
    const bool negative = (bits >> 31) != 0;
    const uint32_t biased_exponent = (bits >> 23) & 0xffu;
    uint64_t mantissa = bits & 0x7fffffu;
    // An exponent of all ones means infinity or NaN, which have no decimal digits. PrintFloat
    // handles both before it calls this.
    if (biased_exponent == 0xffu) {
        return false;
    }
    // Large enough for the longest result: a sign, 20 digits and ".0" for a whole number below
    // 2^64, or a sign, 8 digits, the point and 17 digits for a fraction.
    char text[48];
    size_t length = 0;
    if (negative) {
        text[length++] = '-';
    }
    // Zero has no implicit leading one, so the steps below would misread it. The sign was written
    // already, and negative zero prints as -0.0.
    if (biased_exponent == 0 && mantissa == 0) {
        text[length++] = '0';
        text[length++] = '.';
        text[length++] = '0';
        out << std::string_view(text, length);
        return true;
    }
    // Subnormal values have no implicit leading one either, and are far too small for 17 binary
    // digits, so they take the general path.
    if (biased_exponent == 0) {
        return false;
    }
    // Puts back the leading one that the format leaves out, which makes the mantissa a 24-bit
    // integer.
    mantissa |= uint64_t{1} << 23;
    // |value| = mantissa * 2^exponent.
    int exponent = static_cast<int>(biased_exponent) - 127 - 23;
    // Moves trailing zero bits into the exponent, to find the fewest binary digits after the
    // point. For 1.5 the mantissa 3 * 2^22 with exponent -23 becomes 3 with exponent -1. The loop
    // stops at exponent 0, so 2.0 ends as mantissa 2 and exponent 0, a whole number.
    while (exponent < 0 && (mantissa & 1u) == 0) {
        mantissa >>= 1;
        exponent++;
    }
    uint64_t whole = 0;
    uint64_t fraction = 0;
    int fraction_digits = 0;
    if (exponent >= 0) {
        // The mantissa is below 2^24, so a shift of up to 40 stays below 2^64; a longer one could
        // lose the top bits.
        if (exponent > 40) {
            return false;
        }
        whole = mantissa << exponent;
    } else {
        // The fraction is below 2^17 at most, and after the multiplications by 5 below 10^17,
        // which fits in 64 bits.
        if (exponent < -17) {
            return false;
        }
        fraction_digits = -exponent;
        whole = mantissa >> fraction_digits;
        // fraction / 2^n written with n decimal digits is fraction * 5^n.
        fraction = mantissa & ((uint64_t{1} << fraction_digits) - 1);
        // For 0.375, which is 3 / 2^3, the fraction 3 becomes 3 * 125 = 375, and the three digits
        // after the point are written from it.
        for (int i = 0; i < fraction_digits; i++) {
            fraction *= 5;
        }
    }
    char digits[24];
    size_t count = 0;
    // Collects the digits from the lowest up, for the loop below to reverse. Testing at the end
    // gives a zero whole part its digit, so 0.375 does not start with the point.
    do {
        digits[count++] = static_cast<char>('0' + whole % 10);
        whole /= 10;
    } while (whole != 0);
    while (count > 0) {
        text[length++] = digits[--count];
    }
    text[length++] = '.';
    if (fraction_digits == 0) {
        text[length++] = '0';
    } else {
        // Fills a fixed number of places from the right, which keeps leading zeros: 0.0625 is 1 /
        // 2^4, its fraction 625, and the text "0625". There are no trailing zeros to remove, since
        // the stripped mantissa is odd and the last digit therefore 5.
        for (int i = fraction_digits - 1; i >= 0; i--) {
            text[length + static_cast<size_t>(i)] = static_cast<char>('0' + fraction % 10);
            fraction /= 10;
        }
        length += static_cast<size_t>(fraction_digits);
    }
    out << std::string_view(text, length);
    return true;
}

/// `value` followed by `suffix`, with the comments for values HLSL has no literal for.
void PrintFloat(StringStream& out, float value, const char* suffix, const char* zero) {
    // The `zero` text carries its own suffix, so `suffix` is added in the finite branch alone. The
    // special values print as a zero with the real value in a comment, which keeps the output
    // parseable.
    if (std::isinf(value)) {
        out << zero << " " << (value >= 0 ? "/* inf */" : "/* -inf */");
    } else if (std::isnan(value)) {
        out << zero << " /* nan */";
    } else {
        // A refusal writes nothing, so the stream's own float text can follow without cleaning up.
        // 0.1f takes this path: it needs 27 binary digits after the point.
        if (!WriteShortExactFloat(out, value)) {
            out << value;
        }
        out << suffix;
    }
}

}  // namespace

void ASTPrinter::PrintF32(StringStream& out, float value) {
    PrintFloat(out, value, "f", "0.0f");
}

// The half value arrives as a float, and the callers here wrap the result in float16_t(...), so
// 1.5 ends up as float16_t(1.5h).
void ASTPrinter::PrintF16(StringStream& out, float value) {
    PrintFloat(out, value, "h", "0.0h");
}

// Prints one expression into `out`, and may first add whole statements to the current buffer
// through Line() when HLSL has no expression for a part of it. The order of the tests matters:
// buffer loads and array lengths come first, then expressions with a constant value, then the
// other kinds by node class. On false, `out` may hold half an expression and the caller must give
// up.
bool ASTPrinter::EmitExpression(StringStream& out, const ast::Expression* expr) {
    // Any other place of a value copies it: an initializer, an assigned value, an argument, a
    // returned value.
    const bool copied = !std::exchange(accessed_object_, false);
    // A name that is not merely indexed or accessed stands for a full copy of its value. A `let`
    // recorded as holding a constant must therefore pay for that copy here, although the text
    // printed for it is just the name.
    if (copied && !constant_lets_.IsEmpty() && expr->Is<ast::IdentifierExpression>()) {
        if (const core::constant::Value* held = ConstantOfLet(expr)) {
            if (!SpendConstantCopy(held)) {
                return false;
            }
        }
    }
    // A recorded load has to be replaced as a whole before its object and index are visited;
    // printed piece by piece it would index the buffer like an ordinary array. With no accesses
    // planned the block costs one test.
    if (accesses_ != nullptr) {
        // A load is an identifier, member or index; a length a call.
        if (expr->Is<ast::IdentifierExpression>() || expr->Is<ast::MemberAccessorExpression>() ||
            expr->Is<ast::IndexAccessorExpression>()) {
            if (const BufferAccess* load = accesses_->LoadAt(expr)) {
                return EmitBufferLoad(out, *load);
            }
        } else if (auto* call = expr->As<ast::CallExpression>();
                   call != nullptr && !lengths_.lengths.IsEmpty()) {
            // The length was put in a variable of its own, so the call shrinks to that variable's
            // name and its argument is not printed.
            if (const Symbol* length = lengths_.lengths.Find(call).Get()) {
                out << length->NameView();
                return true;
            }
        }
    }
    if (auto* sem = Sem().Get<sem::ValueExpression>(expr)) {
        // An expression with a known value prints as that value and its operands are not visited:
        // `1 + 2` prints 3. PlanRepeatedConstants counts uses by the same rule, so the two have to
        // change together.
        if (const core::constant::Value* constant = sem->ConstantValue()) {
            // True when the expression is the complete initializer of a declaration, not a part of
            // one. There a brace list may stand for an array or a structure; elsewhere
            // EmitCompositeConstant has to give a structure a name.
            bool is_variable_initializer = false;
            if (auto* stmt = sem->Stmt()) {
                if (auto* decl = As<ast::VariableDeclStatement>(stmt->Declaration())) {
                    is_variable_initializer = decl->variable->initializer == expr;
                }
            }
            // Kept in a member rather than passed along, for EmitConstant to know whether a named
            // constant is being copied or just indexed.
            constant_copied_ = copied;
            return EmitConstant(out, constant, is_variable_initializer);
        }
    }
    if (auto* index = expr->As<ast::IndexAccessorExpression>()) {
        return EmitIndexAccessor(out, index);
    }
    if (auto* binary = expr->As<ast::BinaryExpression>()) {
        return EmitBinary(out, binary);
    }
    if (auto* bitcast = expr->As<ast::BitcastExpression>()) {
        return EmitBitcast(out, bitcast);
    }
    if (auto* call = expr->As<ast::CallExpression>()) {
        return EmitCall(out, call);
    }
    if (auto* ident = expr->As<ast::IdentifierExpression>()) {
        return EmitIdentifier(out, ident);
    }
    if (auto* literal = expr->As<ast::LiteralExpression>()) {
        return EmitLiteral(out, literal);
    }
    if (auto* member = expr->As<ast::MemberAccessorExpression>()) {
        return EmitMemberAccessor(out, member);
    }
    if (auto* unary = expr->As<ast::UnaryOpExpression>()) {
        return EmitUnaryOp(out, unary);
    }
    AddError(std::string("unknown expression type: ") + expr->ClassRecord().name);
    return false;
}

bool ASTPrinter::EmitIndexAccessor(StringStream& out, const ast::IndexAccessorExpression* expr) {
    // Tells the next EmitExpression that its value is accessed in place, not copied. That call
    // clears the flag on entry, so it covers the object alone: in `a[b[i]]` the inner object sets
    // it anew, and the index is treated as an ordinary value. It must be set right before the
    // call.
    accessed_object_ = true;
    if (!EmitExpression(out, expr->object.Get())) {
        return false;
    }
    out << "[";
    if (!EmitExpression(out, expr->index)) {
        return false;
    }
    out << "]";
    return true;
}

// Has three forms: logical operators become a temporary and an `if`, products with a matrix and a
// vector or second matrix become mul(), and the rest print as an infix operator in parentheses.
bool ASTPrinter::EmitBinary(StringStream& out, const ast::BinaryExpression* expr) {
    if (expr->op == core::BinaryOp::kLogicalAnd || expr->op == core::BinaryOp::kLogicalOr) {
        // The right side may need statements of its own, such as an atomic, and in a plain `&&`
        // these would run even when the left side decides the result. So `a && b` prints `bool
        // kest_tmp = a;`, then `if (kest_tmp) { kest_tmp = b; }`, and the expression itself is
        // just (kest_tmp). For `||` the condition is negated.
        const std::string name = UniqueIdentifier("kest_tmp");
        {
            // The line is finished when its writer goes out of scope, so this block must close
            // before the `if` is written. Statements that the left side adds while it is printed
            // come ahead of the line.
            auto pre = Line();
            pre << "bool " << name << " = ";
            if (!EmitExpression(pre, expr->lhs.Get())) {
                return false;
            }
            pre << ";";
        }
        if (expr->op == core::BinaryOp::kLogicalOr) {
            Line() << "if (!" << name << ") {";
        } else {
            Line() << "if (" << name << ") {";
        }
        {
            // Statements needed by the right side land between the braces, and so run only when
            // the left side has not decided the result.
            ScopedIndent indent(this);
            auto pre = Line();
            pre << name << " = ";
            if (!EmitExpression(pre, expr->rhs.Get())) {
                return false;
            }
            pre << ";";
        }
        Line() << "}";
        out << "(" << name << ")";
        return true;
    }
    // Matrices are printed with the WGSL columns as HLSL rows, in effect transposed, so the
    // operands of mul() change places: `m * v` prints as mul(v, m) and `a * b` as mul(b, a).
    // Printing them in source order would give wrong products, or mismatched sizes. A matrix times
    // a scalar is componentwise and keeps `*`.
    if (expr->op == core::BinaryOp::kMultiply) {
        auto* lhs = Sem().Get<sem::ValueExpression>(expr->lhs.Get());
        auto* rhs = Sem().Get<sem::ValueExpression>(expr->rhs.Get());
        if (lhs != nullptr && rhs != nullptr) {
            const core::type::Type* lt = lhs->Type()->UnwrapRef();
            const core::type::Type* rt = rhs->Type()->UnwrapRef();
            const bool lm = lt->Is<core::type::Matrix>();
            const bool rm = rt->Is<core::type::Matrix>();
            if ((lt->Is<core::type::Vector>() && rm) || (lm && rt->Is<core::type::Vector>()) ||
                (lm && rm)) {
                out << "mul(";
                if (!EmitExpression(out, expr->rhs.Get())) {
                    return false;
                }
                out << ", ";
                if (!EmitExpression(out, expr->lhs.Get())) {
                    return false;
                }
                out << ")";
                return true;
            }
        }
    }
    const char* op = BinaryOperatorText(expr->op);
    if (op == nullptr) {
        KEST_ICE << "KEST_UNREACHABLE ";
        return false;
    }
    // Parentheses around each infix operation make HLSL's precedence irrelevant: `a + b * c`
    // prints as (a + (b * c)). The closing one is written on return, after the right side.
    ScopedParen paren(out);
    if (!EmitExpression(out, expr->lhs.Get())) {
        return false;
    }
    out << " " << op << " ";
    return EmitExpression(out, expr->rhs.Get());
}

bool ASTPrinter::EmitIdentifier(StringStream& out, const ast::IdentifierExpression* expr) {
    out << expr->identifier->symbol.NameView();
    return true;
}

// Literals with a constant value are printed by EmitConstant before EmitExpression gets this far,
// so the two have to agree on the form of a number.
bool ASTPrinter::EmitLiteral(StringStream& out, const ast::LiteralExpression* lit) {
    if (auto* b = lit->As<ast::BoolLiteralExpression>()) {
        out << (b->value ? "true" : "false");
        return true;
    }
    if (auto* f = lit->As<ast::FloatLiteralExpression>()) {
        if (f->suffix == ast::FloatLiteralExpression::Suffix::kH) {
            out << "float16_t(";
            PrintF16(out, static_cast<float>(f->value));
            out << ")";
        } else {
            PrintF32(out, static_cast<float>(f->value));
        }
        return true;
    }
    if (auto* i = lit->As<ast::IntLiteralExpression>()) {
        // An integer without suffix prints like an i32. The cases all return, so the error below
        // is reached just by a value outside the enumeration.
        switch (i->suffix) {
            case ast::IntLiteralExpression::Suffix::kNone:
            case ast::IntLiteralExpression::Suffix::kI:
                out << i->value;
                return true;
            case ast::IntLiteralExpression::Suffix::kU:
                out << i->value << "u";
                return true;
        }
        AddError("unknown integer literal suffix type");
        return false;
    }
    AddError("unknown literal type");
    return false;
}

bool ASTPrinter::EmitMemberAccessor(StringStream& out, const ast::MemberAccessorExpression* expr) {
    accessed_object_ = true;
    if (!EmitExpression(out, expr->object.Get())) {
        return false;
    }
    out << ".";
    auto* sem = Sem().Get(expr);
    // The semantic node may be a load wrapped around the access. Without unwrapping it, neither
    // the swizzle nor the structure member would be recognized.
    const sem::ValueExpression* value = sem != nullptr ? sem->UnwrapLoad() : nullptr;
    if (value != nullptr && value->Is<sem::Swizzle>()) {
        out << expr->member->symbol.NameView();
        return true;
    }
    // Takes the name from the resolved member instead of the identifier in the source, so that it
    // matches the declaration of the structure.
    if (auto* member = As<sem::StructMemberAccess>(value)) {
        out << member->Member()->Name().NameView();
        return true;
    }
    KEST_ICE << "unknown member access type: "
             << (value != nullptr ? value->ClassRecord().name : "<null>");
    return false;
}

bool ASTPrinter::EmitUnaryOp(StringStream& out, const ast::UnaryOpExpression* expr) {
    // HLSL has no pointers, so address-of and indirection vanish and their operand stands for the
    // variable itself.
    switch (expr->op) {
        case core::UnaryOp::kAddressOf:
        case core::UnaryOp::kIndirection:
            return EmitExpression(out, expr->expr);
        case core::UnaryOp::kComplement:
            out << "~";
            break;
        case core::UnaryOp::kNegation:
            out << "-";
            break;
        case core::UnaryOp::kNot:
            out << "!";
            break;
    }
    // The parentheses keep two operators from merging: the negation of `-x` prints as -(-(x)),
    // where bare text would read as a decrement.
    ScopedParen paren(out);
    return EmitExpression(out, expr->expr);
}

bool ASTPrinter::EmitCall(StringStream& out, const ast::CallExpression* expr) {
    auto* sem = Sem().Get(expr);
    // A call may sit under a materialization, the conversion of an abstract value to a concrete
    // type. It has to be removed to reach the call and its target, by which the printing is
    // chosen.
    auto* call = sem != nullptr ? As<sem::Call>(sem->UnwrapMaterialize()) : nullptr;
    if (call == nullptr) {
        KEST_ICE << "call without semantic information";
        return false;
    }
    const sem::CallTarget* target = call->Target();
    if (auto* func = target->As<sem::Function>()) {
        return EmitFunctionCall(out, call, func);
    }
    if (auto* builtin = target->As<sem::BuiltinFn>()) {
        return EmitBuiltinCall(out, call, builtin);
    }
    if (auto* conv = target->As<sem::ValueConversion>()) {
        return EmitValueConversion(out, call, conv);
    }
    if (auto* ctor = target->As<sem::ValueConstructor>()) {
        return EmitValueConstructor(out, call, ctor);
    }
    KEST_ICE << "unhandled call target: " << target->ClassRecord().name;
    return false;
}

bool ASTPrinter::EmitValueConversion(StringStream& out,
                                     const sem::Call* call,
                                     const sem::ValueConversion* conv) {
    if (!EmitType(out, conv->Target(), core::AddressSpace::kUndefined, core::Access::kReadWrite,
                  "")) {
        return false;
    }
    out << "(";
    // A conversion has a single operand, so just the first argument is read: `i32(s)` prints as
    // int(s).
    if (!EmitExpression(out, call->Arguments()[0]->Declaration())) {
        return false;
    }
    out << ")";
    return true;
}

// Without arguments the type's zero value is printed. Arrays and structures become a brace list
// without a type name, which HLSL takes only as an initializer, so such a constructor must already
// stand in a declaration when it gets here. The other types print like a function call.
bool ASTPrinter::EmitValueConstructor(StringStream& out,
                                      const sem::Call* call,
                                      const sem::ValueConstructor* ctor) {
    const core::type::Type* type = ctor->ReturnType();
    const auto args = call->Arguments();
    if (args.IsEmpty()) {
        return EmitZeroValue(out, type);
    }
    // The single argument allowed for a matrix is another matrix. Anything else would print as a
    // cast that fills the matrix in a different way, so it is treated as an internal error.
    if (type->Is<core::type::Matrix>() && args.Length() == 1) {
        if (!ctor->Parameters()[0]->Type()->UnwrapRef()->IsFloatMatrix()) {
            KEST_ICE << "KEST_UNREACHABLE "
                     << "found a single-parameter matrix initializer that is not identity "
                        "initializer";
            return false;
        }
    }
    const bool brace = type->IsAnyOf<core::type::Array, core::type::Struct>();
    if (brace) {
        out << "{";
    } else {
        if (!EmitType(out, type, core::AddressSpace::kUndefined, core::Access::kReadWrite, "")) {
            return false;
        }
        out << "(";
    }
    // A single scalar has to be widened: vec3f(f) prints as float3((f).xxx). The inner parentheses
    // make the swizzle apply to the whole argument. A single vector argument is a copy and gets no
    // swizzle, which is why the parameter's type is tested too.
    const bool splat = type->Is<core::type::Vector>() && args.Length() == 1 &&
                       ctor->Parameters()[0]->Type()->UnwrapRef()->Is<core::type::Scalar>();
    bool first = true;
    for (const sem::ValueExpression* arg : args) {
        if (!first) {
            out << ", ";
        }
        first = false;
        if (splat) {
            out << "(";
        }
        if (!EmitExpression(out, arg->Declaration())) {
            return false;
        }
        if (splat) {
            out << ")." << std::string(type->As<core::type::Vector>()->Width(), 'x');
        }
    }
    out << (brace ? "}" : ")");
    return true;
}

// Prints a known value, calling itself for the elements of vectors, matrices, arrays and
// structures. Arrays and structures take the first form that applies: a zero cast, the name of a
// module-scope constant, or their elements written out. The budgets for large values are charged
// on the way, and a refused charge ends the printing with an error.
bool ASTPrinter::EmitConstant(StringStream& out,
                              const core::constant::Value* constant,
                              bool is_variable_initializer) {
    if (constant == nullptr) {
        KEST_ICE << "missing constant element";
        return false;
    }
    const core::type::Type* type = constant->Type();
    if (type->Is<core::type::Bool>()) {
        out << (constant->ValueAs<bool>() ? "true" : "false");
        return true;
    }
    if (type->Is<core::type::F32>()) {
        PrintF32(out, static_cast<float>(constant->ValueAs<double>()));
        return true;
    }
    if (type->Is<core::type::F16>()) {
        out << "float16_t(";
        PrintF16(out, static_cast<float>(constant->ValueAs<double>()));
        out << ")";
        return true;
    }
    if (type->Is<core::type::I32>()) {
        out << constant->ValueAs<int64_t>();
        return true;
    }
    // Reads the value through a 64-bit integer, so the upper half of the u32 range stays positive:
    // the largest value prints as 4294967295u.
    if (type->Is<core::type::U32>()) {
        out << constant->ValueAs<int64_t>() << "u";
        return true;
    }
    if (auto* vec = type->As<core::type::Vector>()) {
        // A vector with equal components prints its scalar once and repeats it by a swizzle: three
        // ones give (1.0f).xxx. The text "xxxx" is cut to the width, at most 4. The inner block
        // closes the parenthesis before the swizzle is added.
        if (auto* splat = constant->As<core::constant::Splat>()) {
            {
                ScopedParen paren(out);
                if (!EmitConstant(out, splat->el, is_variable_initializer)) {
                    return false;
                }
            }
            out << "." << std::string_view("xxxx", vec->Width());
            return true;
        }
        if (!EmitType(out, type, core::AddressSpace::kUndefined, core::Access::kUndefined, "")) {
            return false;
        }
        ScopedParen paren(out);
        for (uint32_t i = 0; i < vec->Width(); ++i) {
            if (i > 0) {
                out << ", ";
            }
            if (!EmitConstant(out, constant->Index(i), is_variable_initializer)) {
                return false;
            }
        }
        return true;
    }
    // The elements of a matrix constant are its columns, printed one vector after another, so that
    // they become the rows of the HLSL matrix. The swapped operands of mul() in EmitBinary rely on
    // this layout.
    if (auto* mat = type->As<core::type::Matrix>()) {
        if (!EmitType(out, type, core::AddressSpace::kUndefined, core::Access::kUndefined, "")) {
            return false;
        }
        ScopedParen paren(out);
        for (uint32_t i = 0; i < mat->Columns(); ++i) {
            if (i > 0) {
                out << ", ";
            }
            if (!EmitConstant(out, constant->Index(i), is_variable_initializer)) {
                return false;
            }
        }
        return true;
    }
    if (type->IsAnyOf<core::type::Array, core::type::Struct>()) {
        // A zero value of any size prints as a short cast such as (S)0. The text says nothing of
        // how much the HLSL compilers must fill in, so the elements of the type are charged
        // instead of the characters.
        if (constant->AllZero()) {
            if (!SpendZeroValueElements(type)) {
                return false;
            }
            if (auto* str = type->As<core::type::Struct>()) {
                // The structure must be declared ahead of the functions that name it, so its
                // declaration goes to the helpers before the cast is written.
                if (!EmitStructType(&helpers_, str)) {
                    return false;
                }
                out << "(" << StructName(str) << ")0";
                return true;
            }
            out << "(";
            if (!EmitType(out, type, core::AddressSpace::kUndefined, core::Access::kUndefined,
                          "")) {
                return false;
            }
            out << ")0";
            return true;
        }
        if (NamesConstant(constant)) {
            // Its name is a few characters, its copy all of it for the HLSL compilers.
            if (constant_depth_ == 0 && constant_copied_ && !SpendConstantCopy(constant)) {
                return false;
            }
            return EmitConstantName(out, constant);
        }
        // The count for the outermost constant already includes what is nested in it. Charging at
        // depth 0 alone keeps inner arrays and structures from being paid for twice.
        if (constant_depth_ == 0 && !SpendPrintedScalars(constant)) {
            return false;
        }
        // The result is held in a variable so that the depth is restored on failure as well; left
        // raised, it would let later constants print uncharged.
        constant_depth_++;
        const bool printed = EmitCompositeConstant(out, constant, is_variable_initializer);
        constant_depth_--;
        return printed;
    }
    AddError("unhandled constant type: " + type->FriendlyName());
    return false;
}

// Writes an array or structure element by element. Arrays are a brace list wherever they occur. A
// structure outside an initializer cannot be one in HLSL, so it is declared as a local constant
// ahead of the current statement and its name is printed: S(1, 2) as an argument gives `const S c
// = {1, 2};` and then c. Nested structures get their own constants first, and the outer list names
// them.
bool ASTPrinter::EmitCompositeConstant(StringStream& out,
                                       const core::constant::Value* constant,
                                       bool is_variable_initializer) {
    const core::type::Type* type = constant->Type();
    if (auto* array = type->As<core::type::Array>()) {
        out << "{";
        const std::optional<uint32_t> count = array->ConstantCount();
        if (!count) {
            AddError(kOverrideArrayMessage);
            out << "}";
            return false;
        }
        for (uint32_t i = 0; i < *count; ++i) {
            if (i > 0) {
                out << ", ";
            }
            if (!EmitConstant(out, constant->Index(i), is_variable_initializer)) {
                return false;
            }
        }
        out << "}";
        return true;
    }
    auto* str = type->As<core::type::Struct>();
    if (str == nullptr) {
        KEST_ICE << "composite constant of type " << type->FriendlyName();
        return false;
    }
    // Declares the type before a line can mention it. The members then go to a separate stream, as
    // printing them may add statements that have to come before this constant's own line.
    if (!EmitStructType(&helpers_, str)) {
        return false;
    }
    // A stream of the pool (a line writer without a buffer), cheaper than a new one.
    LineWriter members_writer(nullptr);
    StringStream& members = members_writer;
    members << "{";
    for (size_t i = 0; i < str->Members().Length(); ++i) {
        if (i > 0) {
            members << ", ";
        }
        if (!EmitConstant(members, constant->Index(i), is_variable_initializer)) {
            return false;
        }
    }
    members << "}";
    // Within an initializer the list can stay in place, nested lists included, and no extra name
    // is taken.
    if (is_variable_initializer) {
        out << members.str();
        return true;
    }
    const std::string name = UniqueIdentifier("c");
    Line() << "const " << StructName(str) << " " << name << " = " << members.str() << ";";
    out << name;
    return true;
}

// Prints the module-scope name of a repeated constant, declaring it as `static const` on first
// use. Later uses find the name in constant_names_ and charge no more printed scalars, since the
// value is written out once.
bool ASTPrinter::EmitConstantName(StringStream& out, const core::constant::Value* constant) {
    if (const std::string* name = constant_names_.Find(constant).Get()) {
        out << *name;
        return true;
    }
    if (!SpendPrintedScalars(constant)) {
        return false;
    }
    // The declaration is an initializer, where brace lists stand for arrays and structures; the
    // constants named in it are declared ahead of it, and its name taken after theirs.
    LineWriter value_writer(nullptr);
    StringStream& value = value_writer;
    // Depth 1 marks the elements as nested: they are covered by the charge above, and a named
    // constant among them is not counted as a copy. A named element still pays for its own
    // declaration when it first comes through here. The caller's depth is put back before the
    // result is looked at.
    const uint32_t depth = constant_depth_;
    constant_depth_ = 1;
    const bool printed = EmitCompositeConstant(value, constant, /* is_variable_initializer */ true);
    constant_depth_ = depth;
    if (!printed) {
        return false;
    }
    const std::string name = UniqueIdentifier("kest_constant");
    {
        // Written to a buffer of its own, apart from the statement being printed. A named element
        // finished its declaration while the value was printed, so it precedes this one, as HLSL
        // needs.
        LineWriter declaration(&constant_declarations_);
        declaration << "static const ";
        if (!EmitTypeAndName(declaration, constant->Type(), core::AddressSpace::kUndefined,
                             core::Access::kUndefined, name)) {
            return false;
        }
        declaration << " = " << value.str() << ";";
    }
    // Recorded after the declaration is complete, so a failure leaves no name in the map without a
    // declaration behind it.
    constant_names_.Add(constant, name);
    out << name;
    return true;
}

// Charges the number of scalars that the constant will print and reports an error when the
// module's budget refuses it. It runs before the text is built, so an oversized constant is turned
// down without being written.
bool ASTPrinter::SpendPrintedScalars(const core::constant::Value* constant) {
    const uint64_t scalars = PrintedScalars(constant);
    if (printed_constant_scalars_.Spend(scalars)) {
        return true;
    }
    const std::string value = "a constant of type '" + constant->Type()->FriendlyName() + "'";
    AddError(core::BudgetRefusal(value + " prints as", "the module's constants print as",
                                 value + ", which prints as", "scalars", printed_constant_scalars_,
                                 scalars));
    return false;
}

// Counts how often constants will be printed, so that repeated_constants_ can decide which of them
// get a name. It walks the nodes of the whole program, since a name must be chosen before the
// first use is printed. For a constant array K with run-time indices, `K[i] + K[j]` counts two
// uses of K.
void ASTPrinter::PlanRepeatedConstants() {
    auto use = [&](const auto& expr) {
        if (auto* sem = Sem().Get<sem::ValueExpression>(expr)) {
            if (const core::constant::Value* constant = sem->ConstantValue()) {
                repeated_constants_.CountUse(constant);
            }
        }
    };
    // EmitExpression prints a constant where it meets one, and does not look inside it: a use is
    // a constant operand of an expression that has no value of its own, or an initializer,
    // assigned value or returned value that is constant. Nodes that the resolver did not reach
    // have no semantic information and are never printed.
    for (const ast::Node* node : program_.ASTNodes().Objects()) {
        if (auto* expr = node->As<ast::Expression>()) {
            auto* sem = Sem().Get<sem::ValueExpression>(expr);
            // An expression that is constant itself prints as its value, so its operands do not
            // appear in the output: `K[0]` adds no use of K here. Its own use is counted where its
            // parent or statement is visited.
            if (sem == nullptr || sem->ConstantValue() != nullptr) {
                continue;
            }
            if (auto* call = expr->As<ast::CallExpression>()) {
                for (const ast::Expression* arg : call->args) {
                    use(arg);
                }
            } else if (auto* binary = expr->As<ast::BinaryExpression>()) {
                use(binary->lhs);
                use(binary->rhs);
            } else if (auto* unary = expr->As<ast::UnaryOpExpression>()) {
                use(unary->expr);
            } else if (auto* index = expr->As<ast::IndexAccessorExpression>()) {
                use(index->object);
                use(index->index);
            } else if (auto* member = expr->As<ast::MemberAccessorExpression>()) {
                use(member->object);
            } else if (auto* bitcast = expr->As<ast::BitcastExpression>()) {
                use(bitcast->expr);
            }
        } else if (node->IsAnyOf<ast::Var, ast::Let>()) {
            if (Sem().Get(node->As<ast::Variable>()) != nullptr) {
                use(node->As<ast::Variable>()->initializer);
            }
        } else if (auto* assign = node->As<ast::AssignmentStatement>()) {
            if (Sem().Get(assign) != nullptr) {
                use(assign->rhs);
            }
        } else if (auto* ret = node->As<ast::ReturnStatement>()) {
            if (Sem().Get(ret) != nullptr) {
                use(ret->value);
            }
        }
    }
    // Planning needs the complete counts, so it follows the walk. The flag keeps NamesConstant
    // from walking and counting a second time.
    repeated_constants_.Plan();
    repeated_constants_planned_ = true;
}

// Counts the scalars in the text of a constant, not in its type: a zero value, a scalar and a
// vector splat count 1. An array of three vec3f with differing components counts 9, and an element
// printed by name counts 1. Results of arrays and structures are cached with the names known at
// that time, so names must be planned first; EmitConstant sees to that by asking NamesConstant
// before it charges.
uint64_t ASTPrinter::PrintedScalars(const core::constant::Value* constant) {
    const core::type::Type* type = constant->Type();
    if (constant->AllZero() || type->Is<core::type::Scalar>()) {
        return 1;
    }
    if (auto* vec = type->As<core::type::Vector>()) {
        return constant->Is<core::constant::Splat>() ? 1 : vec->Width();
    }
    if (auto* mat = type->As<core::type::Matrix>()) {
        return uint64_t{mat->Columns()} * mat->Rows();
    }
    if (auto known = printed_scalars_.Get(constant)) {
        return *known;
    }
    // Counting stops mattering once the limit is passed, as the charge is refused whatever the
    // exact size.
    const uint64_t limit = printed_constant_scalars_.Limit();
    // A constant in it that is named prints as its name.
    auto element_scalars = [&](const core::constant::Value* element) -> uint64_t {
        return element == nullptr || repeated_constants_.IsNamed(element) ? 1
                                                                          : PrintedScalars(element);
    };
    uint64_t scalars = 0;
    // Equal elements are counted once and multiplied, so a huge array of one repeated value takes
    // no loop. Its length is cut to one more than the limit first, enough to exceed the budget
    // while keeping the product small.
    if (auto* splat = constant->As<core::constant::Splat>()) {
        scalars = core::MultiplyParts(std::min(splat->count, limit + 1), element_scalars(splat->el),
                                      limit);
    } else {
        for (uint64_t i = 0; i < constant->NumElements() && scalars <= limit; ++i) {
            scalars = core::AddParts(scalars, element_scalars(constant->Index(i)), limit);
        }
    }
    printed_scalars_.Add(constant, scalars);
    return scalars;
}

// Charges the zero cast of an array or structure by the elements of its type, because its text is
// equally short for a small and a huge one.
bool ASTPrinter::SpendZeroValueElements(const core::type::Type* type) {
    const uint64_t elements = zero_value_elements_of_.Of(type);
    if (zero_value_elements_.Spend(elements)) {
        return true;
    }
    AddError(core::ZeroValueRefusal(type->FriendlyName(), zero_value_elements_, elements));
    return false;
}

// Makes the plan on the first large constant met, before a decision on any large constant is
// given. Answering earlier would print a first copy in full and name the later ones.
bool ASTPrinter::NamesConstant(const core::constant::Value* constant) {
    // Most programs hold no constant large enough to be named, and need no plan.
    if (!repeated_constants_planned_ && repeated_constants_.Large(constant)) {
        PlanRepeatedConstants();
    }
    return repeated_constants_.Names(constant);
}

// The array or structure constant that an expression stands for, written directly or through a
// recorded `let`. A constant of another type gives null at once and is not looked up as a `let`.
const core::constant::Value* ASTPrinter::HeldConstantOf(const ast::Expression* expr) {
    auto* value = Sem().Get<sem::ValueExpression>(expr);
    if (value == nullptr) {
        return nullptr;
    }
    if (const core::constant::Value* constant = value->ConstantValue()) {
        return constant->Type()->IsAnyOf<core::type::Array, core::type::Struct>() ? constant
                                                                                  : nullptr;
    }
    return ConstantOfLet(expr);
}

// Finds the constant behind the name of a `let`, or null for anything else. The load is unwrapped
// first, as the variable's use may lie beneath it, and the early test spares the semantic lookups
// when no such `let` was recorded.
const core::constant::Value* ASTPrinter::ConstantOfLet(const ast::Expression* expr) {
    if (constant_lets_.IsEmpty() || !expr->Is<ast::IdentifierExpression>()) {
        return nullptr;
    }
    auto* value = Sem().Get<sem::ValueExpression>(expr);
    auto* user = value != nullptr ? value->UnwrapLoad()->As<sem::VariableUser>() : nullptr;
    return user != nullptr ? constant_lets_.Get(user->Variable()).value_or(nullptr) : nullptr;
}

// Both element budgets are handed over, the one for zero values and the one for other copies. The
// shared function answers with the text of the error, and an empty text means that the copy was
// accepted.
bool ASTPrinter::SpendConstantCopy(const core::constant::Value* constant) {
    const std::string refusal = core::SpendConstantCopy(
        constant, zero_value_elements_of_, zero_value_elements_, constant_copy_elements_);
    if (refusal.empty()) {
        return true;
    }
    AddError(refusal);
    return false;
}

bool ASTPrinter::SpendStoredValue(const ast::Expression* value) {
    // A constant's copies are counted where they are printed, as are those of a `let` that holds
    // one, as the SPIR-V writers count them (SpendConstantCopy).
    const core::type::Type* type = StoredWholeType(program_, value);
    if (type == nullptr) {
        return true;
    }
    // Reached when a whole value of a type that StoredWholeType reports is stored. It is charged
    // by the elements of that type, since the printed assignment is short however large the value.
    const uint64_t elements = zero_value_elements_of_.Of(type);
    if (stored_value_elements_.Spend(elements)) {
        return true;
    }
    AddError(core::StoredValueRefusal(type->FriendlyName(), stored_value_elements_, elements));
    return false;
}

// Prints `type` filled with one small integer: vec3f with 1 gives float3(1.0f, 1.0f, 1.0f), and a
// bool is true for anything but 0. The float forms can append ".0" because the value is an int.
// Arrays and structures use a cast instead of listing their elements.
bool ASTPrinter::EmitValue(StringStream& out, const core::type::Type* type, int value) {
    if (type->Is<core::type::Bool>()) {
        out << (value ? "true" : "false");
        return true;
    }
    if (type->Is<core::type::F32>()) {
        out << value << ".0f";
        return true;
    }
    if (type->Is<core::type::F16>()) {
        out << "float16_t(" << value << ".0h)";
        return true;
    }
    if (type->Is<core::type::I32>()) {
        out << value;
        return true;
    }
    if (type->Is<core::type::U32>()) {
        out << value << "u";
        return true;
    }
    if (auto* vec = type->As<core::type::Vector>()) {
        if (!EmitType(out, type, core::AddressSpace::kUndefined, core::Access::kReadWrite, "")) {
            return false;
        }
        ScopedParen paren(out);
        for (uint32_t i = 0; i < vec->Width(); ++i) {
            if (i > 0) {
                out << ", ";
            }
            if (!EmitValue(out, vec->ElementType(), value)) {
                return false;
            }
        }
        return true;
    }
    if (auto* mat = type->As<core::type::Matrix>()) {
        if (!EmitType(out, type, core::AddressSpace::kUndefined, core::Access::kReadWrite, "")) {
            return false;
        }
        ScopedParen paren(out);
        // Unlike a matrix constant, this lists the scalars one by one without column vectors. They
        // are all equal, so their order does not matter, just their number: 6 for a matrix of 2
        // columns and 3 rows.
        for (uint32_t i = 0; i < mat->Columns() * mat->Rows(); ++i) {
            if (i > 0) {
                out << ", ";
            }
            if (!EmitValue(out, mat->ElementType(), value)) {
                return false;
            }
        }
        return true;
    }
    if (type->IsAnyOf<core::type::Struct, core::type::Array>()) {
        // The elements of the type are charged before the cast is printed, as for a zero constant
        // in EmitConstant.
        if (!SpendZeroValueElements(type)) {
            return false;
        }
        out << "(";
        if (!EmitType(out, type, core::AddressSpace::kUndefined, core::Access::kUndefined, "")) {
            return false;
        }
        out << ")" << value;
        return true;
    }
    AddError("Invalid type for value emission: " + type->FriendlyName());
    return false;
}

bool ASTPrinter::EmitZeroValue(StringStream& out, const core::type::Type* type) {
    return EmitValue(out, type, 0);
}

// Has three forms: between equal types the operand is printed alone, between 32-bit types an HLSL
// intrinsic does the work, and with f16 on either side a helper function is generated that splits
// or joins the 16-bit halves.
bool ASTPrinter::EmitBitcast(StringStream& out, const ast::BitcastExpression* expr) {
    auto* sem = Sem().Get<sem::ValueExpression>(expr);
    auto* operand = Sem().Get<sem::ValueExpression>(expr->expr);
    if (sem == nullptr || operand == nullptr) {
        KEST_ICE << "bitcast without semantic information";
        return false;
    }
    const core::type::Type* dst = sem->Type()->UnwrapRef();
    const core::type::Type* src = operand->Type()->UnwrapRef();
    const core::type::Type* dst_el = dst->DeepestElement();
    const core::type::Type* src_el = src->DeepestElement();
    if (!dst_el->IsAnyOf<core::type::I32, core::type::U32>() && !dst_el->IsFloatScalar()) {
        AddError("Unable to do bitcast to type " + dst_el->FriendlyName());
        return false;
    }
    // Equal types have the same address, so comparing the pointers is enough.
    if (src == dst) {
        return EmitExpression(out, expr->expr);
    }
    const bool src_f16 = src_el->Is<core::type::F16>();
    const bool dst_f16 = dst_el->Is<core::type::F16>();
    if (!src_f16 && !dst_f16) {
        // The intrinsic is named after the element type, as its width follows the operand: a vec2i
        // cast to vec2f prints as asfloat(v).
        out << "as";
        if (!EmitType(out, dst_el, core::AddressSpace::kUndefined, core::Access::kReadWrite, "")) {
            return false;
        }
        out << "(";
        if (!EmitExpression(out, expr->expr)) {
            return false;
        }
        out << ")";
        return true;
    }
    auto* src_vec = src->As<core::type::Vector>();
    auto* dst_vec = dst->As<core::type::Vector>();
    std::string name;
    // The helper's first line, "<dst> <name>(<src> src) {"; a type it cannot print leaves the
    // name empty.
    auto open_helper = [&](TextBuffer& buffer, const char* prefix) {
        // Writes the opening line in a scope of its own, so that it is complete before the body is
        // added. The parameter is named src, the name that the bodies below use.
        name = UniqueIdentifier(prefix);
        auto line = Line(&buffer);
        if (!EmitTypeAndName(line, dst, core::AddressSpace::kUndefined, core::Access::kUndefined,
                             name)) {
            name.clear();
        }
        line << "(";
        if (!EmitTypeAndName(line, src, core::AddressSpace::kUndefined, core::Access::kUndefined,
                             "src")) {
            name.clear();
        }
        line << ") {";
    };
    // Helpers are kept per pair of source and destination type, so repeated casts share one
    // function. A pair whose types could not be printed is stored with an empty name, and later
    // casts of it fail in the same way.
    auto& by_dst = bitcast_funcs_[src];
    auto it = by_dst.find(dst);
    if (it != by_dst.end()) {
        name = it->second;
    } else if (src_f16) {
        KEST_ASSERT(src_vec);
        // Halves have to fill whole 32-bit words: two make one word and four make two, so three
        // have no counterpart to be cast to.
        KEST_ASSERT(src_vec == nullptr || src_vec->Width() == 2u || src_vec->Width() == 4u);
        const uint32_t width = src_vec != nullptr ? src_vec->Width() : 1;
        TextBuffer buffer;
        open_helper(buffer, "kest_bitcast_from_f16");
        {
            ScopedIndent indent(&buffer);
            // f32tof16 takes floats, hence the widening first, and leaves each half in the low 16
            // bits of a uint.
            Line(&buffer) << "uint" << width << " r = f32tof16(float" << width << "(src));";
            auto line = Line(&buffer);
            line << "return as";
            if (!EmitType(line, dst_el, core::AddressSpace::kUndefined, core::Access::kReadWrite,
                          "")) {
                name.clear();
            }
            line << "(";
            // Joins the halves in pairs, with the first component in the low bits. For vec2h(1.0,
            // 2.0) the halves are 0x3c00 and 0x4000, and the word is 0x40003c00. The
            // four-component form does the same for z and w in a second word.
            if (width == 4) {
                line << "uint2((r.x & 0xffff) | ((r.y & 0xffff) << 16), (r.z & 0xffff) | ((r.w & "
                        "0xffff) << 16))";
            } else {
                line << "uint((r.x & 0xffff) | ((r.y & 0xffff) << 16))";
            }
            line << ");";
        }
        Line(&buffer) << "}";
        Line(&buffer);
        // The helper is built in a local buffer and appended as one piece, so nothing else can
        // land between its lines.
        helpers_.Append(buffer);
        by_dst.emplace(dst, name);
    } else {
        KEST_ASSERT((dst_vec && ((dst_vec->Width() == 2u) || (dst_vec->Width() == 4u)) &&
                     dst_el->Is<core::type::F16>()));
        KEST_ASSERT((src->IsAnyOf<core::type::I32, core::type::U32, core::type::F32>() ||
                     (src_vec && src_vec->Width() == 2u &&
                      src_el->IsAnyOf<core::type::I32, core::type::U32, core::type::F32>())));
        // A scalar source gives a uint and two floats; a source of two components gives uint2 and
        // float2. The same three body lines serve both.
        const std::string suffix = src_vec != nullptr ? "2" : "";
        TextBuffer buffer;
        open_helper(buffer, "kest_bitcast_to_f16");
        {
            ScopedIndent indent(&buffer);
            // The reverse of the packing above: the word 0x40003c00 splits into 0x3c00 and 0x4000,
            // and f16tof32 gives t_low = 1.0 and t_high = 2.0. The asuint comes first because
            // shifting and masking need an integer.
            Line(&buffer) << "uint" << suffix << " v = asuint(src);";
            Line(&buffer) << "float" << suffix << " t_low = f16tof32(v & 0xffff);";
            Line(&buffer) << "float" << suffix << " t_high = f16tof32((v >> 16) & 0xffff);";
            auto line = Line(&buffer);
            line << "return ";
            if (!EmitType(line, dst, core::AddressSpace::kUndefined, core::Access::kReadWrite,
                          "")) {
                name.clear();
            }
            line << "(";
            // One source word holds two neighbouring components, so low and high halves alternate:
            // the first word gives x and y, the second z and w. Listing both t_low components
            // first would swap y and z.
            if (dst_vec != nullptr && dst_vec->Width() == 4) {
                line << "t_low.x, t_high.x, t_low.y, t_high.y";
            } else {
                line << "t_low.x, t_high.x";
            }
            line << ");";
        }
        Line(&buffer) << "}";
        Line(&buffer);
        helpers_.Append(buffer);
        by_dst.emplace(dst, name);
    }
    if (name.empty()) {
        return false;
    }
    out << name << "(";
    if (!EmitExpression(out, expr->expr)) {
        return false;
    }
    out << ")";
    return true;
}

}  // namespace kest::hlsl::writer
