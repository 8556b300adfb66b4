// sem::Call: the stage check against its target on construction, and its syntax node.

#include "kest/lang/wgsl/sem/call.h"

#include "kest/lang/wgsl/ast/call_expression.h"
#include "kest/lang/wgsl/sem/call_target.h"
#include "kest/utils/ice/ice.h"

namespace kest::sem {

Call::Call(const ast::CallExpression* declaration,
           const CallTarget* target,
           core::EvaluationStage stage,
           VectorRef<const ValueExpression*> arguments,
           const Statement* statement,
           const core::constant::Value* constant,
           bool has_side_effects)
    : Base(declaration,
           target ? target->ReturnType() : nullptr,
           stage,
           statement,
           constant,
           has_side_effects),
      target_(target),
      arguments_(arguments) {
    // Spelled out so that a null target is reported the same way instead of read.
    if (!((target != nullptr && target->Stage() <= stage) ||
          (stage == core::EvaluationStage::kNotEvaluated))) {
        KEST_ICE << "KEST_ASSERT((target->Stage() <= stage) || "
                    "(stage == core::EvaluationStage::kNotEvaluated))";
    }
}

Call::~Call() = default;

const ast::CallExpression* Call::Declaration() const {
    return static_cast<const ast::CallExpression*>(Base::Declaration());
}

}  // namespace kest::sem
