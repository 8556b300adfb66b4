// ShorthandBuilder: short forms of the syntax factories, for transforms that generate WGSL.

#ifndef SRC_KEST_LANG_WGSL_AST_TRANSFORM_SHORTHAND_BUILDER_H_
#define SRC_KEST_LANG_WGSL_AST_TRANSFORM_SHORTHAND_BUILDER_H_

#include <cstdint>
#include <string_view>
#include <type_traits>

#include "kest/lang/core/binary_op.h"
#include "kest/lang/core/unary_op.h"
#include "kest/lang/wgsl/ast/type.h"
#include "kest/lang/wgsl/builtin_fn.h"
#include "kest/utils/containers/vector.h"
#include "kest/utils/symbol/symbol.h"

namespace kest {
class ProgramBuilder;
}  // namespace kest

namespace kest::ast {
class BlockStatement;
class CallExpression;
class Expression;
class Identifier;
class IdentifierExpression;
class Parameter;
class Statement;
}  // namespace kest::ast

namespace kest::ast::transform {

/// The factories of a ProgramBuilder without the source argument (every node gets the builder's
/// current source), and with the operators and calls that generated WGSL needs most spelled as
/// one short call each. Generated helper functions are long trees of small expressions; written
/// with these they read close to the WGSL they produce.
///
/// Every call creates its nodes at once: build only what the program will hold.
class ShorthandBuilder {
  public:
    explicit ShorthandBuilder(ProgramBuilder& builder) : b(builder) {}

    ShorthandBuilder(const ShorthandBuilder&) = delete;
    ShorthandBuilder& operator=(const ShorthandBuilder&) = delete;

    // Names.

    const IdentifierExpression* Id(Symbol name) const;
    /// The name is registered in the symbol table as it is.
    const IdentifierExpression* Id(std::string_view name) const;

    // Literals.

    /// An abstract integer: no suffix.
    const Expression* AInt(int64_t value) const;
    /// An i32: suffix "i".
    const Expression* I32(int32_t value) const;
    /// A u32: suffix "u".
    const Expression* U32(uint32_t value) const;
    /// An abstract float: no suffix.
    const Expression* AFloat(double value) const;
    const Expression* Bool(bool value) const;

    // Types.

    /// The type named `name` ("u32", "bool", a structure's name).
    Type TypeName(std::string_view name) const;
    Type TypeName(Symbol name) const;
    /// vecN<`element`>.
    Type Vec(Type element, uint32_t width) const;
    /// vecN<`element`> for width 2 to 4, `element` itself for width 1.
    Type ScalarOrVec(std::string_view element, uint32_t width) const;
    /// "vec2", "vec3" or "vec4" without template arguments: the element type is inferred from
    /// the constructor's arguments. Any other width is an internal compiler error and gives the
    /// null type.
    Type InferredVec(uint32_t width) const;

    // Calls.

    const CallExpression* CallOf(const IdentifierExpression* target,
                                 VectorRef<const Expression*> args) const;

    /// A call of the function, builtin or type named `name`.
    template <typename... ARGS>
    const CallExpression* Call(std::string_view name, ARGS... args) const {
        return CallOf(Id(name), Args(args...));
    }
    template <typename... ARGS>
    const CallExpression* Call(Symbol name, ARGS... args) const {
        return CallOf(Id(name), Args(args...));
    }
    template <typename... ARGS>
    const CallExpression* Call(wgsl::BuiltinFn fn, ARGS... args) const {
        return CallOf(Id(wgsl::ToString(fn)), Args(args...));
    }
    /// A value constructor or conversion of `type`: no arguments give its zero value.
    template <typename... ARGS>
    const CallExpression* Call(Type type, ARGS... args) const {
        return CallOf(type.expr, Args(args...));
    }

    /// `select(if_false, if_true, condition)`.
    const CallExpression* Select(const Expression* if_false,
                                 const Expression* if_true,
                                 const Expression* condition) const;

    // Operators.

    const Expression* Binary(core::BinaryOp op, const Expression* lhs, const Expression* rhs) const;
    const Expression* Unary(core::UnaryOp op, const Expression* operand) const;

    const Expression* Add(const Expression* l, const Expression* r) const;
    const Expression* Sub(const Expression* l, const Expression* r) const;
    const Expression* Mul(const Expression* l, const Expression* r) const;
    const Expression* Div(const Expression* l, const Expression* r) const;
    const Expression* Mod(const Expression* l, const Expression* r) const;
    const Expression* And(const Expression* l, const Expression* r) const;
    const Expression* Or(const Expression* l, const Expression* r) const;
    const Expression* Xor(const Expression* l, const Expression* r) const;
    const Expression* Shl(const Expression* l, const Expression* r) const;
    const Expression* Shr(const Expression* l, const Expression* r) const;
    const Expression* Eq(const Expression* l, const Expression* r) const;
    const Expression* Ne(const Expression* l, const Expression* r) const;
    const Expression* Lt(const Expression* l, const Expression* r) const;
    const Expression* Le(const Expression* l, const Expression* r) const;
    const Expression* Gt(const Expression* l, const Expression* r) const;
    const Expression* Ge(const Expression* l, const Expression* r) const;
    const Expression* Complement(const Expression* operand) const;
    const Expression* AddressOf(const Expression* operand) const;
    const Expression* Deref(const Expression* operand) const;
    const Expression* Index(const Expression* object, const Expression* index) const;
    const Expression* Member(const Expression* object, std::string_view member) const;
    const Expression* Member(const Expression* object, Symbol member) const;

    // Statements.

    /// `let name = value;`
    const Statement* Let(Symbol name, const Expression* value) const;
    const Statement* Let(std::string_view name, const Expression* value) const;
    /// `let name : type = value;`
    const Statement* Let(Symbol name, Type type, const Expression* value) const;
    /// `var name : type = value;`; either may be missing.
    const Statement* Var(Symbol name, Type type, const Expression* value = nullptr) const;
    const Statement* Var(std::string_view name, Type type, const Expression* value = nullptr) const;
    const Statement* Assign(const Expression* lhs, const Expression* rhs) const;
    const Statement* Return(const Expression* value = nullptr) const;
    const Statement* CallStatement(const CallExpression* call) const;
    const BlockStatement* Block(VectorRef<const Statement*> statements) const;
    /// `if (condition) { body } else { otherwise }`; `otherwise` may be null.
    const Statement* If(const Expression* condition,
                        const BlockStatement* body,
                        const BlockStatement* otherwise = nullptr) const;

    // Declarations.

    const Parameter* Param(Symbol name, Type type) const;
    const Parameter* Param(std::string_view name, Type type) const;

    ProgramBuilder& b;

  private:
    template <typename... ARGS>
    static Vector<const Expression*, 4> Args(ARGS... args) {
        static_assert((std::is_convertible_v<ARGS, const Expression*> && ...),
                      "every argument must be an expression");
        return Vector<const Expression*, 4>{static_cast<const Expression*>(args)...};
    }
};

}  // namespace kest::ast::transform

#endif  // SRC_KEST_LANG_WGSL_AST_TRANSFORM_SHORTHAND_BUILDER_H_
