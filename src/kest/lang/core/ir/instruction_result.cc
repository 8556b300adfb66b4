// ir::InstructionResult: construction, destruction and copying of instruction results.

#include "kest/lang/core/ir/instruction_result.h"

#include "kest/lang/core/ir/clone_context.h"
#include "kest/lang/core/ir/module.h"
#include "kest/lang/core/type/type.h"
#include "kest/utils/ice/ice.h"

namespace kest::core::ir {

// Copies an instruction result by its type alone, and checks at compile time the alignment that
// lets ResultArg tell a type's address from a result's by the low bit.
static_assert(alignof(core::type::Type) > 1 && alignof(InstructionResult) > 1,
              "a result argument keeps its tag in the low bit of an address");

InstructionResult* InstructionResult::Clone(CloneContext& ctx) {
    // The copy starts with a null source and without the original's name.
    return ctx.ir.value_arena.Create<InstructionResult>(Type());
}

}  // namespace kest::core::ir
