// MemberAccessorExpression: the check of its member, its clone and its clone with a new object.

#include "kest/lang/wgsl/ast/member_accessor_expression.h"

#include "kest/lang/wgsl/ast/builder.h"
#include "kest/lang/wgsl/ast/clone_context.h"
#include "kest/lang/wgsl/ast/templated_identifier.h"
#include "kest/utils/ice/ice.h"

namespace kest::ast {

// Builds a member access from an object, which the base class keeps, and a plain name. Cloning is
// split in two: Clone hands the chain to the context, and CloneWithFirstChild finishes one node
// whose object is already copied.
MemberAccessorExpression::MemberAccessorExpression(NodeGeneration pid,
                                                   NodeID nid,
                                                   PackedRange range,
                                                   const Expression* object,
                                                   const Identifier* member)
    : Base(pid, nid, range, object), member(member) {
    KEST_ASSERT(member);
    KEST_ASSERT_GENERATION_IDS_EQUAL_IF_VALID(member, generation_id);
    // Control can come back from the assert above after its report, so null is kept away from the
    // Is call.
    if (member != nullptr) {
        KEST_ASSERT(!member->Is<TemplatedIdentifier>());
    }
}

const MemberAccessorExpression* MemberAccessorExpression::Clone(CloneContext& ctx) const {
    // An access such as a.b.c.d nests through its objects; the context walks it, so its depth
    // costs no stack.
    return static_cast<const MemberAccessorExpression*>(ctx.CloneExpressionChain(this));
}

const MemberAccessorExpression* MemberAccessorExpression::CloneWithFirstChild(
    CloneContext& ctx,
    const Expression* object_copy) const {
    auto* member_copy = ctx.Clone(member);
    return ctx.dst->create<MemberAccessorExpression>(source, object_copy, member_copy);
}

}  // namespace kest::ast
