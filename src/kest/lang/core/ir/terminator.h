// ir::Terminator: the base of the instructions that end a block.

#ifndef SRC_KEST_LANG_CORE_IR_TERMINATOR_H_
#define SRC_KEST_LANG_CORE_IR_TERMINATOR_H_

#include "kest/lang/core/ir/operand_instruction.h"

namespace kest::core::ir {

/// Ends a block and says where control goes; its arguments are the values it carries there.
class Terminator : public Castable<Terminator, OperandInstruction<1, 0>> {
  public:
    KEST_CLASS_RECORD(kest::core::ir::Terminator);

    ~Terminator() override;

    /// The operands that are arguments: all of them, unless a kind says otherwise.
    virtual Slice<Value* const> Args() const { return OperandsFrom(0); }

  protected:
    Terminator();
};

}  // namespace kest::core::ir

#endif  // SRC_KEST_LANG_CORE_IR_TERMINATOR_H_
