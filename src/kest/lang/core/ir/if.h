// ir::If: runs its true block or its false block on a condition.

#ifndef SRC_KEST_LANG_CORE_IR_IF_H_
#define SRC_KEST_LANG_CORE_IR_IF_H_

#include <string>

#include "kest/lang/core/ir/control_instruction.h"

namespace kest::core::ir {

/// Operand 0 is the condition.
class If final : public Castable<If, ControlInstruction> {
  public:
    KEST_CLASS_RECORD(kest::core::ir::If);

    static constexpr size_t kConditionOperandOffset = 0;

    If(Value* condition, ir::Block* true_block, ir::Block* false_block);
    ~If() = default;

    std::string FriendlyName() const { return "if"; }
    If* Clone(CloneContext& ctx);
    void ForeachBlock(const std::function<void(ir::Block*)>& fn) const;

    Value* Condition() const { return OperandAt(kConditionOperandOffset); }
    ir::Block* True() const { return true_; }
    ir::Block* False() const { return false_; }

  private:
    ir::Block* true_ = nullptr;
    ir::Block* false_ = nullptr;
};

}  // namespace kest::core::ir

#endif  // SRC_KEST_LANG_CORE_IR_IF_H_
