// sem::Call: the stage check against its target on construction, and its syntax node.

#include "kest/lang/wgsl/sem/call.h"

#include "kest/lang/wgsl/ast/call_expression.h"
#include "kest/lang/wgsl/sem/call_target.h"
#include "kest/utils/ice/ice.h"
#include "kest/utils/memory/block_allocator.h"

namespace kest::sem {
namespace {

// Links a call expression to its target and arguments. CopyToArena copies the argument pointers
// into the arena, so the call does not depend on the caller's list, which may be a temporary. The
// constructor takes the call's type from the target, stores the target in the root's field and
// then checks the stages. The arguments themselves are not copied.
kest::Slice<const ValueExpression*> CopyToArena(BlockAllocator<Node>& arena,
                                                VectorRef<const ValueExpression*> arguments) {
    auto* copy = arena.AllocateArray<const ValueExpression*>(arguments.Length());
    size_t i = 0;
    for (const ValueExpression* argument : arguments) {
        copy[i++] = argument;
    }
    return kest::Slice<const ValueExpression*>(copy, i, i);
}

}  // namespace

Call::Call(BlockAllocator<Node>& arena,
           const ast::CallExpression* declaration,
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
      arguments_(CopyToArena(arena, arguments)) {
    // Done before the stage check, so Target() gives the target back even when the check reports a
    // problem.
    KeepInRootField(target);
    // Spelled out so that a null target is reported the same way instead of read.
    if (!((target != nullptr && target->Stage() <= stage) ||
          (stage == core::EvaluationStage::kNotEvaluated))) {
        // Reached when a runtime target is called at the constant stage, for example, or when the
        // target is null and the call is evaluated. The text is compared word for word by the
        // tests.
        KEST_ICE << "KEST_ASSERT((target->Stage() <= stage) || "
                    "(stage == core::EvaluationStage::kNotEvaluated))";
    }
}

// The cast holds because the constructor accepts nothing but an ast::CallExpression.
const ast::CallExpression* Call::Declaration() const {
    return static_cast<const ast::CallExpression*>(Base::Declaration());
}

}  // namespace kest::sem
