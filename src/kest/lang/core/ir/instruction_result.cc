// ir::InstructionResult: construction, destruction and copying of instruction results.

#include "kest/lang/core/ir/instruction_result.h"

#include "kest/lang/core/ir/clone_context.h"
#include "kest/lang/core/ir/module.h"
#include "kest/utils/ice/ice.h"

namespace kest::core::ir {

InstructionResult* InstructionResult::Clone(CloneContext& ctx) {
    return ctx.ir.value_arena.Create<InstructionResult>(Type());
}

}  // namespace kest::core::ir
