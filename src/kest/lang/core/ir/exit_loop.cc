// ir::ExitLoop: construction, target and copying.

#include "kest/lang/core/ir/exit_loop.h"

#include "kest/lang/core/ir/clone_context.h"
#include "kest/lang/core/ir/loop.h"
#include "kest/lang/core/ir/module.h"

namespace kest::core::ir {

// Binds an exit to a loop: construction joins the loop's exit set directly, while retargeting
// first leaves the old loop's set.
ExitLoop::ExitLoop(ir::Loop* target, VectorRef<Value*> args) {
    SetNewControlInstruction(target);
    AddOperands(0, args);
}

ir::Loop* ExitLoop::Loop() const {
    return kest::As<ir::Loop>(ControlInstruction());
}

void ExitLoop::SetLoop(ir::Loop* target) {
    SetControlInstruction(target);
}

ExitLoop* ExitLoop::Clone(CloneContext& ctx) {
    // Arguments are remapped too, so the copy carries the clone's values out of the loop.
    auto args = ctx.Remap<Value, 4>(Args());
    return ctx.ir.instruction_arena.Create<ExitLoop>(ctx.Remap(Loop()), args);
}

}  // namespace kest::core::ir
