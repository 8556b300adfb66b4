// ir::Call: the base of every call-like instruction.

#ifndef SRC_KEST_LANG_CORE_IR_CALL_H_
#define SRC_KEST_LANG_CORE_IR_CALL_H_

#include "kest/lang/core/ir/operand_instruction.h"

namespace kest::core::ir {

/// An instruction whose operands are the inputs of a call, with at most one result. A call has no
/// room to make its result in place: the result of a dialect's call is handed over to the call
/// that replaces it, whose room would go unused.
class Call : public Castable<Call, OperandInstruction<4, 1, /* R */ false>> {
  public:
    KEST_CLASS_RECORD(kest::core::ir::Call);

    ~Call() = default;

    /// The operations of Call class T: the common ones and its Args, when it has its own.
    template <typename T>
    static constexpr InstructionClassOps kKestClassOps = CommonOpsWithArgs<Call, T>();

    /// The arguments: the operands from the first, unless the kind has its own, which this calls
    /// through its class operations.
    Slice<Value* const> Args() const {
        const auto args = ClassOps().args;
        return args != nullptr ? args(*this) : OperandsFrom(0);
    }

  protected:
    Call();
};

}  // namespace kest::core::ir

#endif  // SRC_KEST_LANG_CORE_IR_CALL_H_
