// ir::Block: linking, unlinking, destroying and copying the instructions of a block.

#include "kest/lang/core/ir/block.h"

#include "kest/lang/core/ir/clone_context.h"
#include "kest/lang/core/ir/instruction_result.h"
#include "kest/lang/core/ir/multi_in_block.h"
#include "kest/lang/core/ir/terminator.h"
#include "kest/utils/ice/ice.h"
#include "kest/utils/memory/block_allocator.h"

namespace kest::core::ir {

// Keeps the instruction list of a block consistent while it is built, edited, copied and emptied.
// An instruction's block pointer is null exactly while it is in no block, and the placing methods
// accept only such instructions; a refused call raises an assertion and changes nothing. Each edit
// then brings the neighbour links, the first and last pointers and the count into step. Removing
// only unlinks, so the instruction can be placed again, while Destroy also ends its life.
static_assert(kSkipsDestructor<Block>, "the block arena leaves plain blocks undestroyed");

Block* Block::Clone(CloneContext&) {
    KEST_UNREACHABLE << "blocks must be cloned with CloneInto";
    return nullptr;
}

void Block::CloneInto(CloneContext& ctx, Block* out) {
    if (auto* multi_in = As<MultiInBlock>()) {
        // Parameters are copied ahead of the instructions, which may use them as operands.
        multi_in->CloneParamsInto(ctx, out);
        if (out == nullptr) {
            return;
        }
    }
    CloneInstructionsInto(ctx, out);
}

void Block::CloneInstructionsInto(CloneContext& ctx, Block* out) {
    for (Instruction* inst : *this) {
        Instruction* copy = inst->Clone(ctx);
        // An instruction whose Clone returns null is left out of the copy, and its results stay
        // unmapped.
        if (copy == nullptr) {
            continue;
        }
        const ListView<InstructionResult*> results_in = inst->Results();
        const ListView<InstructionResult*> results_out = copy->Results();
        KEST_ASSERT(results_out.Length() == results_in.Length());
        // The bound on both lengths holds even when the assertion above has reported a mismatch
        // and execution goes on; only the pairs present in both lists are mapped.
        for (uint64_t i = 0; i < results_out.Length() && i < results_in.Length(); i++) {
            if (results_in[i] != nullptr && results_out[i] != nullptr) {
                // Mapped before the next instruction is cloned, so that later operands naming this
                // result are remapped to the copy.
                ctx.Replace(results_in[i], results_out[i]);
            }
        }
        out->Append(copy);
    }
}

// Takes the cases that Append turns away. Null and already placed instructions are reported and
// handed back unchanged, so a caller still gets its own pointer; an unplaced one with a leftover
// next link is appended here.
Instruction* Block::AppendOther(Instruction* inst) {
    if (inst == nullptr) {
        KEST_ASSERT(inst);
        return inst;
    }
    if (!inst->block_.IsNull()) {
        KEST_ASSERT(inst->Block() == nullptr);
        return inst;
    }
    // An instruction in no block has no neighbours, and the last one of a block no next: the
    // links set here are null before.
    inst->block_.SetFromNullTo(this);
    count_++;
    // A leftover next link would hang behind the new last instruction, and a forward walk would
    // run on past Back().
    if (!inst->next.IsNull()) [[unlikely]] {
        inst->next = nullptr;
    }
    Instruction* const last = last_;
    if (last != nullptr) {
        inst->prev.SetFromNullTo(last);
        last->next.SetFromNullTo(inst);
    } else {
        first_ = inst;
    }
    last_ = inst;
    return inst;
}

Instruction* Block::Prepend(Instruction* inst) {
    if (inst == nullptr) {
        KEST_ASSERT(inst);
        return inst;
    }
    if (inst->Block() != nullptr) {
        KEST_ASSERT(inst->Block() == nullptr);
        return inst;
    }
    Link(inst);
    count_++;
    inst->next = first_;
    inst->prev = nullptr;
    if (first_ != nullptr) {
        first_->prev = inst;
    } else {
        last_ = inst;
    }
    // Set last, because the lines above still need the old front as the new instruction's next
    // neighbour.
    first_ = inst;
    return inst;
}

// Tests the conditions of CanPlaceBeside one at a time, so that the message names the first that
// fails. The null tests must come first, since the later ones read through both pointers.
bool Block::ReportMisplacement(const Instruction* anchor, const Instruction* inst) const {
    if (anchor == nullptr) {
        KEST_ASSERT(anchor);
        return false;
    }
    if (inst == nullptr) {
        KEST_ASSERT(inst);
        return false;
    }
    if (anchor->Block() != this) {
        KEST_ASSERT(anchor->Block() == this);
        return false;
    }
    if (inst->Block() != nullptr) {
        KEST_ASSERT(inst->Block() == nullptr);
        return false;
    }
    return true;
}

void Block::InsertBefore(Instruction* before, Instruction* inst) {
    if (!CanPlaceBeside(before, inst)) {
        return;
    }
    // The links of an instruction in no block are null. Each pair of neighbours is linked
    // both ways with one test of their reach.
    inst->block_.SetFromNullTo(this);
    count_++;
    // Read before the next line overwrites before->prev. It is null when `before` is the front,
    // and then `inst` becomes the new front.
    Instruction* const prev = before->prev;
    NearLink<Instruction>::SetNeighbours(inst->next, inst, before->prev, before);
    if (prev != nullptr) {
        NearLink<Instruction>::SetNeighbours(prev->next, prev, inst->prev, inst);
    }
    if (first_ == before) {
        first_ = inst;
    }
}

void Block::InsertAfter(Instruction* after, Instruction* inst) {
    if (!CanPlaceBeside(after, inst)) {
        return;
    }
    // As InsertBefore, the other way round.
    inst->block_.SetFromNullTo(this);
    count_++;
    // Saved because the next line points after->next at `inst`; null means `after` was the last
    // instruction.
    Instruction* const next = after->next;
    NearLink<Instruction>::SetNeighbours(after->next, after, inst->prev, inst);
    if (next != nullptr) {
        NearLink<Instruction>::SetNeighbours(inst->next, inst, next->prev, next);
    }
    if (last_ == after) {
        last_ = inst;
    }
}

// One instruction enters and one leaves, so the count stays as it is. The target is unlinked but
// not destroyed: its owner is now the caller, who may place it elsewhere or destroy it.
void Block::Replace(Instruction* target, Instruction* inst) {
    if (!CanPlaceBeside(target, inst)) {
        return;
    }
    inst->block_.SetFromNullTo(this);
    Instruction* const next = target->next;
    Instruction* const prev = target->prev;
    if (next != nullptr) {
        NearLink<Instruction>::SetNeighbours(inst->next, inst, next->prev, next);
    } else {
        inst->next.Clear();
    }
    if (prev != nullptr) {
        NearLink<Instruction>::SetNeighbours(prev->next, prev, inst->prev, inst);
    } else {
        inst->prev.Clear();
    }
    if (first_ == target) {
        first_ = inst;
    }
    if (last_ == target) {
        last_ = inst;
    }
    target->block_.Clear();
    target->next.Clear();
    target->prev.Clear();
}

void Block::Remove(Instruction* inst) {
    if (inst == nullptr) {
        KEST_ASSERT(inst);
        return;
    }
    if (inst->Block() != this) {
        KEST_ASSERT(inst->Block() == this);
        return;
    }
    inst->block_.Clear();
    count_--;
    // Each read of a link decodes it: read both neighbours once, and link them to each other
    // with one test of their reach.
    Instruction* const prev = inst->prev;
    Instruction* const next = inst->next;
    if (prev != nullptr && next != nullptr) {
        NearLink<Instruction>::SetNeighbours(prev->next, prev, next->prev, next);
    } else if (prev != nullptr) {
        prev->next.Clear();
    } else if (next != nullptr) {
        next->prev.Clear();
    }
    // For an only instruction both neighbours are null, so the first and last pointers both become
    // null here.
    if (first_ == inst) {
        first_ = next;
    }
    if (last_ == inst) {
        last_ = prev;
    }
    // Append and the insertions expect null links on an instruction in no block, so both are
    // cleared for a later placement.
    inst->next.Clear();
    inst->prev.Clear();
}

void Block::MoveTailTo(Instruction* after, Block* to) {
    if (after == nullptr || to == nullptr) {
        KEST_ASSERT(after != nullptr && to != nullptr);
        return;
    }
    if (after->Block() != this || to == this) {
        KEST_ASSERT(after->Block() == this && to != this);
        return;
    }
    Instruction* const first = after->next;
    if (first == nullptr) {
        return;
    }
    uint32_t moved = 0;
    // The walk ends at the null next link of the old last instruction, and counts as it goes
    // because the length of a tail is not stored.
    for (Instruction* inst = first; inst != nullptr; inst = inst->next) {
        inst->block_ = to;
        moved++;
    }
    // Both old ends are read before they are overwritten. Moving the tail after b from "abcde"
    // into an empty block moves 3: this block keeps a and b with count 2, and `to` gets c as
    // first, e as last and count 3.
    Instruction* const last = last_;
    after->next = nullptr;
    last_ = after;
    count_ -= moved;
    Instruction* const to_last = to->last_;
    first->prev = to_last;
    if (to_last != nullptr) {
        to_last->next = first;
    } else {
        to->first_ = first;
    }
    to->last_ = last;
    to->count_ += moved;
}

void Block::Destroy() {
    // The front is read afresh in each round, since destroying an instruction may unlink it and
    // change the list.
    while (first_ != nullptr) {
        Instruction* inst = first_;
        if (inst->Alive()) {
            inst->Destroy();
        }
        // A dead instruction that is still linked (or one whose Destroy left it linked) is
        // unlinked here, so the loop always ends.
        if (first_ == inst) {
            Remove(inst);
        }
    }
}

ir::Terminator* Block::Terminator() const {
    return last_ != nullptr ? last_->As<ir::Terminator>() : nullptr;
}

}  // namespace kest::core::ir
