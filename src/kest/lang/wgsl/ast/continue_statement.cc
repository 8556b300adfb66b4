// ContinueStatement: construction and clone.

#include "kest/lang/wgsl/ast/continue_statement.h"

#include "kest/lang/wgsl/ast/builder.h"
#include "kest/lang/wgsl/ast/clone_context.h"

namespace kest::ast {

// A leaf statement with no children to check or copy: its clone is just a new node in the
// destination builder, made from the same source.
ContinueStatement::ContinueStatement(NodeGeneration pid, NodeID nid, PackedRange range)
    : Base(pid, nid, range) {}

const ContinueStatement* ContinueStatement::Clone(CloneContext& ctx) const {
    return ctx.dst->create<ContinueStatement>(source);
}

}  // namespace kest::ast
