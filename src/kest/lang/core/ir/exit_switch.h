// ir::ExitSwitch: leaves a switch, carrying the values of its results.

#ifndef SRC_KEST_LANG_CORE_IR_EXIT_SWITCH_H_
#define SRC_KEST_LANG_CORE_IR_EXIT_SWITCH_H_

#include <string>

#include "kest/lang/core/ir/exit.h"

namespace kest::core::ir {

class Switch;

/// The arguments are all the operands.
class ExitSwitch final : public Castable<ExitSwitch, Exit> {
  public:
    KEST_CLASS_RECORD(kest::core::ir::ExitSwitch);

    ExitSwitch(ir::Switch* target, VectorRef<Value*> args = {});
    ~ExitSwitch() = default;

    std::string FriendlyName() const { return "exit_switch"; }
    ExitSwitch* Clone(CloneContext& ctx);

    ir::Switch* Switch() const;
    void SetSwitch(ir::Switch* target);
};

}  // namespace kest::core::ir

#endif  // SRC_KEST_LANG_CORE_IR_EXIT_SWITCH_H_
