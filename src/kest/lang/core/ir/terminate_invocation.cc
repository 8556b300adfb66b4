// ir::TerminateInvocation: construction and copying.

#include "kest/lang/core/ir/terminate_invocation.h"

#include "kest/lang/core/ir/clone_context.h"
#include "kest/lang/core/ir/module.h"

namespace kest::core::ir {

// Builds an instruction without adding operands or results, so Clone has nothing to remap and just
// creates another in the context's arena.
TerminateInvocation::TerminateInvocation() = default;

TerminateInvocation* TerminateInvocation::Clone(CloneContext& ctx) {
    return ctx.ir.instruction_arena.Create<TerminateInvocation>();
}

}  // namespace kest::core::ir
