// sem::Call: a call of a function, builtin, value constructor or conversion.

#ifndef SRC_KEST_LANG_WGSL_SEM_CALL_H_
#define SRC_KEST_LANG_WGSL_SEM_CALL_H_

#include "kest/lang/wgsl/sem/value_expression.h"
#include "kest/utils/containers/slice.h"
#include "kest/utils/containers/vector.h"

namespace kest {
template <typename T>
class BlockAllocator;
}  // namespace kest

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
    /// the call is never evaluated. The builder passes `arena`, the one the call is made in, where
    /// the arguments are copied.
    Call(BlockAllocator<Node>& arena,
         const ast::CallExpression* declaration,
         const CallTarget* target,
         core::EvaluationStage stage,
         VectorRef<const ValueExpression*> arguments,
         const Statement* statement,
         const core::constant::Value* constant,
         bool has_side_effects);

    const ast::CallExpression* Declaration() const;

    /// Kept in the root's field: a call's value has no root.
    const CallTarget* Target() const { return static_cast<const CallTarget*>(KeptInRootField()); }

    /// The arguments after materialization and loads, in order.
    VectorRef<const ValueExpression*> Arguments() const { return arguments_; }

    /// ProgramBuilder::create passes the arena to the constructor.
    using KeepsListsInArena = Call;

  private:
    /// Exactly as long as the list, in the arena beside the call.
    const kest::Slice<const ValueExpression*> arguments_;
};

}  // namespace kest::sem

#endif  // SRC_KEST_LANG_WGSL_SEM_CALL_H_
