// ir::Call: the base of every call-like instruction.

#ifndef SRC_KEST_LANG_CORE_IR_CALL_H_
#define SRC_KEST_LANG_CORE_IR_CALL_H_

#include "kest/lang/core/ir/operand_instruction.h"

namespace kest::core::ir {

/// An instruction whose operands are the inputs of a call, with at most one result.
class Call : public Castable<Call, OperandInstruction<4, 1>> {
  public:
    KEST_CLASS_RECORD(kest::core::ir::Call);

    ~Call() override;

    /// The arguments: every operand, unless a kind says otherwise.
    virtual Slice<Value* const> Args() const { return OperandsFrom(0); }

  protected:
    Call();
};

}  // namespace kest::core::ir

#endif  // SRC_KEST_LANG_CORE_IR_CALL_H_
