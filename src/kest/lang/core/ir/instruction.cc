// ir::Instruction: block links, placement and destruction shared by every kind.

#include "kest/lang/core/ir/instruction.h"

#include "kest/lang/core/ir/block.h"
#include "kest/lang/core/ir/instruction_result.h"
#include "kest/utils/ice/ice.h"

namespace kest::core::ir {

// Placement checks its arguments and hands the linking to the block; a failed check reports and
// leaves the links untouched. Destruction unlinks the instruction, kills its results and sets the
// dead flag last, without freeing the object.
void Instruction::DestroyOwn(ListView<InstructionResult*> results) {
    KEST_ASSERT(Alive());
    if (block_ != nullptr) {
        block_->Remove(this);
    }
    for (InstructionResult* result : results) {
        if (result != nullptr) {
            // The source is cleared first, so the result no longer refers to this instruction when
            // it is destroyed.
            result->SetSource(nullptr);
            result->Destroy();
        }
    }
    flags_ |= kDead;
}

void Instruction::InsertBefore(Instruction* before) {
    if (before == nullptr) {
        KEST_ASSERT(before);
        // An assertion may report and carry on, so this return keeps the null pointer from being
        // dereferenced below.
        return;
    }
    if (before->Block() == nullptr) {
        KEST_ASSERT(before->Block() != nullptr);
        return;
    }
    before->Block()->InsertBefore(before, this);
}

void Instruction::InsertAfter(Instruction* after) {
    if (after == nullptr) {
        KEST_ASSERT(after);
        return;
    }
    if (after->Block() == nullptr) {
        KEST_ASSERT(after->Block() != nullptr);
        return;
    }
    after->Block()->InsertAfter(after, this);
}

void Instruction::ReplaceWith(Instruction* replacement) {
    if (replacement == nullptr) {
        KEST_ASSERT(replacement);
        return;
    }
    if (Block() == nullptr) {
        KEST_ASSERT(Block() != nullptr);
        return;
    }
    Block()->Replace(this, replacement);
}

void Instruction::Remove() {
    if (Block() == nullptr) {
        KEST_ASSERT(Block() != nullptr);
        return;
    }
    // Unlike DestroyOwn, this leaves the results and the dead flag alone.
    Block()->Remove(this);
}

}  // namespace kest::core::ir
