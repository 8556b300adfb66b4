// ReturnStatement: construction with or without a value, and its clone.

#include "kest/lang/wgsl/ast/return_statement.h"

#include "kest/lang/wgsl/ast/builder.h"
#include "kest/lang/wgsl/ast/clone_context.h"
#include "kest/lang/wgsl/ast/expression.h"
#include "kest/utils/ice/ice.h"

namespace kest::ast {

// Builds a return with or without a value and clones it; null is the sole mark of a plain
// `return;`.
ReturnStatement::ReturnStatement(NodeGeneration pid, NodeID nid, PackedRange range)
    : Base(pid, nid, range), value(nullptr) {}

ReturnStatement::ReturnStatement(NodeGeneration pid,
                                 NodeID nid,
                                 PackedRange range,
                                 const Expression* value)
    : Base(pid, nid, range), value(value) {
    // The value has to come from the same generation as this statement; a null value is let
    // through.
    KEST_ASSERT_GENERATION_IDS_EQUAL_IF_VALID(value, generation_id);
}

const ReturnStatement* ReturnStatement::Clone(CloneContext& ctx) const {
    // There is no branch for `return;`: value is null then, and the copy is made through the
    // constructor that takes a value.
    auto* value_copy = ctx.Clone(value);
    return ctx.dst->create<ReturnStatement>(source, value_copy);
}

}  // namespace kest::ast
