// ir::ExitSwitch: construction, target and copying.

#include "kest/lang/core/ir/exit_switch.h"

#include "kest/lang/core/ir/clone_context.h"
#include "kest/lang/core/ir/module.h"
#include "kest/lang/core/ir/switch.h"

namespace kest::core::ir {

// Connects an exit with its switch; the target is stored once, in the base class, and cast back to
// a switch on reading.
ExitSwitch::ExitSwitch(ir::Switch* target, VectorRef<Value*> args) {
    SetNewControlInstruction(target);
    AddOperands(0, args);
}

ir::Switch* ExitSwitch::Switch() const {
    return kest::As<ir::Switch>(ControlInstruction());
}

void ExitSwitch::SetSwitch(ir::Switch* target) {
    SetControlInstruction(target);
}

ExitSwitch* ExitSwitch::Clone(CloneContext& ctx) {
    auto args = ctx.Remap<Value, 4>(Args());
    // Creating the copy registers it with the remapped switch, so no separate SetSwitch call is
    // needed.
    return ctx.ir.instruction_arena.Create<ExitSwitch>(ctx.Remap(Switch()), args);
}

}  // namespace kest::core::ir
