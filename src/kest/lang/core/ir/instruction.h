// ir::Instruction: the base of every IR instruction, with its links into a block.

#ifndef SRC_KEST_LANG_CORE_IR_INSTRUCTION_H_
#define SRC_KEST_LANG_CORE_IR_INSTRUCTION_H_

#include <cstdint>
#include <string>

#include "kest/lang/core/ir/list_view.h"
#include "kest/utils/casting/castable.h"
#include "kest/utils/containers/vector.h"

namespace kest::core::ir {

class Block;
class CloneContext;
class InstructionResult;
class Value;

/// The base of every instruction. Instructions are made in the instruction arena of a module and
/// never freed on their own: Destroy unlinks and marks them.
class Instruction : public Castable<Instruction> {
    // First, so that the flags fill the four bytes after the class record.
    uint32_t flags_ = 0;

  public:
    KEST_CLASS_RECORD(kest::core::ir::Instruction);

    /// The bits of the flags.
    enum Flag : uint32_t {
        kDead = 1u << 0,
        /// Loads, stores, calls and control instructions: they keep their order.
        kSequenced = 1u << 1,
        /// The result list holds one result in place (see OperandInstruction).
        kOneResult = 1u << 2,
        /// The result list lives in a heap array.
        kHeapResults = 1u << 3,
        /// The operands live in a heap block (see OperandInstruction).
        kHeapOperands = 1u << 4,
    };

    virtual ~Instruction();

    /// Replaces operand `index` with `value` (may be null).
    virtual void SetOperand(size_t index, Value* value) = 0;
    /// The operands in order; an absent operand is null.
    virtual ListView<Value*> Operands() const = 0;
    virtual bool HasResults() const;
    virtual bool HasMultiResults() const;
    /// The single result; null when there are none or several.
    virtual InstructionResult* Result() const;
    virtual ListView<InstructionResult*> Results() const;
    /// Detaches the instruction from its block and its operands, kills its results, and marks it
    /// dead.
    virtual void Destroy();
    /// The kind's name, as messages and the disassembly write it.
    virtual std::string FriendlyName() const = 0;
    /// A copy made in the module of `ctx`, in no block.
    virtual Instruction* Clone(CloneContext& ctx) = 0;

    /// For the values' use lists: where the use of operand `index` sits in its value's list.
    virtual void SetUseHint(size_t index, uint32_t position) = 0;
    /// The position last recorded for the use of operand `index`; a hint, to be checked.
    virtual uint32_t UseHint(size_t index) const = 0;

    bool Alive() const { return (flags_ & kDead) == 0; }
    bool Sequenced() const { return (flags_ & kSequenced) != 0; }
    /// For the validator only: the number of the last validation whose walk reached the
    /// instruction (see Module::last_validation_mark). The orphan check reads it instead of a set
    /// of every instruction.
    uint8_t ValidatorMark() const { return static_cast<uint8_t>(flags_ >> kMarkShift); }
    void SetValidatorMark(uint8_t mark) {
        flags_ = (flags_ & ~(0xffu << kMarkShift)) | (uint32_t{mark} << kMarkShift);
    }
    ir::Block* Block() const { return block_; }

    /// Links this instruction, which is in no block, right before `before`.
    void InsertBefore(Instruction* before);
    /// Links this instruction, which is in no block, right after `after`.
    void InsertAfter(Instruction* after);
    /// Puts `replacement`, which is in no block, in this instruction's place.
    void ReplaceWith(Instruction* replacement);
    /// Unlinks this instruction from its block.
    void Remove();

    /// The next and previous instructions of the same block; null at the ends and outside any
    /// block. Written by the block.
    Instruction* next = nullptr;
    Instruction* prev = nullptr;

  protected:
    // Inline, so that the kinds' constructors see the flags start empty.
    Instruction() = default;

    void SetFlag(Flag flag) { flags_ |= flag; }
    uint32_t Flags() const { return flags_; }
    uint32_t& MutableFlags() { return flags_; }

    /// Eight bits of the flags that a kind keeps a small field of its own in (a binary
    /// instruction's operation), where a member would grow the object by a padded word.
    uint8_t KindBits() const { return static_cast<uint8_t>(flags_ >> kKindShift); }
    void SetKindBits(uint8_t bits) {
        flags_ = (flags_ & ~(0xffu << kKindShift)) | (uint32_t{bits} << kKindShift);
    }

  private:
    static constexpr uint32_t kMarkShift = 8;
    static constexpr uint32_t kKindShift = 16;

  protected:
  private:
    friend class ir::Block;

    ir::Block* block_ = nullptr;
};

}  // namespace kest::core::ir

#endif  // SRC_KEST_LANG_CORE_IR_INSTRUCTION_H_
