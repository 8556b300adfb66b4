// IdentifierExpression: the check of its identifier on construction, and its clone.

#include "kest/lang/wgsl/ast/identifier_expression.h"

#include "kest/lang/wgsl/ast/builder.h"
#include "kest/lang/wgsl/ast/clone_context.h"
#include "kest/lang/wgsl/ast/identifier.h"
#include "kest/utils/ice/ice.h"

namespace kest::ast {

void IdentifierExpression::ReportIdentifierChecks(const Identifier* identifier) const {
    KEST_ASSERT(identifier != nullptr);
    KEST_ASSERT_GENERATION_IDS_EQUAL(identifier, generation_id);
}

const IdentifierExpression* IdentifierExpression::Clone(CloneContext& ctx) const {
    auto* identifier_copy = ctx.Clone(identifier.Get());
    return ctx.dst->create<IdentifierExpression>(source, identifier_copy);
}

KEST_NODE_CHILD_AT(IdentifierExpression, identifier);

}  // namespace kest::ast
