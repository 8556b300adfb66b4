// LocalizeStructArrayAssignment: runtime-indexed writes into array members of structures.

#include "kest/lang/hlsl/writer/ast_raise/localize_struct_array_assignment.h"

#include <utility>

#include "kest/lang/core/type/array.h"
#include "kest/lang/core/type/pointer.h"
#include "kest/lang/core/type/reference.h"
#include "kest/lang/core/type/struct.h"
#include "kest/lang/wgsl/ast/assignment_statement.h"
#include "kest/lang/wgsl/ast/block_statement.h"
#include "kest/lang/wgsl/ast/clone_context.h"
#include "kest/lang/wgsl/ast/identifier_expression.h"
#include "kest/lang/wgsl/ast/index_accessor_expression.h"
#include "kest/lang/wgsl/ast/member_accessor_expression.h"
#include "kest/lang/wgsl/ast/transform/shorthand_builder.h"
#include "kest/lang/wgsl/ast/traverse_expressions.h"
#include "kest/lang/wgsl/program/clone_context.h"
#include "kest/lang/wgsl/program/program_builder.h"
#include "kest/lang/wgsl/resolver/resolver.h"
#include "kest/lang/wgsl/sem/value_expression.h"
#include "kest/lang/wgsl/sem/variable.h"
#include "kest/utils/containers/vector.h"
#include "kest/utils/ice/ice.h"

namespace kest::hlsl::writer {
namespace {

/// Whether `expr` of `src` holds an index with no constant value into an array member of a
/// structure.
bool HasDynamicStructArrayIndex(const Program& src, const ast::Expression* expr) {
    // The walk stops at the first match and otherwise descends, so an inner index counts as well.
    // For `o.a[i].b[2]` the outer access has the constant index 2 and is passed over; the walk
    // then reaches `o.a[i]`, whose index has no constant value, and stops there.
    return !ast::TraverseExpressions(expr, [&](const ast::Expression* e) {
        auto* access = e->As<ast::IndexAccessorExpression>();
        if (access == nullptr) {
            return ast::TraverseAction::kDescend;
        }
        auto* index = src.Sem().Get<sem::ValueExpression>(access->index);
        if (index != nullptr && index->ConstantValue() == nullptr) {
            if (auto* member = access->object->As<ast::MemberAccessorExpression>()) {
                auto* member_sem = src.Sem().Get<sem::ValueExpression>(member);
                // The member of a variable has a reference type, hence the unwrapping before the
                // test. Testing for an array keeps a runtime index into a vector member, such as
                // `s.v[i]`, from counting as a match.
                if (member_sem != nullptr &&
                    member_sem->Type()->UnwrapRef()->Is<core::type::Array>()) {
                    return ast::TraverseAction::kStop;
                }
            }
        }
        return ast::TraverseAction::kDescend;
    });
}

/// The store type and address space of the variable at the root of `assign`'s left side.
std::pair<const core::type::Type*, core::AddressSpace> OriginatingStoreType(
    const Program& src,
    const ast::AssignmentStatement* assign) {
    auto* lhs = src.Sem().Get<sem::ValueExpression>(assign->lhs.Get());
    const sem::Variable* root = lhs != nullptr ? lhs->RootIdentifier() : nullptr;
    if (root == nullptr) {
        KEST_ICE << "Unable to determine originating variable for lhs of assignment statement";
        // The null type makes Rewrites answer false, so a root that can't be found leads to no
        // rewrite.
        return {nullptr, core::AddressSpace::kUndefined};
    }
    const core::type::Type* type = root->Type();
    // A `var` shows up as a reference. A pointer parameter is itself the root of `(*q).a[i]`, so
    // it takes the pointer branch below, and the address space then comes from the pointer's type.
    if (auto* ref = type->As<core::type::Reference>()) {
        return {ref->StoreType(), ref->AddressSpace()};
    }
    if (auto* ptr = type->As<core::type::Pointer>()) {
        return {ptr->StoreType(), ptr->AddressSpace()};
    }
    KEST_ICE << "Expecting to find variable of type pointer or reference on lhs of assignment "
                "statement";
    return {nullptr, core::AddressSpace::kUndefined};
}

/// The assignments of `program` to rewrite, found before any copy starts, since most programs
/// have none (writes into buffers through runtime indices are common).
Vector<const ast::AssignmentStatement*, 8> Candidates(const Program& program) {
    Vector<const ast::AssignmentStatement*, 8> candidates;
    for (const ast::Node* node : program.ASTNodes().Objects()) {
        if (auto* assign = node->As<ast::AssignmentStatement>()) [[unlikely]] {
            if (LocalizeStructArrayAssignment::Rewrites(program, assign)) {
                candidates.Push(assign);
            }
        }
    }
    return candidates;
}

}  // namespace

// Holds the state of one Apply call: the builder for the new program, the clone context that fills
// it, and the statements collected for the assignment being cloned. The two replacement callbacks
// in Run communicate through `rewrite`.
struct LocalizeStructArrayAssignment::State {
    explicit State(const Program& program)
        : src(program), ctx(&b, &program, /* auto_clone_symbols */ true), sb(b) {}

    const Program& src;
    // Must stay declared ahead of `ctx` and `sb`, which are constructed from it; members are
    // initialised in declaration order.
    ProgramBuilder b;
    program::CloneContext ctx;
    ast::transform::ShorthandBuilder sb;

    /// What the rewriting of one assignment collects.
    struct AssignmentRewrite {
        // True while the left side of a candidate is cloned, apart from the index expressions of
        // localised accesses. It is the switch that turns the index callback on.
        bool localize_indices = false;
        Vector<const ast::Statement*, 4> insert_before;
        // Write-backs, innermost copy first, the reverse of the order in which the copies in
        // `insert_before` are made.
        Vector<const ast::Statement*, 4> insert_after;
    } rewrite;

    ApplyResult Run(VectorRef<const ast::AssignmentStatement*> candidates) {
        for (const ast::AssignmentStatement* assign : candidates) {
            // The callback is registered here but runs during the clone below, after this loop has
            // ended, so it captures `assign` by value.
            ctx.ctx.Replace(assign, [this, assign] {
                rewrite = AssignmentRewrite{};
                rewrite.localize_indices = true;
                const ast::Expression* lhs = ctx.ctx.Clone(assign->lhs.Get());
                // Reads on the right side need no copy: with the flag off, the right side of
                // `s.a[i] = s.a[i + 1]` is cloned unchanged.
                rewrite.localize_indices = false;
                const ast::Expression* rhs = ctx.ctx.Clone(assign->rhs);
                Vector<const ast::Statement*, 8> statements;
                for (const ast::Statement* stmt : rewrite.insert_before) {
                    statements.Push(stmt);
                }
                statements.Push(sb.Assign(lhs, rhs));
                for (const ast::Statement* stmt : rewrite.insert_after) {
                    statements.Push(stmt);
                }
                // One statement becomes several, so they are wrapped in a block that takes the
                // single place of the assignment.
                return sb.Block(std::move(statements));
            });
        }
        // Returning null leaves an access to the default clone. With the flag on, an index applied
        // directly to a member access is localised whether or not the index is constant; the
        // choice of assignments was already made by Rewrites.
        ctx.ctx.ReplaceAll([this](const ast::IndexAccessorExpression* access)
                               -> const ast::IndexAccessorExpression* {
            if (!rewrite.localize_indices) {
                return nullptr;
            }
            auto* member = access->object->As<ast::MemberAccessorExpression>();
            if (member == nullptr) {
                // In `o.a[i][j]` the outer access has another index access as its object, so it is
                // cloned by default, and that clone reaches `o.a[i]`, which is localised.
                return nullptr;
            }
            // The flag is still on, so this clone runs the callback again for index accesses
            // deeper in the chain. For `o.a[i].b[j]` the pointer and copy of `o.a` are therefore
            // pushed before those of `b`, whose pointer refers into that first copy.
            const ast::Expression* member_copy = ctx.ctx.Clone(member);
            const Symbol pointer = b.Symbols().New();
            // The address is taken once and serves both the copy and the write-back, so the
            // expression leading to the member isn't repeated.
            rewrite.insert_before.Push(sb.Let(pointer, sb.AddressOf(member_copy)));
            const bool previous = rewrite.localize_indices;
            // Index expressions are reads, so a member array used inside the index is cloned
            // without a local copy.
            rewrite.localize_indices = false;
            const Symbol local = b.Symbols().New();
            rewrite.insert_before.Push(sb.Var(local, ast::Type{}, sb.Deref(sb.Id(pointer))));
            const ast::Expression* index = ctx.ctx.Clone(access->index);
            // This access's write-back goes ahead of those already collected. For `o.a[i].b[j]`
            // the copy of `b` has to be stored into the copy of `o.a` before that one is stored
            // into `o`; the other way round, the new element would be lost.
            Vector<const ast::Statement*, 4> after{
                sb.Assign(sb.Deref(sb.Id(pointer)), sb.Id(local))};
            for (const ast::Statement* stmt : rewrite.insert_after) {
                after.Push(stmt);
            }
            rewrite.insert_after = std::move(after);
            rewrite.localize_indices = previous;
            return b.IndexAccessor(b.CurrentSource(), sb.Id(local), index);
        });
        // The callbacks run here, so they must be registered before this call.
        ctx.Clone();
        return wgsl::resolver::Resolve(b);
    }
};

// The index test runs first, and it also shields the second step: OriginatingStoreType reports an
// internal error when the left side has no root variable, which is the case for `_ = x`.
[[gnu::noinline]] bool LocalizeStructArrayAssignment::Rewrites(
    const Program& program,
    const ast::AssignmentStatement* assign) {
    if (!HasDynamicStructArrayIndex(program, assign->lhs.Get())) {
        return false;
    }
    auto [type, space] = OriginatingStoreType(program, assign);
    // The root itself must have a structure type: with `var t : array<S, 4>`, `t[0].a[i] = x`
    // gives false. Storage, uniform and workgroup roots give false too.
    return type != nullptr && type->Is<core::type::Struct>() &&
           (space == core::AddressSpace::kFunction || space == core::AddressSpace::kPrivate);
}

LocalizeStructArrayAssignment::LocalizeStructArrayAssignment() = default;
LocalizeStructArrayAssignment::~LocalizeStructArrayAssignment() = default;

// Collects the candidates from the finished semantic information, then hands them to a State that
// lives for this call. An empty result means the program stays as it is.
ast::transform::Transform::ApplyResult LocalizeStructArrayAssignment::Apply(
    const Program& program,
    const ast::transform::DataMap&,
    ast::transform::DataMap&) const {
    // The copy the state starts would be dropped.
    const Vector<const ast::AssignmentStatement*, 8> candidates = Candidates(program);
    if (candidates.IsEmpty()) {
        return std::nullopt;
    }
    State state(program);
    return state.Run(candidates);
}

}  // namespace kest::hlsl::writer
