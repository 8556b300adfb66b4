// RemoveUnreachableStatements: removing every statement whose reachability flag is clear.

#include "kest/lang/wgsl/ast/transform/remove_unreachable_statements.h"

#include "kest/lang/wgsl/ast/statement.h"
#include "kest/lang/wgsl/program/clone_context.h"
#include "kest/lang/wgsl/program/program_builder.h"
#include "kest/lang/wgsl/resolver/resolver.h"
#include "kest/lang/wgsl/sem/statement.h"

namespace kest::ast::transform {

RemoveUnreachableStatements::RemoveUnreachableStatements() = default;
RemoveUnreachableStatements::~RemoveUnreachableStatements() = default;

Transform::ApplyResult RemoveUnreachableStatements::Apply(const Program& src,
                                                          const DataMap&,
                                                          DataMap&) const {
    ProgramBuilder b;
    program::CloneContext ctx(&b, &src, /* auto_clone_symbols */ true);

    bool changed = false;
    for (const Node* node : src.ASTNodes().Objects()) {
        auto* statement = src.Sem().Get<sem::Statement>(node);
        if (statement != nullptr && !statement->IsReachable()) {
            RemoveStatement(ctx, static_cast<const Statement*>(statement->Declaration()));
            changed = true;
        }
    }
    if (!changed) {
        return std::nullopt;
    }

    ctx.Clone();
    return wgsl::resolver::Resolve(b);
}

}  // namespace kest::ast::transform
