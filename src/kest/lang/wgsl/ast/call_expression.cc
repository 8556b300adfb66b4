// CallExpression: the checks of its target and arguments on construction, and its clone.

#include "kest/lang/wgsl/ast/call_expression.h"

#include <utility>

#include "kest/lang/wgsl/ast/builder.h"
#include "kest/lang/wgsl/ast/clone_context.h"
#include "kest/lang/wgsl/ast/identifier_expression.h"
#include "kest/lang/wgsl/ast/node_list.h"
#include "kest/utils/ice/ice.h"

namespace kest::ast {

// Builds a call node from a target and an argument list, and copies it through a clone context.
// The constructor first copies the list into the arena, then checks the target and each stored
// argument for null and for a foreign generation. Clone collects the copies in a local vector, so
// that the builder's arena gets a list of its own.
CallExpression::CallExpression(NodeArena& arena,
                               NodeGeneration pid,
                               NodeID nid,
                               PackedRange range,
                               const IdentifierExpression* target,
                               VectorRef<const Expression*> args)
    : Base(pid, nid, range), target(pid.Origin(), target), args(CopyToArena(arena, args)) {
    KEST_ASSERT(target);
    KEST_ASSERT_GENERATION_IDS_EQUAL_IF_VALID(target, generation_id);
    // The parameter hides the member of the same name: `this->args` makes the loop read the
    // arena's list.
    for (const Expression* arg : this->args) {
        KEST_ASSERT(arg);
        KEST_ASSERT_GENERATION_IDS_EQUAL_IF_VALID(arg, generation_id);
    }
}

const CallExpression* CallExpression::Clone(CloneContext& ctx) const {
    // The arguments are copied before the target.
    Vector<const Expression*, 8> args_copy;
    ctx.Clone(args_copy, args);
    auto* target_copy = ctx.Clone(target);
    return ctx.dst->create<CallExpression>(source, target_copy, std::move(args_copy));
}

KEST_NODE_CHILD_AT(CallExpression, target);

}  // namespace kest::ast
