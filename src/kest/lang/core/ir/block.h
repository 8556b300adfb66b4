// ir::Block: an ordered list of instructions that ends in a terminator.

#ifndef SRC_KEST_LANG_CORE_IR_BLOCK_H_
#define SRC_KEST_LANG_CORE_IR_BLOCK_H_

#include <cstdint>

#include "kest/lang/core/ir/instruction.h"
#include "kest/utils/casting/castable.h"

namespace kest::core::ir {

class CloneContext;
class ControlInstruction;
class Terminator;

/// A doubly linked list of instructions, owned by a function body, a control instruction or the
/// module (its root block).
class Block : public Castable<Block> {
    // First, so that the count fills the four bytes after the class record. A block cannot hold
    // four billion instructions: they would not fit in memory.
    uint32_t count_ = 0;

  public:
    KEST_CLASS_RECORD(kest::core::ir::Block);

    /// Walks the instructions forwards. The next instruction is read before the current one is
    /// handed out, so the current one may be removed or destroyed during the walk.
    class Iterator {
      public:
        explicit Iterator(Instruction* current)
            : current_(current), next_(current != nullptr ? current->next.Get() : nullptr) {}
        Instruction* operator*() const { return current_; }
        Iterator& operator++() {
            current_ = next_;
            next_ = current_ != nullptr ? current_->next.Get() : nullptr;
            return *this;
        }
        bool operator==(const Iterator& other) const { return current_ == other.current_; }

      private:
        Instruction* current_;
        Instruction* next_;
    };

    /// Inline: the builder makes two blocks for every if.
    Block() = default;
    /// Not virtual: the block arena destroys each block as its own class, through its class
    /// record, so that blocks need no virtual table. A block holds nothing to free, so the arena
    /// leaves the plain ones as they are when it is emptied.
    ~Block() = default;

    /// Blocks are copied with CloneInto; this reports and returns null.
    Block* Clone(CloneContext& ctx);
    /// Appends copies of this block's instructions to `out`, mapping their results. A multi-in
    /// block copies its parameters to `out`, which must be one too, first.
    void CloneInto(CloneContext& ctx, Block* out);

    /// Inline: lowering appends nearly every instruction it makes, and an instruction in no block
    /// has no neighbours, so the usual case sets three null links and two counts.
    [[gnu::always_inline]] Instruction* Append(Instruction* inst) {
        if (inst == nullptr || !inst->block_.IsNull() || !inst->next.IsNull()) [[unlikely]] {
            return AppendOther(inst);
        }
        inst->block_.SetFromNullTo(this);
        count_++;
        Instruction* const last = last_;
        if (last != nullptr) {
            NearLink<Instruction>::SetNeighboursFromNull(last->next, last, inst->prev, inst);
        } else {
            first_ = inst;
        }
        last_ = inst;
        return inst;
    }
    Instruction* Prepend(Instruction* inst);
    void InsertBefore(Instruction* before, Instruction* inst);
    void InsertAfter(Instruction* after, Instruction* inst);
    /// Puts `inst` in the place of `target`, which leaves the block.
    void Replace(Instruction* target, Instruction* inst);
    void Remove(Instruction* inst);
    /// Moves the instructions after `after`, which stays, to the end of `to`, in their order, in
    /// one walk that sets their block; their links to each other stay as they are. `to` must not
    /// lie inside one of the moved instructions.
    void MoveTailTo(Instruction* after, Block* to);
    /// Destroys every instruction of the block.
    void Destroy();

    Instruction* Front() const { return first_; }
    Instruction* Back() const { return last_; }
    uint64_t Length() const { return count_; }
    bool IsEmpty() const { return count_ == 0; }
    Iterator begin() const { return Iterator(first_); }
    Iterator end() const { return Iterator(nullptr); }

    /// The last instruction when it is a terminator, else null.
    ir::Terminator* Terminator() const;

    ControlInstruction* Parent() const { return parent_; }
    void SetParent(ControlInstruction* parent) { parent_ = parent; }

  private:
    void Link(Instruction* inst) { inst->block_ = this; }

    /// Append for an instruction that is null, in a block already, or still has a next link.
    [[gnu::noinline]] Instruction* AppendOther(Instruction* inst);

    /// CloneInto for the instructions alone.
    void CloneInstructionsInto(CloneContext& ctx, Block* out);

    /// Whether `inst`, in no block, may take a place beside `anchor` of this block; raises an
    /// internal compiler error when it may not. Inline for the usual answer.
    [[gnu::always_inline]] bool CanPlaceBeside(const Instruction* anchor,
                                               const Instruction* inst) const {
        if (anchor != nullptr && inst != nullptr && inst->block_.IsNull() &&
            anchor->block_.Get() == this) [[likely]] {
            return true;
        }
        return ReportMisplacement(anchor, inst);
    }
    /// CanPlaceBeside where `inst` may not take the place: names what is wrong.
    [[gnu::noinline]] bool ReportMisplacement(const Instruction* anchor,
                                              const Instruction* inst) const;

    Instruction* first_ = nullptr;
    Instruction* last_ = nullptr;
    ControlInstruction* parent_ = nullptr;
};

}  // namespace kest::core::ir

#endif  // SRC_KEST_LANG_CORE_IR_BLOCK_H_
