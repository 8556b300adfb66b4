// GetInsertionPoint: the place next to a statement, from its semantic parent.

#include "kest/lang/wgsl/ast/transform/get_insertion_point.h"

#include "kest/lang/wgsl/ast/for_loop_statement.h"
#include "kest/lang/wgsl/ast/statement.h"
#include "kest/lang/wgsl/ast/transform/transform.h"
#include "kest/lang/wgsl/program/clone_context.h"
#include "kest/lang/wgsl/program/program.h"
#include "kest/lang/wgsl/sem/block_statement.h"
#include "kest/lang/wgsl/sem/for_loop_statement.h"
#include "kest/lang/wgsl/sem/statement.h"
#include "kest/utils/ice/ice.h"

namespace kest::ast::transform {

// Finds where new statements can go next to a given one: in its own block, or, for the initializer
// of a for loop, before the loop in the nearest enclosing block. An empty result means there is no
// such place.
InsertionPoint GetInsertionPoint(program::CloneContext& ctx, const Statement* statement) {
    auto* sem_statement = ctx.src->Sem().Get<sem::Statement>(statement);
    if (sem_statement == nullptr) {
        return {};
    }
    const sem::CompoundStatement* parent = sem_statement->Parent();
    if (auto* block = kest::As<sem::BlockStatement>(parent)) {
        return {block, statement};
    }
    if (auto* for_loop = ExactlyAs<sem::ForLoopStatement>(parent)) {
        if (for_loop->Declaration()->initializer == statement) {
            // The loop header has no room for more statements, so the loop itself becomes the
            // anchor.
            return {for_loop->FindFirstParent<sem::BlockStatement>(), for_loop->Declaration()};
        }
        // The continuing statement runs after each iteration, so a place before the loop would not
        // serve it.
        return {};
    }
    KEST_ICE << "expected parent of statement to be either a block or for loop";
    return {};
}

}  // namespace kest::ast::transform
