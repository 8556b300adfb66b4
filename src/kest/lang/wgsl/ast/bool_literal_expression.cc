// BoolLiteralExpression: construction and clone.

#include "kest/lang/wgsl/ast/bool_literal_expression.h"

#include "kest/lang/wgsl/ast/builder.h"
#include "kest/lang/wgsl/ast/clone_context.h"

namespace kest::ast {

// Stores the value of a boolean literal as given and, having no child nodes, has nothing to
// assert.
BoolLiteralExpression::BoolLiteralExpression(NodeGeneration pid,
                                             NodeID nid,
                                             PackedRange range,
                                             bool value)
    : Base(pid, nid, range), value(value) {}

// The copy takes over source range and value; ctx serves only to reach the destination builder.
const BoolLiteralExpression* BoolLiteralExpression::Clone(CloneContext& ctx) const {
    return ctx.dst->create<BoolLiteralExpression>(source, value);
}

}  // namespace kest::ast
