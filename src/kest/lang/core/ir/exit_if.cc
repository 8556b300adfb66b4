// ir::ExitIf: construction, target and copying.

#include "kest/lang/core/ir/exit_if.h"

#include "kest/lang/core/ir/clone_context.h"
#include "kest/lang/core/ir/if.h"
#include "kest/lang/core/ir/module.h"

namespace kest::core::ir {

// Ties an exit to its if through the base class, which updates the exit sets of the old and new if
// upon retargeting.
ExitIf::ExitIf(ir::If* target, VectorRef<Value*> args) {
    SetNewControlInstruction(target);
    AddOperands(0, args);
}

ir::If* ExitIf::If() const {
    return kest::As<ir::If>(ControlInstruction());
}

void ExitIf::SetIf(ir::If* target) {
    SetControlInstruction(target);
}

ExitIf* ExitIf::Clone(CloneContext& ctx) {
    auto args = ctx.Remap<Value, 4>(Args());
    // Construction also enters the copy in the exit set of the remapped if.
    return ctx.ir.instruction_arena.Create<ExitIf>(ctx.Remap(If()), args);
}

}  // namespace kest::core::ir
