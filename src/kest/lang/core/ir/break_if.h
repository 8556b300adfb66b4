// ir::BreakIf: ends a loop's continuing block: leaves the loop on a condition, else iterates.

#ifndef SRC_KEST_LANG_CORE_IR_BREAK_IF_H_
#define SRC_KEST_LANG_CORE_IR_BREAK_IF_H_

#include <string>

#include "kest/lang/core/ir/terminator.h"

namespace kest::core::ir {

class Loop;

/// Operand 0 is the condition, the arguments follow.
class BreakIf final : public Castable<BreakIf, Terminator> {
  public:
    KEST_CLASS_RECORD(kest::core::ir::BreakIf);

    static constexpr size_t kConditionOperandOffset = 0;
    static constexpr size_t kArgsOperandOffset = 1;

    BreakIf(Value* condition, ir::Loop* loop, VectorRef<Value*> args = {});
    ~BreakIf() = default;

    std::string FriendlyName() const { return "break_if"; }
    BreakIf* Clone(CloneContext& ctx);
    Slice<Value* const> Args() const { return OperandsFrom(kArgsOperandOffset); }

    Value* Condition() const { return OperandAt(kConditionOperandOffset); }
    ir::Loop* Loop() const { return loop_; }

  private:
    ir::Loop* loop_ = nullptr;
};

}  // namespace kest::core::ir

#endif  // SRC_KEST_LANG_CORE_IR_BREAK_IF_H_
