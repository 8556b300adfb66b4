// PromoteSideEffectsToDecl: its two passes. The first makes room before every statement that
// holds a side effect; the second decides which expressions become `let`s and rebuilds the
// statements that hold them.

#include "kest/lang/wgsl/ast/transform/promote_side_effects_to_decl.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "kest/lang/core/type/sampler.h"
#include "kest/lang/core/type/texture.h"
#include "kest/lang/wgsl/ast/assignment_statement.h"
#include "kest/lang/wgsl/ast/binary_expression.h"
#include "kest/lang/wgsl/ast/bitcast_expression.h"
#include "kest/lang/wgsl/ast/block_statement.h"
#include "kest/lang/wgsl/ast/call_expression.h"
#include "kest/lang/wgsl/ast/call_statement.h"
#include "kest/lang/wgsl/ast/for_loop_statement.h"
#include "kest/lang/wgsl/ast/function.h"
#include "kest/lang/wgsl/ast/identifier.h"
#include "kest/lang/wgsl/ast/identifier_expression.h"
#include "kest/lang/wgsl/ast/if_statement.h"
#include "kest/lang/wgsl/ast/index_accessor_expression.h"
#include "kest/lang/wgsl/ast/let.h"
#include "kest/lang/wgsl/ast/literal_expression.h"
#include "kest/lang/wgsl/ast/member_accessor_expression.h"
#include "kest/lang/wgsl/ast/module.h"
#include "kest/lang/wgsl/ast/phony_expression.h"
#include "kest/lang/wgsl/ast/return_statement.h"
#include "kest/lang/wgsl/ast/switch_statement.h"
#include "kest/lang/wgsl/ast/transform/get_insertion_point.h"
#include "kest/lang/wgsl/ast/transform/hoist_to_decl_before.h"
#include "kest/lang/wgsl/ast/transform/manager.h"
#include "kest/lang/wgsl/ast/unary_op_expression.h"
#include "kest/lang/wgsl/ast/var.h"
#include "kest/lang/wgsl/ast/variable_decl_statement.h"
#include "kest/lang/wgsl/ast/while_statement.h"
#include "kest/lang/wgsl/program/clone_context.h"
#include "kest/lang/wgsl/program/program_builder.h"
#include "kest/lang/wgsl/resolver/resolver.h"
#include "kest/lang/wgsl/sem/block_statement.h"
#include "kest/lang/wgsl/sem/function.h"
#include "kest/lang/wgsl/sem/statement.h"
#include "kest/lang/wgsl/sem/value_expression.h"
#include "kest/lang/wgsl/sem/variable.h"
#include "kest/lang/wgsl/sem/variable_user.h"
#include "kest/utils/containers/hashmap.h"
#include "kest/utils/containers/hashset.h"
#include "kest/utils/containers/vector.h"
#include "kest/utils/ice/ice.h"

namespace kest::ast::transform {
namespace {

using ExpressionList = Vector<const Expression*, 8>;
using StatementList = Vector<const Statement*, 8>;

// Both operators skip the right operand when the left one decides, so an operand's side effects
// cannot simply move ahead of the statement. The collector and the rewriter both ask here, and
// operators such as `&` and `|`, which evaluate both sides, go down the ordinary path.
bool IsShortCircuit(const BinaryExpression* binary) {
    return binary->op == core::BinaryOp::kLogicalAnd || binary->op == core::BinaryOp::kLogicalOr;
}

/// The first pass: every statement that holds an expression with side effects is prepared, so
/// that declarations can later be placed directly before the statement that evaluates it.
class SimplifySideEffectStatements final
    : public Castable<SimplifySideEffectStatements, Transform> {
  public:
    // Internal to PromoteSideEffectsToDecl, and named after it.
    KEST_CLASS_RECORD_NAMED(SimplifySideEffectStatements,
                            "kest::ast::transform::PromoteSideEffectsToDecl");

    // The edits are registered on `ctx` first and take effect in `ctx.Clone()`, so `Prepare` has
    // to run before the copy. No result means that the input can go to the second pass as it
    // stands.
    ApplyResult Apply(const Program& src, const DataMap&, DataMap&) const override {
        // Without side effects, there is nothing to prepare and no copy to make ready.
        if (!AnyNode(src, [&](const Node* node) { return WithSideEffects(src, node); })) {
            return std::nullopt;
        }
        ProgramBuilder b;
        program::CloneContext ctx(&b, &src, /* auto_clone_symbols */ true);
        HoistToDeclBefore hoister(ctx);
        if (!Prepare(src, hoister)) {
            return std::nullopt;
        }
        ctx.Clone();
        return wgsl::resolver::Resolve(b);
    }

    /// `node` as an expression with side effects inside a statement, or null.
    static const sem::ValueExpression* WithSideEffects(const Program& src, const Node* node) {
        // Only expressions have values: the others skip the look-up.
        if (!node->Is<Expression>()) {
            return nullptr;
        }
        auto* value = src.Sem().Get<sem::ValueExpression>(node);
        // An expression outside a function, such as a module-scope initializer, belongs to no
        // statement. There is then no statement to make room before, so it is left out even if
        // flagged.
        if (value != nullptr && value->HasSideEffects() && value->Stmt() != nullptr) {
            return value;
        }
        return nullptr;
    }

    /// Registers with `hoister` the preparing of every statement of `src` that needs it; false
    /// when none does.
    static bool Prepare(const Program& src, HoistToDeclBefore& hoister) {
        for (const Node* node : src.ASTNodes().Objects()) {
            if (const sem::ValueExpression* value = WithSideEffects(src, node)) {
                hoister.PrepareStatement(value);
            }
        }
        // Statements that already stand in blocks need no preparing.
        return hoister.HasEdits();
    }
};

/// Decides which expressions must be evaluated by `let`s of their own.
class HoistCollector {
  public:
    explicit HoistCollector(const Program& source) : src(source) {}

    // Gathers the set statement by statement. The set is moved out at the end, so a collector
    // serves for one call. The statement kinds handled here have to match those in
    // `RewriteStatement`: an expression chosen in a kind that is not rewritten there would stay
    // where it is.
    Hashset<const Expression*, 8> Collect() {
        for (const Node* node : src.ASTNodes().Objects()) {
            auto* statement = node->As<Statement>();
            if (statement == nullptr) {
                continue;
            }
            // The class records are compared by address, which matches the exact class of the
            // statement and makes the `static_cast` in the chosen branch valid.
            const ClassInfo* record = &statement->ClassRecord();
            ExpressionList pending;
            // The pending list starts empty for each expression, and what is left on it afterwards
            // is dropped, since nothing later in the statement can change those values. The answer
            // of `Visit` is dropped too, which keeps a statement's outermost expression in place.
            // Null stands for an absent part, as in `return;` or a loop without a condition.
            auto visit = [&](const Expression* expr) {
                if (expr != nullptr) {
                    ExpressionList fresh;
                    Visit(expr, fresh);
                }
            };
            if (record == &ClassInfo::Of<AssignmentStatement>()) {
                auto* assignment = static_cast<const AssignmentStatement*>(statement);
                // Both sides share one list, left side first, so that a side effect on the right
                // can hoist reads on the left. In `a[i] = f()` the visit of `a[i]` puts `i` on the
                // list, and the visit of `f()` then hoists it. The left side as a whole is not put
                // on the list, because it is the place to store to and not a value.
                Visit(assignment->lhs, pending);
                Visit(assignment->rhs, pending);
            } else if (record == &ClassInfo::Of<CallStatement>()) {
                visit(static_cast<const CallStatement*>(statement)->expr);
            } else if (record == &ClassInfo::Of<ForLoopStatement>()) {
                visit(static_cast<const ForLoopStatement*>(statement)->condition);
            } else if (record == &ClassInfo::Of<WhileStatement>()) {
                visit(static_cast<const WhileStatement*>(statement)->condition);
            } else if (record == &ClassInfo::Of<IfStatement>()) {
                visit(static_cast<const IfStatement*>(statement)->condition);
            } else if (record == &ClassInfo::Of<ReturnStatement>()) {
                visit(static_cast<const ReturnStatement*>(statement)->value);
            } else if (record == &ClassInfo::Of<SwitchStatement>()) {
                visit(static_cast<const SwitchStatement*>(statement)->condition);
            } else if (record == &ClassInfo::Of<VariableDeclStatement>()) {
                visit(static_cast<const VariableDeclStatement*>(statement)->variable->initializer);
            }
        }
        return std::move(hoist_set_);
    }

  private:
    /// Whether `expr` has side effects that still matter.
    bool SideEffectsIn(const Expression* expr) {
        // The resolver's flag is the same walk before anything was hoisted: where it finds no
        // side effect, none is left.
        const sem::ValueExpression* flagged = src.Sem().Get(expr);
        if (flagged != nullptr && !flagged->HasSideEffects()) {
            return false;
        }
        // This has to come before the call case below: a hoisted call is still flagged by the
        // resolver, but its statement now just reads a name.
        if (side_effect_free_.Contains(expr)) {
            return false;
        }
        bool answer = false;
        if (expr->Is<CallExpression>()) {
            // Calls are where side effects start in this walk. A flag that says no has already
            // returned above, so a value that gets here has side effects.
            return flagged != nullptr;
        } else if (auto* binary = expr->As<BinaryExpression>()) {
            answer = SideEffectsIn(binary->lhs) || SideEffectsIn(binary->rhs);
        } else if (auto* index = expr->As<IndexAccessorExpression>()) {
            answer = SideEffectsIn(index->object) || SideEffectsIn(index->index);
        } else if (auto* member = expr->As<MemberAccessorExpression>()) {
            answer = SideEffectsIn(member->object);
        } else if (auto* bitcast = expr->As<BitcastExpression>()) {
            answer = SideEffectsIn(bitcast->expr);
        } else if (auto* unary = expr->As<UnaryOpExpression>()) {
            answer = SideEffectsIn(unary->expr);
        } else if (expr->IsAnyOf<IdentifierExpression, LiteralExpression, PhonyExpression>()) {
            answer = false;
        } else {
            KEST_ICE << "Unhandled expression type";
            return false;
        }
        // Only the answer "no" is remembered. A "yes" can turn into "no" once the calls below are
        // hoisted, while the reverse cannot happen because the set only grows.
        if (!answer) {
            side_effect_free_.Add(expr);
        }
        return answer;
    }

    // Moves everything pending into the hoist set and also marks it free of side effects, so that
    // parents asked later see a plain name there. The order in the set does not matter: the order
    // of the `let`s comes from the walk in `RewriteExpression`.
    void HoistPending(ExpressionList& pending) {
        for (const Expression* expr : pending) {
            side_effect_free_.Add(expr);
            hoist_set_.Add(expr);
        }
        pending.Clear();
    }

    /// Visits `child` and puts it on the pending list when its parent may hoist it; a side effect
    /// in it hoists everything pending.
    void Offer(const Expression* child, ExpressionList& pending) {
        // The child goes on the list before the test, so that a side-effecting child is hoisted
        // along with what precedes it. For `a + f()` with a mutable `a`, `a` is pushed, the visit
        // of `f()` hoists it, then `f()` is pushed and hoisted. For `f() + a`, `f()` is hoisted
        // and `a` stays pending, to be read in place after the `let`.
        if (Visit(child, pending)) {
            pending.Push(child);
        }
        if (SideEffectsIn(child)) {
            HoistPending(pending);
        }
    }

    /// Whether a variable read here could see a side effect that follows it.
    bool IsMutableRead(const IdentifierExpression* expr) const {
        auto* value = src.Sem().Get<sem::ValueExpression>(expr);
        if (value == nullptr) {
            return false;
        }
        // Reading a variable may be wrapped in a load, so that is taken off to find the variable
        // itself. A value known at compile time cannot change and needs no `let`.
        auto* user = value->UnwrapLoad()->As<sem::VariableUser>();
        if (user == nullptr || user->ConstantValue() != nullptr) {
            return false;
        }
        const sem::Variable* variable = user->Variable();
        // A variable that can only be read cannot be changed by a call that follows, so the order
        // of the two does not matter.
        if (variable->Access() == core::Access::kRead) {
            return false;
        }
        // WGSL does not let a `let` hold a texture or a sampler, so hoisting one would give an
        // invalid program. The reference is unwrapped first to test the type that is stored.
        const core::type::Type* type = variable->Type() ? variable->Type()->UnwrapRef() : nullptr;
        return !kest::Is<core::type::Texture>(type) && !kest::Is<core::type::Sampler>(type);
    }

    /// The accessor rule: a chain without side effects is offered to its parent whole.
    bool VisitAccessor(const Expression* object,
                       const Expression* second,
                       ExpressionList& pending) {
        // An object with side effects, such as `f()` in `f().x`, is hoisted at once, and the rest
        // then reads an unchanging name, hence the answer false. Without side effects, the chain
        // is left to the parent: `v.x[i] + g()` gives no separate `let` for `v.x`.
        bool may_hoist = Visit(object, pending);
        if (may_hoist && SideEffectsIn(object)) {
            pending.Push(object);
            HoistPending(pending);
            may_hoist = false;
        }
        // The index is evaluated after the object and is offered by itself. In `v[i] + g()` with
        // both mutable, `i` is pushed before `v[i]`, so the result has one `let` for `i` and then
        // one for `v` indexed by that name.
        if (second != nullptr) {
            Offer(second, pending);
        }
        return may_hoist;
    }

    /// Walks `expr`, children before parents; answers whether its parent may hoist it.
    bool Visit(const Expression* expr, ExpressionList& pending) {
        if (auto* call = expr->As<CallExpression>()) {
            // What is pending was evaluated before this call, and the call could change it, so it
            // has to be hoisted before the call's own arguments are looked at.
            if (SideEffectsIn(call)) {
                HoistPending(pending);
            }
            // Arguments get a list of their own. In `g(c, a(0), d)` with mutable `c` and `d` and a
            // side-effecting `a`, `a(0)` hoists `c` and itself, while `d` is dropped with the list
            // when the outer one is restored. If `g` itself is hoisted, `d` goes along inside it.
            ExpressionList set_aside = std::move(pending);
            pending.Clear();
            for (const Expression* argument : call->args) {
                Offer(argument, pending);
            }
            pending = std::move(set_aside);
            // Even a call without side effects may read variables that a later call changes, so
            // the parent may hoist any call.
            return true;
        }
        if (auto* identifier = expr->As<IdentifierExpression>()) {
            return IsMutableRead(identifier);
        }
        if (auto* binary = expr->As<BinaryExpression>()) {
            // The operands are visited but not offered, since a `let` before the statement would
            // run the right one even when the left one decides. For `a && f()` neither operand
            // joins the set, and `ShortCircuit` does the work. Calls inside still hoist what was
            // pending before them. The answer is false because the result will be held in a `var`.
            if (IsShortCircuit(binary) && SideEffectsIn(binary)) {
                Visit(binary->lhs, pending);
                Visit(binary->rhs, pending);
                return false;
            }
            // With no side effect on either side, the whole expression is left to the parent,
            // which saves `let`s: `(a + b) + f()` gives one for `a + b` and one for `f()`, not one
            // each for `a` and `b`.
            if (!SideEffectsIn(binary->lhs) && !SideEffectsIn(binary->rhs)) {
                const bool lhs = Visit(binary->lhs, pending);
                const bool rhs = Visit(binary->rhs, pending);
                return lhs || rhs;
            }
            Offer(binary->lhs, pending);
            Offer(binary->rhs, pending);
            return false;
        }
        if (auto* bitcast = expr->As<BitcastExpression>()) {
            return Visit(bitcast->expr, pending);
        }
        if (auto* unary = expr->As<UnaryOpExpression>()) {
            const bool may_hoist = Visit(unary->expr, pending);
            // The address of a variable stays the same when its content changes. In `g(&b, a(0))`
            // just `a(0)` is hoisted, and `g` still gets a pointer to `b` and not to a copy.
            return unary->op == core::UnaryOp::kAddressOf ? false : may_hoist;
        }
        if (auto* index = expr->As<IndexAccessorExpression>()) {
            return VisitAccessor(index->object, index->index, pending);
        }
        if (auto* member = expr->As<MemberAccessorExpression>()) {
            return VisitAccessor(member->object, nullptr, pending);
        }
        if (expr->IsAnyOf<LiteralExpression, PhonyExpression>()) {
            return false;
        }
        KEST_ICE << "Unhandled expression type";
        return false;
    }

    const Program& src;
    // Holds nodes of the source program, not of a copy, so it can be queried only with nodes of
    // that same program.
    Hashset<const Expression*, 8> hoist_set_;
    // Expressions found to have no side effects, together with the hoisted ones, whose effects now
    // happen in a `let`. It lives across statements and only grows.
    Hashset<const Expression*, 8> side_effect_free_;
};

/// Whether some expression of `src` has side effects.
bool AnySideEffects(const Program& src) {
    // This also counts expressions outside statements, unlike `WithSideEffects`. It is a cheap
    // first test, and a yes does not yet mean that something will be rewritten.
    return AnyNode(src, [&](const Node* node) {
        auto* value = src.Sem().Get<sem::ValueExpression>(node);
        return value != nullptr && value->HasSideEffects();
    });
}

/// The second pass: rebuilds the statements whose expressions have side effects.
class DecomposeSideEffects final : public Castable<DecomposeSideEffects, Transform> {
  public:
    KEST_CLASS_RECORD_NAMED(DecomposeSideEffects, "kest::ast::transform::PromoteSideEffectsToDecl");

    ApplyResult Apply(const Program& src, const DataMap&, DataMap&) const override {
        // Without an expression that has side effects, nothing is hoisted and every statement
        // would be copied as it is.
        if (!AnySideEffects(src)) {
            return std::nullopt;
        }
        // With nothing to hoist and no short-circuit operator to unfold, every statement would
        // be rebuilt exactly as it is.
        Hashset<const Expression*, 8> hoist_set = HoistCollector(src).Collect();
        // The second test is needed because the set can be empty while there is still work: `a &&
        // f()` hoists nothing, yet it has to become a `var` and an `if`.
        if (hoist_set.IsEmpty() && !UnfoldsShortCircuit(src)) {
            return std::nullopt;
        }
        ProgramBuilder b;
        program::CloneContext ctx(&b, &src, /* auto_clone_symbols */ true);
        DecomposeState state(ctx, std::move(hoist_set));
        // `Run` just registers a callback that refers to `state`. The rewriting happens inside
        // `ctx.Clone()`, so `state` has to live until that has returned.
        state.Run();
        ctx.Clone();
        return wgsl::resolver::Resolve(b);
    }

    /// Whether some `&&` or `||` of `src` has an operand with side effects.
    static bool UnfoldsShortCircuit(const Program& src) {
        // The condition matches the one in `RewriteExpression` that leads to `ShortCircuit`. The
        // two have to change together, or `Apply` could skip a program that still has an operator
        // to unfold.
        return AnyNode(src, [&](const Node* node) {
            auto* binary = node->As<BinaryExpression>();
            if (binary == nullptr || !IsShortCircuit(binary)) {
                return false;
            }
            const sem::ValueExpression* lhs = src.Sem().Get(binary->lhs);
            const sem::ValueExpression* rhs = src.Sem().Get(binary->rhs);
            return (lhs != nullptr && lhs->HasSideEffects()) ||
                   (rhs != nullptr && rhs->HasSideEffects());
        });
    }

    // Does the rewriting while the copy is being made. When the copy reaches a block, the block's
    // statements get their replacements and inserted declarations registered, and the block is
    // then copied in the usual way, picking them up. Expressions are rewritten from the leaves
    // upwards, and the declarations they need are collected in a list that ends up before the
    // statement or inside an `if`.
    class DecomposeState {
      public:
        DecomposeState(program::CloneContext& clone_context, Hashset<const Expression*, 8>&& hoist)
            : ctx(clone_context), b(*clone_context.dst), hoist_set(std::move(hoist)) {}

        /// Every block, as the copy reaches it, has its statements rewritten.
        void Run() {
            ctx.ctx.ReplaceAll([this](const BlockStatement* block) -> const Node* {
                for (const Statement* statement : block->statements) {
                    if (const Statement* rewritten = RewriteStatement(statement)) {
                        ctx.ctx.Replace(statement, rewritten);
                    }
                    // The initializer and the continuing part of a `for` are not in the statement
                    // list of a block, so the loop above does not meet them. Either may be null,
                    // for which `RewriteStatement` gives null back.
                    if (auto* loop = statement->As<ForLoopStatement>()) {
                        for (const Statement* part : {loop->initializer, loop->continuing}) {
                            if (const Statement* rewritten = RewriteStatement(part)) {
                                ctx.ctx.Replace(part, rewritten);
                            }
                        }
                    }
                }
                return nullptr;
            });
        }

      private:
        // Asks for the resolver's flag, not the collector's shrinking answer: a statement whose
        // calls have all been hoisted still has to be rewritten to read their names. Null covers
        // parts that a statement may lack, such as a return value.
        bool HasSideEffects(const Expression* expr) const {
            if (expr == nullptr) {
                return false;
            }
            const sem::ValueExpression* value = ctx.src->Sem().Get(expr);
            return value != nullptr && value->HasSideEffects();
        }

        /// Registers the rewrite of `expr` into `out`.
        void Rewrite(const Expression* expr, StatementList& out) {
            // `RewriteExpression` finishes before the replacement is registered. It copies `expr`
            // itself, and with the replacement already in place a hoisted expression would be
            // copied as its own name.
            ctx.ctx.Replace(expr, RewriteExpression(expr, out));
        }

        /// Puts `decls` before `statement`.
        void InsertBefore(const Statement* statement, const StatementList& decls) {
            if (decls.IsEmpty()) {
                return;
            }
            // The insertion point is a block and the statement in it to insert before, which need
            // not be `statement` itself. The first pass has made room for this, so finding no
            // block is an internal error.
            InsertionPoint ip = GetInsertionPoint(ctx, statement);
            if (ip.first == nullptr) {
                KEST_ICE << "no place for the declarations of a statement";
                return;
            }
            // The declarations go in one by one before the same statement and must keep their
            // order, because a later one may read the name of an earlier one.
            for (const Statement* decl : decls) {
                ctx.ctx.InsertBefore(ip.first->Declaration()->statements, ip.second, decl);
            }
        }

        /// The statement with its expressions rewritten, or null to copy it as it is.
        const Statement* RewriteStatement(const Statement* statement) {
            if (statement == nullptr) {
                return nullptr;
            }
            // One list serves the whole statement, so declarations from several parts follow each
            // other in the order in which the parts are rewritten. For an assignment that is left,
            // then right, as in the collector.
            StatementList decls;
            const Statement* result = nullptr;
            const ClassInfo* record = &statement->ClassRecord();
            if (record == &ClassInfo::Of<AssignmentStatement>()) {
                auto* assignment = static_cast<const AssignmentStatement*>(statement);
                if (!HasSideEffects(assignment->lhs) && !HasSideEffects(assignment->rhs)) {
                    return nullptr;
                }
                Rewrite(assignment->lhs, decls);
                Rewrite(assignment->rhs, decls);
            } else if (record == &ClassInfo::Of<CallStatement>()) {
                auto* call = static_cast<const CallStatement*>(statement);
                if (!HasSideEffects(call->expr)) {
                    return nullptr;
                }
                Rewrite(call->expr, decls);
            } else if (record == &ClassInfo::Of<ForLoopStatement>()) {
                auto* loop = static_cast<const ForLoopStatement*>(statement);
                if (!HasSideEffects(loop->condition)) {
                    return nullptr;
                }
                Rewrite(loop->condition, decls);
            } else if (record == &ClassInfo::Of<WhileStatement>()) {
                auto* loop = static_cast<const WhileStatement*>(statement);
                if (!HasSideEffects(loop->condition)) {
                    return nullptr;
                }
                Rewrite(loop->condition, decls);
            } else if (record == &ClassInfo::Of<IfStatement>()) {
                auto* if_statement = static_cast<const IfStatement*>(statement);
                if (!HasSideEffects(if_statement->condition)) {
                    return nullptr;
                }
                Rewrite(if_statement->condition, decls);
            } else if (record == &ClassInfo::Of<ReturnStatement>()) {
                auto* return_statement = static_cast<const ReturnStatement*>(statement);
                if (!HasSideEffects(return_statement->value)) {
                    return nullptr;
                }
                Rewrite(return_statement->value, decls);
            } else if (record == &ClassInfo::Of<SwitchStatement>()) {
                auto* switch_statement = static_cast<const SwitchStatement*>(statement);
                if (ctx.src->Sem().Get(switch_statement->condition) == nullptr) {
                    return nullptr;
                }
                Rewrite(switch_statement->condition, decls);
            } else if (record == &ClassInfo::Of<VariableDeclStatement>()) {
                auto* decl = static_cast<const VariableDeclStatement*>(statement);
                if (!HasSideEffects(decl->variable->initializer)) {
                    return nullptr;
                }
                // The initializer's replacement is registered by now, so the copy of the variable
                // below picks it up.
                Rewrite(decl->variable->initializer, decls);
                InsertBefore(statement, decls);
                return b.Decl(ctx.ctx.Clone(decl->variable));
            } else {
                // Other statements have no expression handled here. Blocks inside them are still
                // rewritten when the copy reaches them.
                return nullptr;
            }
            InsertBefore(statement, decls);
            // The statement's own copy, which picks up the rewrites of its parts; blocks nested
            // in it are handled now, as they are copied.
            result = ctx.ctx.CloneWithoutReplacement(statement);
            return result;
        }

        /// Rewrites the children of `expr` into `out`, then copies or hoists `expr`.
        const Expression* RewriteExpression(const Expression* expr, StatementList& out) {
            // Children are rewritten first and from left to right, which is the order of
            // evaluation. This walk fixes the order of the `let`s in `out`, and it lets the copy
            // of a parent pick up the replacements of its children.
            const ClassInfo* record = &expr->ClassRecord();
            if (record == &ClassInfo::Of<BinaryExpression>()) {
                auto* binary = static_cast<const BinaryExpression*>(expr);
                if (IsShortCircuit(binary) &&
                    (HasSideEffects(binary->lhs) || HasSideEffects(binary->rhs))) {
                    // Returns without asking the hoist set: the result is already held in a `var`,
                    // and the collector does not offer such an expression to be hoisted.
                    return ShortCircuit(binary, out);
                }
                Rewrite(binary->lhs, out);
                Rewrite(binary->rhs, out);
            } else if (record == &ClassInfo::Of<IndexAccessorExpression>()) {
                auto* index = static_cast<const IndexAccessorExpression*>(expr);
                Rewrite(index->object, out);
                Rewrite(index->index, out);
            } else if (record == &ClassInfo::Of<BitcastExpression>()) {
                Rewrite(static_cast<const BitcastExpression*>(expr)->expr, out);
            } else if (record == &ClassInfo::Of<CallExpression>()) {
                for (const Expression* argument : static_cast<const CallExpression*>(expr)->args) {
                    Rewrite(argument, out);
                }
            } else if (record == &ClassInfo::Of<MemberAccessorExpression>()) {
                Rewrite(static_cast<const MemberAccessorExpression*>(expr)->object, out);
            } else if (record == &ClassInfo::Of<UnaryOpExpression>()) {
                Rewrite(static_cast<const UnaryOpExpression*>(expr)->expr, out);
            } else if (!expr->IsAnyOf<LiteralExpression, IdentifierExpression, PhonyExpression>()) {
                KEST_ICE << "unhandled expression type: " << expr->ClassRecord().name;
                return nullptr;
            }
            return CloneOrHoist(expr, out);
        }

        // The copy already contains the names of hoisted children. For `a + f()` with both
        // operands in the set, `out` receives a `let` for `a` and then one for `f()`, and the
        // statement keeps the sum of the two names.
        const Expression* CloneOrHoist(const Expression* expr, StatementList& out) {
            if (!hoist_set.Contains(expr)) {
                return ctx.ctx.Clone(expr);
            }
            const Symbol name = b.Symbols().New();
            const Expression* copy = ctx.ctx.Clone(expr);
            // The type comes from the source program's semantic information and is written out in
            // the `let`, so the new declaration has the type that the expression was resolved to.
            const Type type = Transform::CreateASTTypeFor(ctx, ctx.src->Sem().Get(expr)->Type());
            out.Push(
                b.Decl(b.create<Let>(b.Ident(name), type, copy, Vector<const Attribute*, 0>{})));
            return b.Expr(b.Ident(name));
        }

        /// `a && b` as `var n = a; if (n) { n = b; }`, and `a || b` with `if (!(n))`.
        const Expression* ShortCircuit(const BinaryExpression* binary, StatementList& out) {
            const Source& source = b.CurrentSource();
            const Symbol name = b.Symbols().New();
            // What the left operand needs goes to `out`, before the `var`, because the left
            // operand is evaluated in any case.
            const Expression* lhs = RewriteExpression(binary->lhs, out);
            out.Push(b.Decl(b.Var(source, name, lhs)));
            const Expression* condition = b.Expr(b.Ident(name));
            if (binary->op == core::BinaryOp::kLogicalOr) {
                condition = b.Unary(source, core::UnaryOp::kNot, condition);
            }
            StatementList body;
            // What the right operand needs goes into the body of the `if`, not into `out`. In `a
            // && (b + f())` the `let`s for `b` and `f()` therefore run only when `a` is true. When
            // the `if` is not taken, the `var` keeps the left value, which is then the result:
            // false for `&&`, true for `||`.
            const Expression* rhs = RewriteExpression(binary->rhs, body);
            body.Push(b.Assign(source, b.Expr(b.Ident(name)), rhs));
            out.Push(b.If(source, condition, b.Block(source, std::move(body))));
            return b.Expr(b.Ident(name));
        }

        program::CloneContext& ctx;
        ProgramBuilder& b;
        Hashset<const Expression*, 8> hoist_set;
    };
};

}  // namespace

PromoteSideEffectsToDecl::Config::Config(bool skip) : skip_when_unchanged(skip) {}
PromoteSideEffectsToDecl::Config::~Config() = default;

PromoteSideEffectsToDecl::PromoteSideEffectsToDecl() = default;
PromoteSideEffectsToDecl::~PromoteSideEffectsToDecl() = default;

// Puts the tests of the two passes to the program without making a copy. The tests have to stay in
// step with both `Apply` methods, or a caller would share a copy that lacks some edits.
bool PromoteSideEffectsToDecl::OnlyHoists(const Program& program,
                                          Vector<const Expression*, 8>& hoisted) {
    hoisted.Clear();
    if (!program.IsValid()) {
        return false;
    }
    if (!AnyNode(program, [&](const Node* node) {
            return SimplifySideEffectStatements::WithSideEffects(program, node);
        })) {
        // Nothing to prepare, and no side effect to order.
        return true;
    }
    {
        // The builder and the context are scratch objects: the edits registered on them are never
        // applied, and only whether there are any counts.
        ProgramBuilder b;
        program::CloneContext ctx(&b, &program, /* auto_clone_symbols */ false);
        HoistToDeclBefore hoister(ctx);
        if (SimplifySideEffectStatements::Prepare(program, hoister)) {
            return false;
        }
    }
    // With no edits from the first pass, the second would work on this same program, so its tests
    // can be made here directly and the collected nodes belong to `program`.
    if (DecomposeSideEffects::UnfoldsShortCircuit(program)) {
        return false;
    }
    const Hashset<const Expression*, 8> hoist_set = HoistCollector(program).Collect();
    if (hoist_set.IsEmpty()) {
        return true;
    }
    // Walks the node list and not the set, because the order of a hash set is no order to rely on.
    for (const Node* node : program.ASTNodes().Objects()) {
        if (auto* expr = node->As<Expression>(); expr != nullptr && hoist_set.Contains(expr)) {
            hoisted.Push(expr);
        }
    }
    return true;
}

namespace {

/// PromoteSideEffectsToDecl's edits on a shared copy: one let per hoisted expression.
class HoistEdits final : public PromoteSideEffectsToDecl::CopyEdits {
  public:
    struct Let {
        const Expression* expr;
        Symbol name;
    };

    // Keeps references to the program and the context. The callbacks made in `Register` use the
    // context too, so it has to live until the copy is finished.
    HoistEdits(const Program& program, program::CloneContext& ctx, Vector<Let, 8>&& lets)
        : program_(program), ctx_(ctx), lets_(std::move(lets)) {}

    // Each let is made when the copy reaches its statement, and each use of its name where the
    // copy meets the expression, whose edits by the transforms registered before (taken out
    // here) give the let's value.
    void Register() override {
        program::CloneContext& ctx = ctx_;
        ProgramBuilder& b = *ctx.dst;
        for (const Let& let : lets_) {
            const Expression* expr = let.expr;
            const Symbol name = let.name;
            // No null checks are needed here: `EditCopy` has made sure that each expression has a
            // value and stands in a statement directly in its function's body block.
            const sem::ValueExpression* value = program_.Sem().Get(expr);
            const Node* statement = value->Stmt()->Declaration();
            const BlockStatement* body = value->Stmt()->Function()->Declaration()->body;
            // The earlier edit has to be taken out before the expression is replaced by the name
            // below. From then on just the `let` holds it, so the edited value is made once, in
            // the declaration.
            ast::CloneContext::NodeSupplier edited = ctx.ctx.TakeReplacement(expr);
            // The callback runs during the copy, after `Register` has returned, so the locals are
            // captured by value and only the context and its builder by reference.
            ctx.ctx.InsertBefore(
                body->statements, statement,
                [&ctx, &b, expr, value, name, edited]() -> const Node* {
                    // Without an earlier edit, the copy has to bypass replacements: a plain clone
                    // would find the one registered below and give the `let` its own name as its
                    // value.
                    const Expression* copy = edited ? static_cast<const Expression*>(edited())
                                                    : ctx.ctx.CloneWithoutReplacement(expr);
                    const Type type = Transform::CreateASTTypeFor(ctx, value->Type());
                    return b.Decl(b.create<ast::Let>(b.Ident(name), type, copy,
                                                     Vector<const Attribute*, 0>{}));
                });
            ctx.ctx.Replace(expr, [&b, name] { return b.Expr(b.Ident(name)); });
        }
    }

  private:
    const Program& program_;
    program::CloneContext& ctx_;
    Vector<Let, 8> lets_;
};

}  // namespace

std::unique_ptr<PromoteSideEffectsToDecl::CopyEdits> PromoteSideEffectsToDecl::EditCopy(
    const Program& program,
    program::CloneContext& ctx,
    bool& shareable) {
    Vector<const Expression*, 8> hoisted;
    shareable = OnlyHoists(program, hoisted);
    // The two cases differ for the caller: null with `shareable` true means that there is nothing
    // to edit, null with it false means that the copy cannot be shared.
    if (!shareable || hoisted.IsEmpty()) {
        return nullptr;
    }
    // Apply's copy takes the names as it reaches the blocks: in module order, and in a body's
    // block in the order of its statements.
    Hashmap<const Node*, size_t, 32> place_of_function;
    for (size_t i = 0; i < program.AST()->global_declarations.Length(); i++) {
        place_of_function.Add(program.AST()->global_declarations[i], i);
    }
    struct Place {
        size_t function;
        size_t statement;
        const Expression* expr;
    };
    std::vector<Place> places;
    // Statements that already have a hoisted expression. A second one in the same statement makes
    // `Add` fail below and ends the attempt.
    Hashset<const Node*, 8> statements;
    for (const Expression* expr : hoisted) {
        const sem::ValueExpression* value = program.Sem().Get(expr);
        const sem::Statement* statement = value != nullptr ? value->Stmt() : nullptr;
        const sem::Function* function = statement != nullptr ? statement->Function() : nullptr;
        const std::optional<size_t> function_place =
            function != nullptr ? place_of_function.Get(function->Declaration()) : std::nullopt;
        // Gives up unless the statement stands directly in the body block of a known function and
        // has no other hoisted expression. No name has been taken from `ctx` at this point, so
        // giving up leaves its symbols as they were.
        if (!function_place || statement->Parent() == nullptr ||
            statement->Parent()->Declaration() != function->Declaration()->body ||
            !statements.Add(statement->Declaration())) {
            shareable = false;
            return nullptr;
        }
        const auto& body = function->Declaration()->body->statements;
        // The statement's parent was just found to be this body block, so the search ends at its
        // index.
        size_t index = 0;
        while (index < body.Length() && body[index] != statement->Declaration()) {
            index++;
        }
        places.push_back(Place{*function_place, index, expr});
    }
    // Sorts by function, then by statement: places (2, 0), (0, 5) and (0, 1) become (0, 1), (0, 5)
    // and (2, 0). Two places cannot be equal, because a statement is accepted once, so an unstable
    // sort gives a fixed order.
    std::sort(places.begin(), places.end(), [](const Place& a, const Place& b) {
        return a.function != b.function ? a.function < b.function : a.statement < b.statement;
    });
    Vector<HoistEdits::Let, 8> lets;
    // The names are taken in sorted order here, before the copy starts. Taking them in the order
    // of `hoisted` could number them differently from `Apply`.
    for (const Place& place : places) {
        lets.Push(HoistEdits::Let{place.expr, ctx.dst->Symbols().New()});
    }
    return std::make_unique<HoistEdits>(program, ctx, std::move(lets));
}

Transform::ApplyResult PromoteSideEffectsToDecl::Apply(const Program& src,
                                                       const DataMap& inputs,
                                                       DataMap& outputs) const {
    Manager manager;
    // The order matters: the second pass inserts declarations before statements and relies on the
    // first to have made room for them.
    manager.Add<SimplifySideEffectStatements>();
    manager.Add<DecomposeSideEffects>();
    const Config* config = inputs.Get<Config>();
    // `Apply` of the manager can answer with no program when neither pass changed anything, while
    // `Run` gives a program in that case too. Without a configuration the latter is used.
    if (config != nullptr && config->skip_when_unchanged) {
        return manager.Apply(src, inputs, outputs);
    }
    return manager.Run(src, inputs, outputs);
}

}  // namespace kest::ast::transform
