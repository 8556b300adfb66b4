// sem::Call: a call of a function, builtin, value constructor or conversion.

#ifndef SRC_KEST_LANG_WGSL_SEM_CALL_H_
#define SRC_KEST_LANG_WGSL_SEM_CALL_H_

#include "kest/lang/wgsl/sem/value_expression.h"
#include "kest/utils/containers/vector.h"

namespace kest::ast {
class CallExpression;
}  // namespace kest::ast

namespace kest::sem {

class CallTarget;

/// A call of a function, a builtin, a value constructor or a value conversion.
class Call final : public Castable<Call, ValueExpression> {
  public:
    KEST_CLASS_RECORD(kest::sem::Call);

    /// The call has the target's return type. `stage` may not precede the target's stage unless
    /// the call is never evaluated.
    Call(const ast::CallExpression* declaration,
         const CallTarget* target,
         core::EvaluationStage stage,
         VectorRef<const ValueExpression*> arguments,
         const Statement* statement,
         const core::constant::Value* constant,
         bool has_side_effects);
    ~Call() override;

    const ast::CallExpression* Declaration() const;

    const CallTarget* Target() const { return target_; }

    /// The arguments after materialization and loads, in order.
    VectorRef<const ValueExpression*> Arguments() const { return arguments_; }

  private:
    const CallTarget* const target_;
    /// Room for four in place: a call with more arguments is rare.
    const Vector<const ValueExpression*, 4> arguments_;
};

}  // namespace kest::sem

#endif  // SRC_KEST_LANG_WGSL_SEM_CALL_H_
