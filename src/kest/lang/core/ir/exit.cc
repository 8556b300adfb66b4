// ir::Exit: keeping an exit in the set of exits of its control instruction.

#include "kest/lang/core/ir/exit.h"

#include "kest/lang/core/ir/control_instruction.h"

namespace kest::core::ir {

void Exit::DestroyOwn() {
    if (ctrl_inst_ != nullptr) {
        ctrl_inst_->RemoveExit(this);
        ctrl_inst_ = nullptr;
    }
    Base::DestroyOwn();
}

void Exit::SetControlInstruction(ir::ControlInstruction* ctrl_inst) {
    if (ctrl_inst_ == ctrl_inst) {
        return;
    }
    if (ctrl_inst_ != nullptr) {
        ctrl_inst_->RemoveExit(this);
    }
    ctrl_inst_ = ctrl_inst;
    if (ctrl_inst_ != nullptr) {
        ctrl_inst_->AddExit(this);
    }
}

}  // namespace kest::core::ir
