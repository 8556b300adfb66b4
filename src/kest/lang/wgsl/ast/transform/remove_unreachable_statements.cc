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
    auto unreachable = [&](const Node* node) -> const Statement* {
        // Only statements have statement semantics: the others skip the look-up.
        if (!node->Is<Statement>()) {
            return nullptr;
        }
        auto* statement = src.Sem().Get<sem::Statement>(node);
        if (statement == nullptr || statement->IsReachable()) {
            return nullptr;
        }
        return static_cast<const Statement*>(statement->Declaration());
    };
    // Most programs have nothing to remove: they are skipped before a copy is prepared.
    if (!AnyNode(src, unreachable)) {
        return std::nullopt;
    }

    ProgramBuilder b;
    program::CloneContext ctx(&b, &src, /* auto_clone_symbols */ true);
    for (const Node* node : src.ASTNodes().Objects()) {
        if (const Statement* statement = unreachable(node)) {
            RemoveStatement(ctx, statement);
        }
    }

    ctx.Clone();
    return wgsl::resolver::Resolve(b);
}

}  // namespace kest::ast::transform
