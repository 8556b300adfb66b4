// VariableDeclStatement: the check of its variable on construction, and its clone.

#include "kest/lang/wgsl/ast/variable_decl_statement.h"

#include "kest/lang/wgsl/ast/builder.h"
#include "kest/lang/wgsl/ast/clone_context.h"
#include "kest/lang/wgsl/ast/variable.h"
#include "kest/utils/ice/ice.h"

namespace kest::ast {

// Wraps one variable declaration as a statement: construction asserts that the variable is present
// and of the same generation as the statement, and cloning copies the variable along with the
// statement.
VariableDeclStatement::VariableDeclStatement(NodeGeneration pid,
                                             NodeID nid,
                                             PackedRange range,
                                             const Variable* variable)
    : Base(pid, nid, range), variable(pid.Origin(), variable) {
    KEST_ASSERT(variable);
    KEST_ASSERT_GENERATION_IDS_EQUAL_IF_VALID(variable, generation_id);
}

const VariableDeclStatement* VariableDeclStatement::Clone(CloneContext& ctx) const {
    // The copy has to exist before the new statement, whose constructor asserts that it is not
    // null.
    auto* variable_copy = ctx.Clone(variable);
    return ctx.dst->create<VariableDeclStatement>(source, variable_copy);
}

KEST_NODE_CHILD_AT(VariableDeclStatement, variable);

}  // namespace kest::ast
