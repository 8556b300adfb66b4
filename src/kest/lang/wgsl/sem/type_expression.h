// TypeExpression: an expression that names a type.

#ifndef SRC_KEST_LANG_WGSL_SEM_TYPE_EXPRESSION_H_
#define SRC_KEST_LANG_WGSL_SEM_TYPE_EXPRESSION_H_

#include "kest/lang/wgsl/sem/expression.h"

namespace kest::core::type {
class Type;
}  // namespace kest::core::type

namespace kest::sem {

/// An expression that names a type, such as `vec3<f32>` or the name of a structure.
class TypeExpression final : public Castable<TypeExpression, Expression> {
  public:
    KEST_CLASS_RECORD(kest::sem::TypeExpression);

    TypeExpression(const ast::Expression* declaration,
                   const Statement* statement,
                   const core::type::Type* type);

    /// The type that the expression names.
    const core::type::Type* Type() const { return type_; }

  private:
    const core::type::Type* const type_;
};

}  // namespace kest::sem

#endif  // SRC_KEST_LANG_WGSL_SEM_TYPE_EXPRESSION_H_
