// ir::Call: the base of every call-like instruction.

#ifndef SRC_KEST_LANG_CORE_IR_CALL_H_
#define SRC_KEST_LANG_CORE_IR_CALL_H_

#include "kest/lang/core/ir/operand_instruction.h"

namespace kest::core::ir {

/// An instruction whose operands are the inputs of a call, with at most one result, which the
/// builder makes in the call's own room: lowering makes a call for most builtins, and a result
/// of its own in the value arena cost each of them an allocation. (A dialect call that takes over
/// the result of the call it replaces leaves its room unused.)
class Call : public Castable<Call, OperandInstruction<4, 1>> {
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
    // Inline, so that a kind's constructor sets the class record once for all its levels.
    Call() = default;
};

}  // namespace kest::core::ir

#endif  // SRC_KEST_LANG_CORE_IR_CALL_H_
