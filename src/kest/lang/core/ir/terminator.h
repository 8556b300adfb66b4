// ir::Terminator: the base of the instructions that end a block.

#ifndef SRC_KEST_LANG_CORE_IR_TERMINATOR_H_
#define SRC_KEST_LANG_CORE_IR_TERMINATOR_H_

#include "kest/lang/core/ir/operand_instruction.h"

namespace kest::core::ir {

/// Ends a block and says where control goes; its arguments are the values it carries there.
class Terminator : public Castable<Terminator, OperandInstruction<1, 0>> {
  public:
    KEST_CLASS_RECORD(kest::core::ir::Terminator);

    ~Terminator() = default;

    /// The operations of Terminator class T: the common ones and its Args, when it has its own.
    template <typename T>
    static constexpr InstructionClassOps kKestClassOps = CommonOpsWithArgs<Terminator, T>();

    /// The arguments: the operands from the first, unless the kind has its own, which this calls
    /// through its class operations.
    Slice<Value* const> Args() const {
        const auto args = ClassOps().args;
        return args != nullptr ? args(*this) : OperandsFrom(0);
    }

  protected:
    // Inline, so that a kind's constructor sets the class record once for its base levels.
    Terminator() = default;
};

}  // namespace kest::core::ir

#endif  // SRC_KEST_LANG_CORE_IR_TERMINATOR_H_
