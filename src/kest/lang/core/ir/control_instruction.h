// ir::ControlInstruction: the base of if, loop and switch, which own blocks and know their exits.

#ifndef SRC_KEST_LANG_CORE_IR_CONTROL_INSTRUCTION_H_
#define SRC_KEST_LANG_CORE_IR_CONTROL_INSTRUCTION_H_

#include <functional>

#include "kest/lang/core/ir/inline_list.h"
#include "kest/lang/core/ir/operand_instruction.h"

namespace kest::core::ir {

class Block;
class Exit;

/// A structured control instruction. Its results receive the values that its exits carry.
class ControlInstruction
    : public Castable<ControlInstruction, OperandInstruction<1, 1, /* R */ false>> {
  public:
    KEST_CLASS_RECORD(kest::core::ir::ControlInstruction);

    ~ControlInstruction() = default;

    /// The operations of control instruction class T: the common ones and its ForeachBlock.
    template <typename T>
    static constexpr InstructionClassOps kKestClassOps = [] {
        InstructionClassOps ops = CommonOps<T>();
        if constexpr (instruction_detail::kNotRoot<ControlInstruction, &T::ForeachBlock>) {
            ops.foreach_block = [](const Instruction& inst,
                                   const std::function<void(ir::Block*)>& fn) {
                static_cast<const T&>(inst).T::ForeachBlock(fn);
            };
        }
        return ops;
    }();

    /// Calls `fn` with each block the instruction owns, in order. Each kind declares its own;
    /// this one calls the instruction's through its class operations.
    void ForeachBlock(const std::function<void(ir::Block*)>& fn) const {
        ClassOps().foreach_block(*this, fn);
    }

    void AddExit(Exit* exit);
    void RemoveExit(Exit* exit);
    /// The exits, in the order they were added: a list rather than a hash set, so that walks
    /// over it do not depend on addresses.
    ListView<Exit*> Exits() const { return exits_; }

  protected:
    friend class Instruction;

    // Inline, so that a kind's constructor sets the class record once for its base levels.
    ControlInstruction() { SetFlag(kSequenced); }

    /// Clears the operands, destroys the instruction and then everything in its blocks.
    void DestroyOwn();

  private:
    friend class Exit;

    InlineList<Exit*, 2> exits_;
};

}  // namespace kest::core::ir

#endif  // SRC_KEST_LANG_CORE_IR_CONTROL_INSTRUCTION_H_
