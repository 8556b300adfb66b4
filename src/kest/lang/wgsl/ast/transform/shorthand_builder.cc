// ShorthandBuilder: each short form as the one factory call it stands for.

#include "kest/lang/wgsl/ast/transform/shorthand_builder.h"

#include <utility>

#include "kest/lang/wgsl/ast/assignment_statement.h"
#include "kest/lang/wgsl/ast/binary_expression.h"
#include "kest/lang/wgsl/ast/block_statement.h"
#include "kest/lang/wgsl/ast/bool_literal_expression.h"
#include "kest/lang/wgsl/ast/call_expression.h"
#include "kest/lang/wgsl/ast/call_statement.h"
#include "kest/lang/wgsl/ast/identifier.h"
#include "kest/lang/wgsl/ast/identifier_expression.h"
#include "kest/lang/wgsl/ast/if_statement.h"
#include "kest/lang/wgsl/ast/index_accessor_expression.h"
#include "kest/lang/wgsl/ast/let.h"
#include "kest/lang/wgsl/ast/member_accessor_expression.h"
#include "kest/lang/wgsl/ast/parameter.h"
#include "kest/lang/wgsl/ast/return_statement.h"
#include "kest/lang/wgsl/ast/unary_op_expression.h"
#include "kest/lang/wgsl/ast/var.h"
#include "kest/lang/wgsl/ast/variable_decl_statement.h"
#include "kest/lang/wgsl/program/program_builder.h"
#include "kest/utils/ice/ice.h"

namespace kest::ast::transform {

// Makes a new identifier and a new expression at each call, even for a name already used.
const IdentifierExpression* ShorthandBuilder::Id(Symbol name) const {
    return b.Expr(b.Ident(name));
}

const IdentifierExpression* ShorthandBuilder::Id(std::string_view name) const {
    return b.Expr(b.Ident(b.CurrentSource(), name));
}

// Without a suffix the literal takes its concrete type from its context: AInt(1) can be added to
// an i32 or a u32, while I32(1) added to a u32 is a type error.
const Expression* ShorthandBuilder::AInt(int64_t value) const {
    return b.Literal(b.CurrentSource(), value, IntLiteralExpression::Suffix::kNone);
}

// A negative value goes into the literal as it is; no unary minus is built around it.
const Expression* ShorthandBuilder::I32(int32_t value) const {
    return b.Literal(b.CurrentSource(), value, IntLiteralExpression::Suffix::kI);
}

const Expression* ShorthandBuilder::U32(uint32_t value) const {
    return b.Literal(b.CurrentSource(), value, IntLiteralExpression::Suffix::kU);
}

// Abstract like AInt, so the same literal can serve f32 and f16 operands.
const Expression* ShorthandBuilder::AFloat(double value) const {
    return b.Literal(b.CurrentSource(), value, FloatLiteralExpression::Suffix::kNone);
}

const Expression* ShorthandBuilder::Bool(bool value) const {
    return b.Literal(b.CurrentSource(), value);
}

// A type is held as the expression that names it, which is what lets Call(Type, ...) use
// `type.expr` as its call target. The name is not looked up here.
Type ShorthandBuilder::TypeName(std::string_view name) const {
    return Type{Id(name)};
}

Type ShorthandBuilder::TypeName(Symbol name) const {
    return Type{Id(name)};
}

Type ShorthandBuilder::Vec(Type element, uint32_t width) const {
    return b.ty.vec(b.CurrentSource(), element, width);
}

// Lets one generator cover scalars and vectors: ("f32", 1) gives f32 and ("f32", 3) gives
// vec3<f32>. Only width 1 is singled out; any other goes to Vec unchecked.
Type ShorthandBuilder::ScalarOrVec(std::string_view element, uint32_t width) const {
    return width == 1 ? TypeName(element) : Vec(TypeName(element), width);
}

// Meant as the target of a constructor call with arguments, since WGSL has nothing to infer the
// element type from in a declaration such as `var v : vec3;`. Unlike ScalarOrVec, it does not take
// width 1.
Type ShorthandBuilder::InferredVec(uint32_t width) const {
    switch (width) {
        case 2:
            return TypeName("vec2");
        case 3:
            return TypeName("vec3");
        case 4:
            return TypeName("vec4");
        default:
            KEST_ICE << "invalid vector width " << width;
            return Type{};
    }
}

// Every Call overload and Select end here, with the arguments already gathered in call order.
const CallExpression* ShorthandBuilder::CallOf(const IdentifierExpression* target,
                                               VectorRef<const Expression*> args) const {
    return b.Call(b.CurrentSource(), target, std::move(args));
}

// The value for false comes first, the reverse of `?:`: Select(x, y, c) gives y when c is true. As
// an ordinary call it evaluates both values, so it cannot guard an operand that must not be
// evaluated.
const CallExpression* ShorthandBuilder::Select(const Expression* if_false,
                                               const Expression* if_true,
                                               const Expression* condition) const {
    return Call(wgsl::BuiltinFn::kSelect, if_false, if_true, condition);
}

// Grouping comes from the nesting of the calls, not from operator precedence: Mul(Add(x, y), z) is
// (x + y) * z, and no parenthesis node is needed.
const Expression* ShorthandBuilder::Binary(core::BinaryOp op,
                                           const Expression* lhs,
                                           const Expression* rhs) const {
    return b.Binary(b.CurrentSource(), op, lhs, rhs);
}

const Expression* ShorthandBuilder::Unary(core::UnaryOp op, const Expression* operand) const {
    return b.Unary(b.CurrentSource(), op, operand);
}

const Expression* ShorthandBuilder::Add(const Expression* l, const Expression* r) const {
    return Binary(core::BinaryOp::kAdd, l, r);
}
const Expression* ShorthandBuilder::Sub(const Expression* l, const Expression* r) const {
    return Binary(core::BinaryOp::kSubtract, l, r);
}
const Expression* ShorthandBuilder::Mul(const Expression* l, const Expression* r) const {
    return Binary(core::BinaryOp::kMultiply, l, r);
}
// On integers the quotient is truncated toward zero: -7 / 2 is -3.
const Expression* ShorthandBuilder::Div(const Expression* l, const Expression* r) const {
    return Binary(core::BinaryOp::kDivide, l, r);
}
// The remainder takes the sign of the left operand: -7 % 2 is -1, so it cannot be used directly as
// a wrapped index.
const Expression* ShorthandBuilder::Mod(const Expression* l, const Expression* r) const {
    return Binary(core::BinaryOp::kModulo, l, r);
}
// The `&` operator, for integers and bools. On bools it evaluates both sides, with no short
// circuit; the same holds for Or.
const Expression* ShorthandBuilder::And(const Expression* l, const Expression* r) const {
    return Binary(core::BinaryOp::kAnd, l, r);
}
const Expression* ShorthandBuilder::Or(const Expression* l, const Expression* r) const {
    return Binary(core::BinaryOp::kOr, l, r);
}
const Expression* ShorthandBuilder::Xor(const Expression* l, const Expression* r) const {
    return Binary(core::BinaryOp::kXor, l, r);
}
// WGSL wants an unsigned shift amount, so `r` should be a U32 or AInt literal or a u32 value; an
// I32 is a type error.
const Expression* ShorthandBuilder::Shl(const Expression* l, const Expression* r) const {
    return Binary(core::BinaryOp::kShiftLeft, l, r);
}
// The type of `l` chooses the kind of shift: an i32 keeps its sign (-8 >> 1 is -4), a u32 is
// filled with zeros.
const Expression* ShorthandBuilder::Shr(const Expression* l, const Expression* r) const {
    return Binary(core::BinaryOp::kShiftRight, l, r);
}
// On vectors this and the other comparisons work by component and give a vector of bools, which
// Select accepts as a condition but If does not.
const Expression* ShorthandBuilder::Eq(const Expression* l, const Expression* r) const {
    return Binary(core::BinaryOp::kEqual, l, r);
}
const Expression* ShorthandBuilder::Ne(const Expression* l, const Expression* r) const {
    return Binary(core::BinaryOp::kNotEqual, l, r);
}
const Expression* ShorthandBuilder::Lt(const Expression* l, const Expression* r) const {
    return Binary(core::BinaryOp::kLessThan, l, r);
}
const Expression* ShorthandBuilder::Le(const Expression* l, const Expression* r) const {
    return Binary(core::BinaryOp::kLessThanEqual, l, r);
}
const Expression* ShorthandBuilder::Gt(const Expression* l, const Expression* r) const {
    return Binary(core::BinaryOp::kGreaterThan, l, r);
}
const Expression* ShorthandBuilder::Ge(const Expression* l, const Expression* r) const {
    return Binary(core::BinaryOp::kGreaterThanEqual, l, r);
}

const Expression* ShorthandBuilder::Complement(const Expression* operand) const {
    return Unary(core::UnaryOp::kComplement, operand);
}
// The operand must denote memory, such as a `var` or a member of one; a `let` or a computed value
// has no address.
const Expression* ShorthandBuilder::AddressOf(const Expression* operand) const {
    return Unary(core::UnaryOp::kAddressOf, operand);
}
// Undoes AddressOf in meaning only: Deref(AddressOf(x)) still builds both operators, the kind of
// pair that SimplifyPointers reduces.
const Expression* ShorthandBuilder::Deref(const Expression* operand) const {
    return Unary(core::UnaryOp::kIndirection, operand);
}

const Expression* ShorthandBuilder::Index(const Expression* object, const Expression* index) const {
    return b.IndexAccessor(b.CurrentSource(), object, index);
}

// The text form also serves swizzles such as "xyz".
const Expression* ShorthandBuilder::Member(const Expression* object,
                                           std::string_view member) const {
    return b.MemberAccessor(b.CurrentSource(), object, b.Ident(b.CurrentSource(), member));
}

const Expression* ShorthandBuilder::Member(const Expression* object, Symbol member) const {
    return b.MemberAccessor(b.CurrentSource(), object, b.Ident(member));
}

// Decl wraps the variable in a statement, so that the result can go straight into Block. Later
// reads use Id with the same symbol.
const Statement* ShorthandBuilder::Let(Symbol name, const Expression* value) const {
    return b.Decl(b.Let(b.CurrentSource(), name, value));
}

const Statement* ShorthandBuilder::Let(std::string_view name, const Expression* value) const {
    return Let(b.Symbols().Register(name), value);
}

// Builds the node directly, with an empty attribute list. `ast::Let` must stay qualified, since a
// plain `Let` inside this class names these methods.
const Statement* ShorthandBuilder::Let(Symbol name, Type type, const Expression* value) const {
    return b.Decl(b.create<ast::Let>(b.CurrentSource(), b.Ident(name), type, value,
                                     VectorRef<const Attribute*>{}));
}

// At least one of `type` and `value` must be given, as WGSL has no `var name;`. A type alone gives
// a variable that starts at its zero value; a null type with a value leaves the type to be
// inferred.
const Statement* ShorthandBuilder::Var(Symbol name, Type type, const Expression* value) const {
    if (value == nullptr) {
        return b.Decl(b.Var(b.CurrentSource(), name, type));
    }
    if (!type) {
        return b.Decl(b.Var(b.CurrentSource(), name, value));
    }
    return b.Decl(b.Var(b.CurrentSource(), name, type, value));
}

const Statement* ShorthandBuilder::Var(std::string_view name,
                                       Type type,
                                       const Expression* value) const {
    return Var(b.Symbols().Register(name), type, value);
}

// `lhs` must denote memory, such as the Id of a `var` or a Deref of a pointer; a `let` or a
// parameter cannot be assigned.
const Statement* ShorthandBuilder::Assign(const Expression* lhs, const Expression* rhs) const {
    return b.Assign(b.CurrentSource(), lhs, rhs);
}

// Null selects the bare `return;`, for functions without a result.
const Statement* ShorthandBuilder::Return(const Expression* value) const {
    return value == nullptr ? b.Return(b.CurrentSource()) : b.Return(b.CurrentSource(), value);
}

// Drops the call's result, which WGSL forbids for builtins that must be used, `select` among them.
const Statement* ShorthandBuilder::CallStatement(const CallExpression* call) const {
    return b.CallStmt(b.CurrentSource(), call);
}

const BlockStatement* ShorthandBuilder::Block(VectorRef<const Statement*> statements) const {
    return b.Block(b.CurrentSource(), std::move(statements));
}

// `otherwise` is a block, so an `else if` is written as a Block holding another If.
const Statement* ShorthandBuilder::If(const Expression* condition,
                                      const BlockStatement* body,
                                      const BlockStatement* otherwise) const {
    return b.If(b.CurrentSource(), condition, body, otherwise);
}

// The attribute list is empty: an entry point parameter that needs `@builtin` or `@location` has
// to be created through `b`.
const Parameter* ShorthandBuilder::Param(Symbol name, Type type) const {
    return b.create<Parameter>(b.CurrentSource(), b.Ident(name), type,
                               VectorRef<const Attribute*>{});
}

const Parameter* ShorthandBuilder::Param(std::string_view name, Type type) const {
    return Param(b.Symbols().Register(name), type);
}

}  // namespace kest::ast::transform
