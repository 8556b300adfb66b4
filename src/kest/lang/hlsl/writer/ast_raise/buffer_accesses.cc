// BufferAccesses: one pass over a program's nodes, folding byte offsets as the chains grow.

#include "kest/lang/hlsl/writer/ast_raise/buffer_accesses.h"

#include <algorithm>
#include <utility>

#include "kest/lang/core/type/array.h"
#include "kest/lang/core/type/matrix.h"
#include "kest/lang/core/type/reference.h"
#include "kest/lang/core/type/struct.h"
#include "kest/lang/core/type/vector.h"
#include "kest/lang/hlsl/writer/ast_raise/calculate_array_length.h"
#include "kest/lang/wgsl/ast/assignment_statement.h"
#include "kest/lang/wgsl/ast/call_expression.h"
#include "kest/lang/wgsl/ast/identifier.h"
#include "kest/lang/wgsl/ast/identifier_expression.h"
#include "kest/lang/wgsl/ast/index_accessor_expression.h"
#include "kest/lang/wgsl/ast/int_literal_expression.h"
#include "kest/lang/wgsl/ast/member_accessor_expression.h"
#include "kest/lang/wgsl/ast/module.h"
#include "kest/lang/wgsl/ast/unary_op_expression.h"
#include "kest/lang/wgsl/ast/variable.h"
#include "kest/lang/wgsl/program/program.h"
#include "kest/lang/wgsl/sem/builtin_fn.h"
#include "kest/lang/wgsl/sem/call.h"
#include "kest/lang/wgsl/sem/global_variable.h"
#include "kest/lang/wgsl/sem/swizzle.h"
#include "kest/lang/wgsl/sem/value_expression.h"
#include "kest/lang/wgsl/sem/variable_user.h"
#include "kest/utils/containers/vector.h"
#include "kest/utils/ice/ice.h"

namespace kest::hlsl::writer {

namespace {

/// The byte offset a folded constant offset takes when it does not fit 32 bits: past the end of
/// any buffer the Direct3D backends bind, with room left for what an access function adds to it,
/// so that the access can never wrap onto in-bounds bytes.
constexpr uint32_t kOutOfBoundsOffset = 0xC0000000u;

}  // namespace

const BufferOffset* BufferAccesses::NewOffset(const BufferOffset& offset) {
    offsets_.push_back(offset);
    return &offsets_.back();
}

const BufferOffset* BufferAccesses::MakeOffset(uint32_t value) {
    BufferOffset offset;
    offset.literal = value;
    return NewOffset(offset);
}

const BufferOffset* BufferAccesses::MakeOffset(const ast::Expression* expr) {
    if (auto* literal = expr->As<ast::IntLiteralExpression>()) {
        if (literal->value >= 0 && literal->value <= 0xFFFFFFFF) {
            return MakeOffset(static_cast<uint32_t>(literal->value));
        }
    }
    if (auto* sem = sem_->Get<sem::ValueExpression>(expr);
        sem != nullptr && sem->ConstantValue() != nullptr) {
        constant_index_ = true;
    }
    BufferOffset offset;
    offset.kind = BufferOffset::Kind::kExpr;
    offset.expr = expr;
    return NewOffset(offset);
}

const BufferOffset* BufferAccesses::OutOfBounds() {
    BufferOffset offset;
    offset.literal = kOutOfBoundsOffset;
    offset.out_of_bounds = true;
    return NewOffset(offset);
}

const BufferOffset* BufferAccesses::AddOffsets(const BufferOffset* a, const BufferOffset* b) {
    if (a->IsLiteral(0) && !a->out_of_bounds) {
        return b;
    }
    if (b->IsLiteral(0) && !b->out_of_bounds) {
        return a;
    }
    // Nothing added to an offset past the buffer brings it back.
    if (a->out_of_bounds) {
        return a;
    }
    if (b->out_of_bounds) {
        return b;
    }
    if (a->kind == BufferOffset::Kind::kLiteral && b->kind == BufferOffset::Kind::kLiteral) {
        const uint64_t sum = uint64_t{a->literal} + uint64_t{b->literal};
        if (sum <= 0xFFFFFFFFu) {
            return MakeOffset(static_cast<uint32_t>(sum));
        }
        return OutOfBounds();
    }
    BufferOffset offset;
    offset.kind = BufferOffset::Kind::kAdd;
    offset.lhs = a;
    offset.rhs = b;
    return NewOffset(offset);
}

const BufferOffset* BufferAccesses::MulOffsets(const BufferOffset* a, const BufferOffset* b) {
    if ((a->IsLiteral(0) && !a->out_of_bounds) || (b->IsLiteral(0) && !b->out_of_bounds)) {
        return MakeOffset(0u);
    }
    if (a->IsLiteral(1)) {
        return b;
    }
    if (b->IsLiteral(1)) {
        return a;
    }
    if (a->kind == BufferOffset::Kind::kLiteral && b->kind == BufferOffset::Kind::kLiteral) {
        const uint64_t product = uint64_t{a->literal} * uint64_t{b->literal};
        if (product <= 0xFFFFFFFFu && !a->out_of_bounds && !b->out_of_bounds) {
            return MakeOffset(static_cast<uint32_t>(product));
        }
        return OutOfBounds();
    }
    BufferOffset offset;
    offset.kind = BufferOffset::Kind::kMul;
    offset.lhs = a;
    offset.rhs = b;
    return NewOffset(offset);
}

void BufferAccesses::RecordAccess(const ast::Expression* expr, const BufferAccess& access) {
    KEST_ASSERT(access.type);
    if (pending_.Add(expr, access).outcome == PutOutcome::kAdded) {
        visit_order_.push_back(expr);
    }
}

BufferAccess BufferAccesses::ClaimAccess(const ast::Expression* expr) {
    const BufferAccess* found = pending_.Find(expr).Get();
    if (found == nullptr) {
        return {};
    }
    BufferAccess access = *found;
    pending_.Remove(expr);
    return access;
}

const sem::GlobalVariable* BufferAccesses::BufferOf(const ast::Expression* expr) const {
    auto* sem = sem_->Get<sem::ValueExpression>(expr);
    if (sem == nullptr) {
        return nullptr;
    }
    auto* user = sem->UnwrapLoad()->As<sem::VariableUser>();
    if (user == nullptr) {
        return nullptr;
    }
    auto* global = kest::As<sem::GlobalVariable>(user->Variable());
    if (global == nullptr || (global->AddressSpace() != core::AddressSpace::kStorage &&
                              global->AddressSpace() != core::AddressSpace::kUniform)) {
        return nullptr;
    }
    return global;
}

BufferAccesses::BufferAccesses(const Program& program) : sem_(&program.Sem()) {
    // The buffers' names: an identifier of another name names no buffer, and needs no look-up.
    Vector<Symbol, 8> buffer_names;
    for (const ast::Variable* var : program.AST()->global_variables) {
        auto* sem = program.Sem().Get(var);
        if (sem != nullptr && (sem->AddressSpace() == core::AddressSpace::kStorage ||
                               sem->AddressSpace() == core::AddressSpace::kUniform)) {
            buffer_names.Push(var->name->symbol);
        }
    }
    has_buffers_ = !buffer_names.IsEmpty();
    if (!has_buffers_) {
        sem_ = nullptr;
        return;
    }

    for (const ast::Node* node : program.ASTNodes().Objects()) {
        if (auto* ident = node->As<ast::IdentifierExpression>()) {
            if (std::find(buffer_names.begin(), buffer_names.end(), ident->identifier->symbol) ==
                buffer_names.end()) {
                continue;
            }
            if (const sem::GlobalVariable* global = BufferOf(ident)) {
                RecordAccess(ident,
                             BufferAccess{global, MakeOffset(0u), global->Type()->UnwrapRef()});
            }
            continue;
        }
        if (auto* accessor = node->As<ast::MemberAccessorExpression>()) {
            if (pending_.Find(accessor->object.Get()).Get() == nullptr) {
                continue;
            }
            auto* sem = program.Sem().Get(accessor);
            const sem::ValueExpression* value = sem != nullptr ? sem->UnwrapLoad() : nullptr;
            if (auto* swizzle = kest::As<sem::Swizzle>(value)) {
                if (swizzle->Indices().Length() == 1) {
                    if (BufferAccess access = ClaimAccess(accessor->object.Get())) {
                        auto* vec = access.type->As<core::type::Vector>();
                        if (vec == nullptr) {
                            continue;
                        }
                        const BufferOffset* offset = AddOffsets(
                            access.offset, MulOffsets(MakeOffset(vec->ElementType()->Size()),
                                                      MakeOffset(swizzle->Indices()[0])));
                        RecordAccess(accessor,
                                     BufferAccess{access.var, offset, vec->ElementType()});
                    }
                }
                continue;
            }
            if (BufferAccess access = ClaimAccess(accessor->object.Get())) {
                auto* str = access.type->As<core::type::Struct>();
                const core::type::StructMember* member =
                    str != nullptr ? str->FindMember(accessor->member->symbol) : nullptr;
                if (member != nullptr) {
                    RecordAccess(accessor, BufferAccess{access.var,
                                                        AddOffsets(access.offset,
                                                                   MakeOffset(member->Offset())),
                                                        member->Type()->UnwrapRef()});
                }
            }
            continue;
        }
        if (auto* accessor = node->As<ast::IndexAccessorExpression>()) {
            if (BufferAccess access = ClaimAccess(accessor->object.Get())) {
                const BufferOffset* index = MakeOffset(accessor->index);
                uint32_t stride = 0;
                const core::type::Type* element = nullptr;
                if (auto* array = access.type->As<core::type::Array>()) {
                    stride = array->Stride();
                    element = array->ElementType()->UnwrapRef();
                } else if (auto* vec = access.type->As<core::type::Vector>()) {
                    stride = vec->ElementType()->Size();
                    element = vec->ElementType();
                } else if (auto* mat = access.type->As<core::type::Matrix>()) {
                    stride = mat->ColumnStride();
                    element = mat->ColumnType();
                }
                if (element != nullptr) {
                    RecordAccess(accessor,
                                 BufferAccess{access.var,
                                              AddOffsets(access.offset,
                                                         MulOffsets(MakeOffset(stride), index)),
                                              element});
                }
            }
            continue;
        }
        if (auto* unary = node->As<ast::UnaryOpExpression>()) {
            if (unary->op == core::UnaryOp::kAddressOf) {
                if (BufferAccess access = ClaimAccess(unary->expr)) {
                    RecordAccess(unary, access);
                }
            }
            continue;
        }
        if (auto* assign = node->As<ast::AssignmentStatement>()) {
            if (BufferAccess access = ClaimAccess(assign->lhs.Get())) {
                store_index_.emplace(assign, stores_.size());
                stores_.push_back(BufferStore{assign, access});
            }
            continue;
        }
        if (auto* call_expr = node->As<ast::CallExpression>()) {
            if (CalculateArrayLength::IsNamedArrayLength(call_expr)) {
                array_length_calls_.push_back(call_expr);
            }
            if (call_expr->args.IsEmpty() || pending_.Find(call_expr->args[0]).Get() == nullptr) {
                continue;
            }
            auto* sem = program.Sem().Get(call_expr);
            auto* call = sem != nullptr ? kest::As<sem::Call>(sem->UnwrapMaterialize()) : nullptr;
            auto* builtin = call != nullptr ? call->Target()->As<sem::BuiltinFn>() : nullptr;
            if (builtin == nullptr || call_expr->args.IsEmpty()) {
                continue;
            }
            if (builtin->Fn() == wgsl::BuiltinFn::kArrayLength) {
                ClaimAccess(call_expr->args[0]);
            } else if (builtin->IsAtomic()) {
                if (BufferAccess access = ClaimAccess(call_expr->args[0])) {
                    atomics_.push_back(BufferAtomic{call_expr, builtin, access});
                }
            }
            continue;
        }
    }
    for (const ast::Expression* expr : visit_order_) {
        if (const BufferAccess* access = pending_.Find(expr).Get()) {
            loads_.emplace_back(expr, *access);
        }
    }
    sem_ = nullptr;
}

const BufferAccess* BufferAccesses::LoadAt(const ast::Expression* expr) const {
    return pending_.Find(expr).Get();
}

const BufferStore* BufferAccesses::StoreAt(const ast::AssignmentStatement* assignment) const {
    auto it = store_index_.find(assignment);
    return it != store_index_.end() ? &stores_[it->second] : nullptr;
}

bool BufferAccesses::OnlyLoadsAndStores() const {
    if (constant_index_ || !atomics_.empty()) {
        return false;
    }
    for (const auto& [expr, access] : loads_) {
        if (expr->Is<ast::UnaryOpExpression>()) {
            return false;
        }
    }
    return true;
}

}  // namespace kest::hlsl::writer
