// Materialize: the conversion of an abstract-typed value to a concrete type.

#ifndef SRC_KEST_LANG_WGSL_SEM_MATERIALIZE_H_
#define SRC_KEST_LANG_WGSL_SEM_MATERIALIZE_H_

#include "kest/lang/wgsl/sem/value_expression.h"

namespace kest::sem {

/// The conversion of an abstract-typed value to a concrete type, where the context asks for one.
/// It stands in for the expression it wraps and shares its syntax node.
class Materialize final : public Castable<Materialize, ValueExpression> {
  public:
    KEST_CLASS_RECORD(kest::sem::Materialize);

    /// With a constant the materialization is a constant; without, it is never evaluated.
    Materialize(const ValueExpression* expr,
                const Statement* statement,
                const core::type::Type* type,
                const core::constant::Value* constant);

    /// The expression that was materialized.
    const ValueExpression* Expr() const { return RootOperand(); }
};

}  // namespace kest::sem

#endif  // SRC_KEST_LANG_WGSL_SEM_MATERIALIZE_H_
