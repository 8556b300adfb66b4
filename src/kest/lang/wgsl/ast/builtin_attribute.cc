// BuiltinAttribute: the generation check of its name, its name "builtin" and its clone.

#include "kest/lang/wgsl/ast/builtin_attribute.h"

#include "kest/lang/wgsl/ast/builder.h"
#include "kest/lang/wgsl/ast/clone_context.h"
#include "kest/lang/wgsl/ast/expression.h"
#include "kest/utils/ice/ice.h"

namespace kest::ast {

// Builds and copies an attribute node around a single expression child. The child is stored
// together with the origin of the node's generation, after which the expression's generation is
// compared with the node's own. Clone copies the expression first, then has the destination
// builder create the attribute around that copy.
BuiltinAttribute::BuiltinAttribute(NodeGeneration pid,
                                   NodeID nid,
                                   PackedRange range,
                                   const Expression* b)
    : Base(pid, nid, range), builtin(pid.Origin(), b) {
    KEST_ASSERT_GENERATION_IDS_EQUAL(b, generation_id);
}

const BuiltinAttribute* BuiltinAttribute::Clone(CloneContext& ctx) const {
    auto* builtin_copy = ctx.Clone(builtin);
    return ctx.dst->create<BuiltinAttribute>(source, builtin_copy);
}

std::string BuiltinAttribute::Name() const {
    return "builtin";
}

KEST_NODE_CHILD_AT(BuiltinAttribute, builtin);

}  // namespace kest::ast
