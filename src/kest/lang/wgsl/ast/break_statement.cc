// BreakStatement: construction and clone.

#include "kest/lang/wgsl/ast/break_statement.h"

#include "kest/lang/wgsl/ast/builder.h"
#include "kest/lang/wgsl/ast/clone_context.h"

namespace kest::ast {

// Makes and copies a break, which carries nothing beyond its source range, so there is no child to
// check or clone.
BreakStatement::BreakStatement(NodeGeneration pid, NodeID nid, PackedRange range)
    : Base(pid, nid, range) {}

const BreakStatement* BreakStatement::Clone(CloneContext& ctx) const {
    return ctx.dst->create<BreakStatement>(source);
}

}  // namespace kest::ast
