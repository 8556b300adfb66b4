// sem::AccessorExpression: the base of index and member accesses, with their object.

#ifndef SRC_KEST_LANG_WGSL_SEM_ACCESSOR_EXPRESSION_H_
#define SRC_KEST_LANG_WGSL_SEM_ACCESSOR_EXPRESSION_H_

#include "kest/lang/wgsl/sem/value_expression.h"

namespace kest::ast {
class AccessorExpression;
}  // namespace kest::ast

namespace kest::sem {

/// The base of index and member accesses.
class AccessorExpression : public Castable<AccessorExpression, ValueExpression> {
  public:
    KEST_CLASS_RECORD(kest::sem::AccessorExpression);

    /// The root of an access is that of its object: a `root_identifier` given must be it (an
    /// internal compiler error otherwise).
    AccessorExpression(const ast::AccessorExpression* declaration,
                       const core::type::Type* type,
                       core::EvaluationStage stage,
                       const ValueExpression* object,
                       const Statement* statement,
                       const core::constant::Value* constant,
                       bool has_side_effects,
                       const Variable* root_identifier = nullptr);

    const ast::AccessorExpression* Declaration() const;

    /// The value being accessed. It is kept in the root's place, as the root is found through it.
    const ValueExpression* Object() const { return RootOperand(); }
};

}  // namespace kest::sem

#endif  // SRC_KEST_LANG_WGSL_SEM_ACCESSOR_EXPRESSION_H_
