// SimplifyPointers: saving the dynamic indices of pointer `let`s, removing the `let`s, and the
// reduction of pointer chains applied to every copied expression.

#include "kest/lang/wgsl/ast/transform/simplify_pointers.h"

#include <cstdint>
#include <string>
#include <utility>

#include "kest/lang/core/type/pointer.h"
#include "kest/lang/core/unfolding_limits.h"
#include "kest/lang/wgsl/ast/block_statement.h"
#include "kest/lang/wgsl/ast/identifier.h"
#include "kest/lang/wgsl/ast/identifier_expression.h"
#include "kest/lang/wgsl/ast/index_accessor_expression.h"
#include "kest/lang/wgsl/ast/let.h"
#include "kest/lang/wgsl/ast/literal_expression.h"
#include "kest/lang/wgsl/ast/member_accessor_expression.h"
#include "kest/lang/wgsl/ast/traverse_expressions.h"
#include "kest/lang/wgsl/ast/unary_op_expression.h"
#include "kest/lang/wgsl/ast/variable_decl_statement.h"
#include "kest/lang/wgsl/program/clone_context.h"
#include "kest/lang/wgsl/program/program_builder.h"
#include "kest/lang/wgsl/resolver/resolver.h"
#include "kest/lang/wgsl/sem/block_statement.h"
#include "kest/lang/wgsl/sem/local_variable.h"
#include "kest/lang/wgsl/sem/statement.h"
#include "kest/lang/wgsl/sem/value_expression.h"
#include "kest/lang/wgsl/sem/variable_user.h"
#include "kest/utils/containers/hashmap.h"

namespace kest::ast::transform {
namespace {

/// Whether `expr` is an address-of or an indirection.
bool IsPointerOperator(const Expression* expr) {
    auto* unary = expr->As<UnaryOpExpression>();
    return unary != nullptr &&
           (unary->op == core::UnaryOp::kAddressOf || unary->op == core::UnaryOp::kIndirection);
}

/// The pointer `let` that `node`, a node of `src`, declares, if it declares one.
const Let* PointerLetDeclaredBy(const Program& src, const Node* node) {
    auto* decl = node->As<VariableDeclStatement>();
    auto* let = decl != nullptr ? decl->variable->As<Let>() : nullptr;
    return let != nullptr && kest::Is<core::type::Pointer>(src.TypeOf(let)) ? let : nullptr;
}

}  // namespace

/// The state of one Apply.
struct SimplifyPointers::State {
    /// An expression with the operators peeled off it: each `*` counts +1, each `&` -1.
    struct Reduced {
        const Expression* expr;
        int32_t indirections;
    };

    State(const Program& source, ProgramBuilder& builder)
        : src(source), b(builder), ctx(&builder, &source, /* auto_clone_symbols */ true) {}

    /// The `let` of pointer type that `expr` names, or null.
    const Let* PointerLetOf(const Expression* expr) const {
        auto* user = src.Sem().Get<sem::VariableUser>(expr);
        if (user == nullptr) {
            return nullptr;
        }
        auto* local = user->Variable()->As<sem::LocalVariable>();
        if (local == nullptr || !kest::Is<core::type::Pointer>(local->Type())) {
            return nullptr;
        }
        return kest::As<Let>(local->Declaration());
    }

    Reduced Reduce(const Expression* expr) const {
        Reduced reduced{expr, 0};
        while (true) {
            if (auto* unary = reduced.expr->As<UnaryOpExpression>()) {
                if (unary->op == core::UnaryOp::kIndirection) {
                    reduced.indirections++;
                    reduced.expr = unary->expr;
                    continue;
                }
                if (unary->op == core::UnaryOp::kAddressOf) {
                    reduced.indirections--;
                    reduced.expr = unary->expr;
                    continue;
                }
            }
            if (const Let* let = PointerLetOf(reduced.expr)) {
                reduced.expr = let->initializer;
                continue;
            }
            return reduced;
        }
    }

    /// Calls `report` with every index of `expr`'s accessor chain that is not a literal, in
    /// evaluation order.
    template <typename F>
    static void ForEachDynamicIndex(const Expression* expr, F&& report) {
        if (auto* index = expr->As<IndexAccessorExpression>()) {
            ForEachDynamicIndex(index->object, report);
            if (!index->index->Is<LiteralExpression>()) {
                report(index->index);
            }
        } else if (auto* member = expr->As<MemberAccessorExpression>()) {
            ForEachDynamicIndex(member->object, report);
        } else if (auto* unary = expr->As<UnaryOpExpression>()) {
            ForEachDynamicIndex(unary->expr, report);
        }
    }

    /// Saves the dynamic indices of the pointer `let` of `decl` before it, and removes it.
    void RemovePointerLet(const VariableDeclStatement* decl, const Let* let) {
        Vector<const Statement*, 8> saves;
        ForEachDynamicIndex(let->initializer, [&](const Expression* index) {
            const Symbol symbol = b.Symbols().New(let->name->symbol.Name() + "_save");
            // No handler is registered yet: the index is copied as it is.
            saves.Push(b.Decl(b.Let(b.CurrentSource(), symbol, ctx.ctx.Clone(index))));
            saved_indices.Replace(index, symbol);
        });
        if (!saves.IsEmpty()) {
            const sem::Statement* statement = src.Sem().Get(decl);
            const sem::BlockStatement* block = statement->FindFirstParent<sem::BlockStatement>();
            // A `let` in a `for` initializer: the saves go before the whole loop.
            while (statement->Parent() != block) {
                statement = statement->Parent();
            }
            for (const Statement* save : saves) {
                ctx.ctx.InsertBefore(block->Declaration()->statements,
                                     static_cast<const Statement*>(statement->Declaration()), save);
            }
        }
        Transform::RemoveStatement(ctx, decl);
    }

    /// The copy of `expr` with its pointer chain reduced.
    const Expression* Simplify(const Expression* expr) {
        if (std::optional<Symbol> saved = saved_indices.Get(expr)) {
            return b.Expr(b.Ident(*saved));
        }
        Reduced reduced = Reduce(expr);
        const Expression* copy = ctx.ctx.CloneWithoutReplacement(reduced.expr);
        for (; reduced.indirections > 0; reduced.indirections--) {
            copy = b.Unary(b.CurrentSource(), core::UnaryOp::kIndirection, copy);
        }
        for (; reduced.indirections < 0; reduced.indirections++) {
            copy = b.Unary(b.CurrentSource(), core::UnaryOp::kAddressOf, copy);
        }
        return copy;
    }

    const Program& src;
    ProgramBuilder& b;
    program::CloneContext ctx;
    Hashmap<const Expression*, Symbol, 8> saved_indices;
};

namespace {

/// Counts the expressions that putting each pointer `let`'s initializer in place of its uses
/// copies: for each use outside the initializers of other pointer `let`s, the initializer's
/// expressions, a pointer `let` named in it counting its own initializer's. Held at one more than
/// `limit`.
class InlinedExpressions {
  public:
    InlinedExpressions(const Program& src, uint64_t limit) : src_(src), limit_(limit) {}

    /// The pointer `let` that `expr` names, or null.
    const Let* PointerLetOf(const Expression* expr) const {
        auto* user = src_.Sem().Get<sem::VariableUser>(expr);
        auto* local = user != nullptr ? user->Variable()->As<sem::LocalVariable>() : nullptr;
        if (local == nullptr || !kest::Is<core::type::Pointer>(local->Type())) {
            return nullptr;
        }
        return kest::As<Let>(local->Declaration());
    }

    /// The expressions that one use of `let` copies. A chain of `let`s, each naming the one before,
    /// may be as long as a function: the walk keeps its own stack.
    uint64_t Copied(const Let* let) {
        Vector<const Let*, 16> pending{let};
        while (!pending.IsEmpty()) {
            const Let* top = pending.Back();
            if (copied_.Contains(top)) {
                pending.Pop();
                continue;
            }
            uint64_t copied = 0;
            bool ready = true;
            TraverseExpressions(top->initializer, [&](const Expression* expr) {
                if (const Let* named = PointerLetOf(expr)) {
                    if (const uint64_t* known = copied_.Find(named).Get()) {
                        copied = core::AddParts(copied, *known, limit_);
                    } else {
                        pending.Push(named);
                        ready = false;
                    }
                    return TraverseAction::kSkip;
                }
                copied = core::AddParts(copied, 1, limit_);
                return TraverseAction::kDescend;
            });
            if (ready) {
                copied_.Add(top, copied);
                pending.Pop();
            }
        }
        return *copied_.Find(let).Get();
    }

  private:
    const Program& src_;
    uint64_t limit_;
    Hashmap<const Let*, uint64_t, 8> copied_;
};

}  // namespace

SimplifyPointers::SimplifyPointers() = default;
SimplifyPointers::~SimplifyPointers() = default;

bool SimplifyPointers::Simplifies(const Program& program, const Node* node) {
    // Without pointer `let`s, only an `&` or `*` applied straight to another reduces: every
    // other expression copies as it is written.
    if (auto* unary = node->As<UnaryOpExpression>()) {
        return IsPointerOperator(unary) && IsPointerOperator(unary->expr);
    }
    return PointerLetDeclaredBy(program, node) != nullptr;
}

Transform::ApplyResult SimplifyPointers::Apply(const Program& src, const DataMap&, DataMap&) const {
    // A program without such a node is skipped before a copy is prepared.
    if (!AnyNode(src, [&](const Node* node) { return Simplifies(src, node); })) {
        return std::nullopt;
    }

    // Each use of a pointer `let` gets a copy of its initializer, whose path is as long as the
    // types it reaches into are deep: counted first, against the module's budget.
    core::UnfoldingBudget budget(core::kMaxInlinedPointerExpressions,
                                 core::kInlinedPointerExpressionsPerNode, src.ASTNodes().Count(),
                                 core::kSyntaxTreeNodes);
    InlinedExpressions inlined(src, budget.Limit());
    for (const Node* node : src.ASTNodes().Objects()) {
        auto* identifier = node->As<IdentifierExpression>();
        const Let* let = identifier != nullptr ? inlined.PointerLetOf(identifier) : nullptr;
        if (let == nullptr) {
            continue;
        }
        // A use in another pointer `let`'s initializer is copied with that `let`'s uses.
        const sem::ValueExpression* use = src.Sem().Get(identifier);
        const sem::Statement* statement = use != nullptr ? use->Stmt() : nullptr;
        if (statement != nullptr && PointerLetDeclaredBy(src, statement->Declaration())) {
            continue;
        }
        const uint64_t copied = inlined.Copied(let);
        if (!budget.Spend(copied)) {
            ProgramBuilder refusal;
            refusal.Diagnostics().AddError(
                diag::System::Transform,
                "putting pointers declared with 'let' in place of their uses copies more than " +
                    std::to_string(budget.Limit()) + " expressions, passed at a use of '" +
                    let->name->symbol.Name() + "'" + budget.Scope(copied),
                identifier->source);
            return wgsl::resolver::Resolve(refusal);
        }
    }

    ProgramBuilder b;
    State state(src, b);
    for (const Node* node : src.ASTNodes().Objects()) {
        if (const Let* let = PointerLetDeclaredBy(src, node)) {
            state.RemovePointerLet(node->As<VariableDeclStatement>(), let);
        }
    }

    state.ctx.ctx.ReplaceAll(
        [&state](const Expression* expr) -> const Node* { return state.Simplify(expr); });
    state.ctx.Clone();
    return wgsl::resolver::Resolve(b);
}

}  // namespace kest::ast::transform
