// ir::ControlInstruction: the set of exits and the destruction of owned blocks.

#include "kest/lang/core/ir/control_instruction.h"

#include "kest/lang/core/ir/block.h"

namespace kest::core::ir {

void ControlInstruction::DestroyOwn() {
    ClearOperands();
    Instruction::DestroyOwn();
    ForeachBlock([](ir::Block* block) { block->Destroy(); });
}

void ControlInstruction::AddExit(Exit* exit) {
    for (Exit* present : exits_) {
        if (present == exit) {
            return;
        }
    }
    exits_.Push(exit);
}

void ControlInstruction::RemoveExit(Exit* exit) {
    for (size_t i = 0; i < exits_.Length(); i++) {
        if (exits_[i] == exit) {
            exits_.Erase(i);
            return;
        }
    }
}

}  // namespace kest::core::ir
