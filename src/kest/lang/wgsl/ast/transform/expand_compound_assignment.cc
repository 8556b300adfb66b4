// ExpandCompoundAssignment: the choice of how the target is written twice, and the rewrite of
// each statement.

#include "kest/lang/wgsl/ast/transform/expand_compound_assignment.h"

#include <functional>
#include <utility>

#include "kest/lang/core/type/vector.h"
#include "kest/lang/wgsl/ast/assignment_statement.h"
#include "kest/lang/wgsl/ast/binary_expression.h"
#include "kest/lang/wgsl/ast/compound_assignment_statement.h"
#include "kest/lang/wgsl/ast/identifier.h"
#include "kest/lang/wgsl/ast/identifier_expression.h"
#include "kest/lang/wgsl/ast/increment_decrement_statement.h"
#include "kest/lang/wgsl/ast/index_accessor_expression.h"
#include "kest/lang/wgsl/ast/int_literal_expression.h"
#include "kest/lang/wgsl/ast/let.h"
#include "kest/lang/wgsl/ast/member_accessor_expression.h"
#include "kest/lang/wgsl/ast/transform/hoist_to_decl_before.h"
#include "kest/lang/wgsl/ast/unary_op_expression.h"
#include "kest/lang/wgsl/ast/variable_decl_statement.h"
#include "kest/lang/wgsl/program/clone_context.h"
#include "kest/lang/wgsl/program/program_builder.h"
#include "kest/lang/wgsl/resolver/resolver.h"
#include "kest/lang/wgsl/sem/statement.h"
#include "kest/lang/wgsl/sem/value_expression.h"

namespace kest::ast::transform {

/// The state of one Apply.
struct ExpandCompoundAssignment::State {
    State(const Program& source, ProgramBuilder& builder)
        : src(source),
          b(builder),
          ctx(&builder, &source, /* auto_clone_symbols */ true),
          hoister(ctx) {}

    /// Whether `expr`'s value is a vector or a reference to one.
    bool IsVector(const Expression* expr) const {
        // The object of a target is usually a reference to memory, so the reference is taken off
        // before the type is tested. An expression with no value or no type counts as not a
        // vector.
        const sem::ValueExpression* value = src.Sem().Get(expr);
        return value != nullptr && value->Type() != nullptr &&
               value->Type()->UnwrapRef()->Is<core::type::Vector>();
    }

    /// Saves `initializer` in a new `let` before `statement`; gives the `let`'s name.
    Symbol Save(const sem::Statement* statement, const Expression* initializer) {
        // Each call makes a fresh symbol, so several saves before one statement cannot clash. They
        // end up in the order of the calls, which Expand relies on to keep the order of
        // evaluation.
        const Symbol name = b.Symbols().New();
        hoister.InsertBefore(statement, b.Decl(b.Let(b.CurrentSource(), name, initializer)));
        return name;
    }

    // Builds new nodes on each call, so the two copies of a target never share one.
    const Expression* Deref(Symbol pointer) {
        return b.Unary(b.CurrentSource(), core::UnaryOp::kIndirection, b.Expr(b.Ident(pointer)));
    }

    // Takes an expression of the source and copies it; Deref, in contrast, starts from a symbol
    // that is already in the destination.
    const Expression* AddressOf(const Expression* expr) {
        return b.Unary(b.CurrentSource(), core::UnaryOp::kAddressOf, ctx.ctx.Clone(expr));
    }

    /// Replaces `statement`, whose target is `target`, by `target = target op value`. `value`
    /// is already a node of the destination.
    void Expand(const Statement* statement,
                const Expression* target,
                const Expression* value,
                core::BinaryOp op) {
        const sem::Statement* sem_statement = src.Sem().Get(statement);
        // Called twice below, once for the read and once for the write. Whatever must happen only
        // once, such as a Save, therefore belongs in the branches and not inside the lambdas.
        std::function<const Expression*()> copy_target;

        // The order of the branches matters. With a vector variable v, v.y is taken by the first
        // one and needs no pointer, v[i] goes to the second, and m[i].y, where m[i] is a vector,
        // to the third. A deeper path such as s.t.m, with no vector in it, falls through to the
        // last.
        auto* member = target->As<MemberAccessorExpression>();
        auto* index = target->As<IndexAccessorExpression>();
        if (target->Is<IdentifierExpression>() ||
            (member != nullptr && member->object->Is<IdentifierExpression>())) {
            // Naming the target again has no side effects.
            copy_target = [this, target] { return ctx.ctx.Clone(target); };
        } else if (index != nullptr && IsVector(index->object)) {
            // A component cannot be pointed at; the vector can, and the index is kept apart.
            const Symbol pointer = Save(sem_statement, AddressOf(index->object));
            // Saved after the pointer, so that side effects in the vector expression still come
            // before those in the index.
            const Symbol saved_index = Save(sem_statement, ctx.ctx.Clone(index->index));
            // The symbols are captured by value because these locals are gone by the time
            // copy_target is called.
            copy_target = [this, pointer, saved_index] {
                return b.IndexAccessor(b.CurrentSource(), Deref(pointer),
                                       b.Expr(b.Ident(saved_index)));
            };
        } else if (member != nullptr && IsVector(member->object)) {
            // Only the vector needs saving: the member is a fixed name, so it can be copied for
            // each use.
            const Symbol pointer = Save(sem_statement, AddressOf(member->object));
            copy_target = [this, pointer, member] {
                return b.MemberAccessor(b.CurrentSource(), Deref(pointer),
                                        ctx.ctx.Clone(member->member));
            };
        } else {
            // The whole target can be pointed at here. For a[f()] += 1 this saves &(a[f()]), and
            // both copies are then a dereference of that pointer, so f runs once.
            const Symbol pointer = Save(sem_statement, AddressOf(target));
            copy_target = [this, pointer] { return Deref(pointer); };
        }

        const Expression* first = copy_target();
        const Expression* combined = b.Binary(b.CurrentSource(), op, first, value);
        const Expression* second = copy_target();
        // This only registers the replacement; it shows in the result when Apply clones the module
        // at the end.
        ctx.ctx.Replace(statement, b.Assign(b.CurrentSource(), second, combined));
    }

    const Program& src;
    ProgramBuilder& b;
    // Must stay declared above hoister, which is constructed from it: members are initialised in
    // the order of their declaration.
    program::CloneContext ctx;
    HoistToDeclBefore hoister;
};

ExpandCompoundAssignment::ExpandCompoundAssignment() = default;
ExpandCompoundAssignment::~ExpandCompoundAssignment() = default;

Transform::ApplyResult ExpandCompoundAssignment::Apply(const Program& src,
                                                       const DataMap&,
                                                       DataMap&) const {
    if (!AnyNode(src, [](const Node* node) {
            return node->IsAnyOf<CompoundAssignmentStatement, IncrementDecrementStatement>();
        })) {
        return std::nullopt;
    }

    ProgramBuilder b;
    State state(src, b);
    // Walks the flat list of nodes and not the blocks, so statements in the header of a for loop
    // are found like those in a body.
    for (const Node* node : src.ASTNodes().Objects()) {
        if (auto* compound = node->As<CompoundAssignmentStatement>()) {
            // The right-hand side is written once in the result, so it needs no saving, whatever
            // its side effects.
            const Expression* value = state.ctx.ctx.Clone(compound->rhs);
            state.Expand(compound, compound->lhs, value, compound->op);
        } else if (auto* step = node->As<IncrementDecrementStatement>()) {
            // An abstract 1 takes the target's type, whether i32 or u32.
            const Expression* one =
                b.Literal(b.CurrentSource(), int64_t{1}, IntLiteralExpression::Suffix::kNone);
            state.Expand(step, step->lhs, one,
                         step->increment ? core::BinaryOp::kAdd : core::BinaryOp::kSubtract);
        }
    }

    // Has to follow the loop, since the replacements and saved declarations registered there are
    // applied during this copy.
    state.ctx.Clone();
    return wgsl::resolver::Resolve(b);
}

}  // namespace kest::ast::transform
