// ir::Exit: the base of the terminators that leave an if, a loop or a switch.

#ifndef SRC_KEST_LANG_CORE_IR_EXIT_H_
#define SRC_KEST_LANG_CORE_IR_EXIT_H_

#include "kest/lang/core/ir/control_instruction.h"
#include "kest/lang/core/ir/terminator.h"

namespace kest::core::ir {

/// Leaves its control instruction, whose results receive the arguments. The exit is in the set of
/// exits of its control instruction from construction until it is retargeted or destroyed.
class Exit : public Castable<Exit, Terminator> {
  public:
    KEST_CLASS_RECORD(kest::core::ir::Exit);

    ~Exit() = default;

    ir::ControlInstruction* ControlInstruction() const { return ctrl_inst_; }
    /// Moves the exit to the set of exits of `ctrl_inst` (may be null).
    void SetControlInstruction(ir::ControlInstruction* ctrl_inst);

  protected:
    friend class Instruction;

    // Inline, so that a kind's constructor sets the class record once for its base levels.
    Exit() = default;
    /// SetControlInstruction for a new exit, which is in no set of exits: it joins the set of
    /// `ctrl_inst` (may be null) without a search of it. Inline: lowering makes an exit for
    /// every branch of an if and a switch.
    void SetNewControlInstruction(ir::ControlInstruction* ctrl_inst) {
        if (ctrl_inst_ != nullptr) [[unlikely]] {
            SetControlInstruction(ctrl_inst);
            return;
        }
        ctrl_inst_ = ctrl_inst;
        if (ctrl_inst != nullptr) {
            ctrl_inst->exits_.Push(this);
        }
    }

    /// Leaves the control instruction's set of exits, then destroys the terminator.
    void DestroyOwn();

  private:
    ir::ControlInstruction* ctrl_inst_ = nullptr;
};

}  // namespace kest::core::ir

#endif  // SRC_KEST_LANG_CORE_IR_EXIT_H_
