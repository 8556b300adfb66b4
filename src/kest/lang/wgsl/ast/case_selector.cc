// CaseSelector: construction and clone.

#include "kest/lang/wgsl/ast/case_selector.h"

#include "kest/lang/wgsl/ast/builder.h"
#include "kest/lang/wgsl/ast/clone_context.h"
#include "kest/lang/wgsl/ast/expression.h"

namespace kest::ast {

// Holds and copies one selector expression, which may be null. The constructor accepts null
// because that stands for `default`, and as a null node is copied to null, a `default` selector
// stays one when cloned.
CaseSelector::CaseSelector(NodeGeneration pid,
                           NodeID nid,
                           PackedRange range,
                           const Expression* expr)
    : Base(pid, nid, range), expr(expr) {}

const CaseSelector* CaseSelector::Clone(CloneContext& ctx) const {
    auto* expr_copy = ctx.Clone(expr);
    return ctx.dst->create<CaseSelector>(source, expr_copy);
}

}  // namespace kest::ast
