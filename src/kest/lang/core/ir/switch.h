// ir::Switch: runs the case whose selectors hold the condition's value.

#ifndef SRC_KEST_LANG_CORE_IR_SWITCH_H_
#define SRC_KEST_LANG_CORE_IR_SWITCH_H_

#include <string>

#include "kest/lang/core/ir/control_instruction.h"

namespace kest::core::ir {

class Constant;

/// Operand 0 is the condition.
class Switch final : public Castable<Switch, ControlInstruction> {
  public:
    KEST_CLASS_RECORD(kest::core::ir::Switch);

    /// One selector of a case; a null value is the default selector.
    struct CaseSelector {
        ir::Constant* value = nullptr;
        bool IsDefault() const { return value == nullptr; }
    };

    /// The selectors and the block of one case.
    struct Case {
        Vector<CaseSelector, 1> selectors;
        ir::Block* block = nullptr;
        ir::Block* Block() const { return block; }
    };

    static constexpr size_t kConditionOperandOffset = 0;

    explicit Switch(Value* cond);
    ~Switch();

    std::string FriendlyName() const { return "switch"; }
    Switch* Clone(CloneContext& ctx);
    void ForeachBlock(const std::function<void(ir::Block*)>& fn) const;

    Value* Condition() const { return OperandAt(kConditionOperandOffset); }
    Vector<Case, 2>& Cases() { return cases_; }
    const Vector<Case, 2>& Cases() const { return cases_; }

  private:
    Vector<Case, 2> cases_;
};

}  // namespace kest::core::ir

#endif  // SRC_KEST_LANG_CORE_IR_SWITCH_H_
