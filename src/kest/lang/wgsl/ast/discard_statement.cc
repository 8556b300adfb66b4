// DiscardStatement: construction and clone.

#include "kest/lang/wgsl/ast/discard_statement.h"

#include "kest/lang/wgsl/ast/builder.h"
#include "kest/lang/wgsl/ast/clone_context.h"

namespace kest::ast {

DiscardStatement::DiscardStatement(NodeGeneration pid, NodeID nid, PackedRange range)
    : Base(pid, nid, range) {}

const DiscardStatement* DiscardStatement::Clone(CloneContext& ctx) const {
    return ctx.dst->create<DiscardStatement>(source);
}

}  // namespace kest::ast
