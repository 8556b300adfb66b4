// FoldTrivialLets: one walk over each block's statements with a map of the lets still waiting
// for their uses.

#include "kest/lang/spirv/reader/ast_lower/fold_trivial_lets.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "kest/lang/wgsl/ast/assignment_statement.h"
#include "kest/lang/wgsl/ast/block_statement.h"
#include "kest/lang/wgsl/ast/identifier_expression.h"
#include "kest/lang/wgsl/ast/if_statement.h"
#include "kest/lang/wgsl/ast/let.h"
#include "kest/lang/wgsl/ast/traverse_expressions.h"
#include "kest/lang/wgsl/ast/variable_decl_statement.h"
#include "kest/lang/wgsl/program/clone_context.h"
#include "kest/lang/wgsl/program/program_builder.h"
#include "kest/lang/wgsl/resolver/resolver.h"
#include "kest/lang/wgsl/sem/value_expression.h"
#include "kest/lang/wgsl/sem/variable.h"
#include "kest/lang/wgsl/sem/variable_user.h"
#include "kest/utils/ice/ice.h"

namespace kest::spirv::reader {

FoldTrivialLets::FoldTrivialLets() = default;
FoldTrivialLets::~FoldTrivialLets() = default;

ast::transform::Transform::ApplyResult FoldTrivialLets::Apply(const Program& src,
                                                              const ast::transform::DataMap&,
                                                              ast::transform::DataMap&) const {
    ProgramBuilder b;
    program::CloneContext ctx(&b, &src, true);
    const auto& sem = src.Sem();

    auto has_side_effects = [&sem](const ast::Expression* expr) {
        auto* value = sem.Get<sem::ValueExpression>(expr);
        return value == nullptr || value->HasSideEffects();
    };

    struct Pending {
        const ast::VariableDeclStatement* decl = nullptr;
        uint64_t remaining_uses = 0;
        /// How deep the initializer is once the lets folded into it are in place.
        size_t depth = 0;
    };
    // Folding a long run of lets would make one expression deeper than the resolver takes;
    // values stop being folded into an expression that would grow past this depth.
    constexpr size_t kMaxFoldedDepth = 64;

    for (const ast::Node* node : src.ASTNodes().Objects()) {
        auto* block = node->As<ast::BlockStatement>();
        if (block == nullptr || &node->ClassRecord() != &ClassInfo::Of<ast::BlockStatement>()) {
            continue;
        }
        std::unordered_map<const sem::Variable*, Pending> pending;
        // A map's clear() zeroes every bucket it ever grew to, however few lets wait: after n lets
        // of one run, each later statement would cost n. A fresh map costs what the run held.
        // (`pending = {}` would pick the assignment from an empty initializer list, which is
        // clear().)
        auto forget_pending = [&pending] {
            if (!pending.empty()) {
                pending = decltype(pending)();
            }
        };
        // The lets folded away, dropped when the block is copied: removing each from the block
        // on its own would search the block's statements for it, once per let.
        std::unordered_set<const ast::Statement*> folded;
        // The depth `expr` has with the pending lets folded into it.
        auto folded_depth = [&](const ast::Expression* expr) {
            size_t deepest = 0;
            ast::TraverseExpressions(expr, [&](const ast::Expression* e, size_t depth) {
                size_t here = depth + 1;
                if (auto* ident = e->As<ast::IdentifierExpression>()) {
                    if (auto* user = sem.Get<sem::VariableUser>(ident)) {
                        auto it = pending.find(user->Variable());
                        if (it != pending.end()) {
                            here = depth + it->second.depth;
                        }
                    }
                }
                deepest = std::max(deepest, here);
                return ast::TraverseAction::kDescend;
            });
            return deepest;
        };
        auto fold_into = [&](const ast::Expression* expr) {
            if (pending.empty()) {
                return;
            }
            if (folded_depth(expr) > kMaxFoldedDepth) {
                forget_pending();
                return;
            }
            ast::TraverseExpressions(expr, [&](const ast::Expression* e) {
                auto* ident = e->As<ast::IdentifierExpression>();
                if (ident == nullptr) {
                    return ast::TraverseAction::kDescend;
                }
                auto* user = sem.Get<sem::VariableUser>(ident);
                if (user == nullptr) {
                    return ast::TraverseAction::kDescend;
                }
                auto it = pending.find(user->Variable());
                if (it == pending.end()) {
                    return ast::TraverseAction::kDescend;
                }
                if (it->second.remaining_uses == 0) {
                    KEST_ASSERT(it->second.remaining_uses > 0);
                } else {
                    it->second.remaining_uses--;
                    if (it->second.remaining_uses == 0) {
                        folded.insert(it->second.decl);
                    }
                }
                const ast::Expression* initializer = it->second.decl->variable->initializer;
                ctx.ctx.Replace(ident, ctx.ctx.Clone(initializer));
                return ast::TraverseAction::kDescend;
            });
        };
        for (const ast::Statement* stmt : block->statements) {
            if (auto* decl = stmt->As<ast::VariableDeclStatement>()) {
                auto* let = decl->variable->As<ast::Let>();
                if (let != nullptr && !has_side_effects(let->initializer)) {
                    auto* variable = sem.Get<sem::Variable>(let);
                    const uint64_t uses = variable ? variable->Users().Length() : 0;
                    if (variable == nullptr) {
                        forget_pending();
                        continue;
                    }
                    if (let->initializer->Is<ast::IdentifierExpression>()) {
                        if (uses == 1) {
                            fold_into(let->initializer);
                        }
                        const size_t depth = folded_depth(let->initializer);
                        pending[variable] = {decl, uses, depth};
                    } else {
                        fold_into(let->initializer);
                        const size_t depth = folded_depth(let->initializer);
                        if (uses == 1) {
                            pending[variable] = {decl, 1, depth};
                        }
                    }
                    continue;
                }
            } else if (auto* assign = stmt->As<ast::AssignmentStatement>()) {
                if (!has_side_effects(assign->lhs.Get()) && !has_side_effects(assign->rhs)) {
                    fold_into(assign->rhs);
                }
            } else if (auto* if_stmt = stmt->As<ast::IfStatement>()) {
                if (!has_side_effects(if_stmt->condition.Get())) {
                    fold_into(if_stmt->condition.Get());
                }
            }
            forget_pending();
        }
        if (!folded.empty()) {
            ctx.ctx.Replace(block, [&ctx, &b, block, folded = std::move(folded)]() {
                kest::Vector<const ast::Statement*, 8> statements;
                for (const ast::Statement* stmt : block->statements) {
                    if (folded.count(stmt) == 0) {
                        statements.Push(ctx.ctx.Clone(stmt));
                    }
                }
                kest::Vector<const ast::Attribute*, 4> attributes;
                ctx.ctx.Clone(attributes, block->attributes);
                return b.create<ast::BlockStatement>(block->source, std::move(statements),
                                                     std::move(attributes));
            });
        }
    }
    ctx.Clone();
    return wgsl::resolver::Resolve(b);
}

}  // namespace kest::spirv::reader
