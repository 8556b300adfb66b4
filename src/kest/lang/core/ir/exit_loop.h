// ir::ExitLoop: leaves a loop, carrying the values of its results.

#ifndef SRC_KEST_LANG_CORE_IR_EXIT_LOOP_H_
#define SRC_KEST_LANG_CORE_IR_EXIT_LOOP_H_

#include <string>

#include "kest/lang/core/ir/exit.h"

namespace kest::core::ir {

class Loop;

/// The arguments are all the operands.
class ExitLoop final : public Castable<ExitLoop, Exit> {
  public:
    KEST_CLASS_RECORD(kest::core::ir::ExitLoop);

    ExitLoop(ir::Loop* target, VectorRef<Value*> args = {});
    ~ExitLoop() = default;

    std::string FriendlyName() const { return "exit_loop"; }
    ExitLoop* Clone(CloneContext& ctx);

    ir::Loop* Loop() const;
    void SetLoop(ir::Loop* target);
};

}  // namespace kest::core::ir

#endif  // SRC_KEST_LANG_CORE_IR_EXIT_LOOP_H_
