// ir::transform::NotedInstructions: instructions of one class that a transform of a chain notes
// on its walk for a later transform, which then visits those and the ones made since in place of
// the census's whole list.

#ifndef SRC_KEST_LANG_CORE_IR_TRANSFORM_NOTED_INSTRUCTIONS_H_
#define SRC_KEST_LANG_CORE_IR_TRANSFORM_NOTED_INSTRUCTIONS_H_

#include <cstddef>

#include "kest/lang/core/ir/transform/instruction_census.h"
#include "kest/utils/containers/vector.h"

namespace kest::core::ir::transform {

/// Instructions of the final class T that a walk of a census noted, in creation order, and the
/// length of the census's list of T when that walk began: the instructions of T made since stand
/// after it. What the later transform selects by must not change for an instruction left out
/// between the two walks (a result's type, for one, never changes).
template <typename T>
struct NotedInstructions {
    Vector<T*, 16> instructions;
    size_t census_position = 0;

    /// Marks where the census's list of T stands, before the walk that notes.
    void Mark(InstructionCensus& census) {
        census.Refresh();
        census_position = census.Of(InstructionCensus::KindOf<T>()).Length();
    }

    /// Calls `visit` with every live noted instruction and then every live instruction of T made
    /// after the mark, in creation order. Instructions that `visit` makes are not visited.
    template <typename F>
    void ForEach(InstructionCensus& census, F&& visit) const {
        census.Refresh();
        const auto& list = census.Of(InstructionCensus::KindOf<T>());
        const size_t end = list.Length();
        for (T* inst : instructions) {
            if (inst->Alive()) {
                visit(inst);
            }
        }
        for (size_t i = census_position; i < end; i++) {
            Instruction* inst = list[i];
            if (inst->Alive()) {
                visit(static_cast<T*>(inst));
            }
        }
    }
};

}  // namespace kest::core::ir::transform

#endif  // SRC_KEST_LANG_CORE_IR_TRANSFORM_NOTED_INSTRUCTIONS_H_
