// BufferAccesses: one pass over a program's nodes, folding byte offsets as the chains grow.

#include "kest/lang/hlsl/writer/ast_raise/buffer_accesses.h"

#include <utility>
#include <vector>

#include "kest/lang/core/type/array.h"
#include "kest/lang/core/type/matrix.h"
#include "kest/lang/core/type/reference.h"
#include "kest/lang/core/type/struct.h"
#include "kest/lang/core/type/vector.h"
#include "kest/lang/wgsl/ast/assignment_statement.h"
#include "kest/lang/wgsl/ast/call_expression.h"
#include "kest/lang/wgsl/ast/const.h"
#include "kest/lang/wgsl/ast/identifier.h"
#include "kest/lang/wgsl/ast/identifier_expression.h"
#include "kest/lang/wgsl/ast/index_accessor_expression.h"
#include "kest/lang/wgsl/ast/int_literal_expression.h"
#include "kest/lang/wgsl/ast/member_accessor_expression.h"
#include "kest/lang/wgsl/ast/module.h"
#include "kest/lang/wgsl/ast/transform/promote_initializers_to_let.h"
#include "kest/lang/wgsl/ast/unary_op_expression.h"
#include "kest/lang/wgsl/ast/variable.h"
#include "kest/lang/wgsl/program/program.h"
#include "kest/lang/wgsl/sem/builtin_fn.h"
#include "kest/lang/wgsl/sem/call.h"
#include "kest/lang/wgsl/sem/global_variable.h"
#include "kest/lang/wgsl/sem/swizzle.h"
#include "kest/lang/wgsl/sem/value_expression.h"
#include "kest/lang/wgsl/sem/variable.h"
#include "kest/lang/wgsl/sem/variable_user.h"
#include "kest/utils/ice/ice.h"

namespace kest::hlsl::writer {

namespace {

/// The byte offset a folded constant offset takes when it does not fit 32 bits: past the end of
/// any buffer the Direct3D backends bind, with room left for what an access function adds to it,
/// so that the access can never wrap onto in-bounds bytes.
constexpr uint32_t kOutOfBoundsOffset = 0xC0000000u;

}  // namespace

// Copies `offset` into the arena and gives back a pointer that holds as long as this object does.
// Trees share nodes, since adding 0 or multiplying by 1 returns an operand itself, so a node must
// never change once it is made.
const BufferOffset* BufferAccesses::NewOffset(const BufferOffset& offset) {
    return offsets_.CreateUnrecorded<BufferOffset>(offset);
}

const BufferOffset* BufferAccesses::NewOffset(BufferOffset::Kind kind,
                                              const BufferOffset* lhs,
                                              const BufferOffset* rhs) {
    BufferOffset offset;
    offset.kind = kind;
    offset.lhs = lhs;
    offset.rhs = rhs;
    return NewOffset(offset);
}

const BufferOffset* BufferAccesses::MakeOffset(uint32_t value) {
    BufferOffset offset;
    offset.literal = value;
    return NewOffset(offset);
}

// An integer literal from 0 to 0xFFFFFFFF becomes a literal offset that the folding can use.
// Anything else, a negative literal included, becomes a kExpr leaf that keeps the expression for
// whoever walks the tree.
const BufferOffset* BufferAccesses::MakeOffset(const ast::Expression* expr) {
    if (auto* literal = expr->As<ast::IntLiteralExpression>()) {
        if (literal->value >= 0 && literal->value <= 0xFFFFFFFF) {
            return MakeOffset(static_cast<uint32_t>(literal->value));
        }
    }
    if (auto* sem = sem_->Get<sem::ValueExpression>(expr);
        sem != nullptr && sem->ConstantValue() != nullptr) {
        // The index has a constant value but is not folded here: a named constant of value 2 stays
        // a kExpr leaf where the literal 2 would be folded. The flag makes OnlyLoadsAndStores
        // answer false.
        constant_index_ = true;
    }
    BufferOffset offset;
    offset.kind = BufferOffset::Kind::kExpr;
    offset.expr = expr;
    return NewOffset(offset);
}

// The flag, not the value, is what keeps later additions from changing this offset, as a program
// could also reach the same number by ordinary folding.
const BufferOffset* BufferAccesses::OutOfBounds() {
    BufferOffset offset;
    offset.literal = kOutOfBoundsOffset;
    offset.out_of_bounds = true;
    return NewOffset(offset);
}

const BufferOffset* BufferAccesses::AddOffsets(const BufferOffset* a, const BufferOffset* b) {
    // Adding 0 returns the other operand, so a chain of first members makes no sum nodes. An
    // out-of-bounds operand comes back as it is, with its flag.
    if (a->IsLiteral(0) && !a->out_of_bounds) {
        return b;
    }
    if (b->IsLiteral(0) && !b->out_of_bounds) {
        return a;
    }
    // Nothing added to an offset past the buffer brings it back.
    if (a->out_of_bounds) {
        // The other operand is dropped even when it is an expression known only at run time.
        return a;
    }
    if (b->out_of_bounds) {
        return b;
    }
    if (a->kind == BufferOffset::Kind::kLiteral && b->kind == BufferOffset::Kind::kLiteral) {
        // The sum is taken in 64 bits so that overflow shows: 0xFFFFFFF0 + 0x20 is 0x100000010,
        // which becomes the out-of-bounds offset, where 32 bits would wrap to 0x10.
        const uint64_t sum = uint64_t{a->literal} + uint64_t{b->literal};
        if (sum <= 0xFFFFFFFFu) {
            return MakeOffset(static_cast<uint32_t>(sum));
        }
        return OutOfBounds();
    }
    // Only two literals fold. With i unknown, (16 + i * 4) + 4 stays a sum of a sum and 4; the 16
    // and the 4 are not brought together.
    return NewOffset(BufferOffset::Kind::kAdd, a, b);
}

const BufferOffset* BufferAccesses::MulOffsets(const BufferOffset* a, const BufferOffset* b) {
    // Zero wins over everything, an expression or an out-of-bounds factor included. It returns the
    // shared `zero_`, so the constructor must set that before the first product is built.
    if ((a->IsLiteral(0) && !a->out_of_bounds) || (b->IsLiteral(0) && !b->out_of_bounds)) {
        return zero_;
    }
    if (a->IsLiteral(1)) {
        return b;
    }
    if (b->IsLiteral(1)) {
        return a;
    }
    if (a->kind == BufferOffset::Kind::kLiteral && b->kind == BufferOffset::Kind::kLiteral) {
        // With a stride of 4 and an index of 0x40000000 the product is 0x100000000, one past what
        // 32 bits hold, so the result is out of bounds and not offset 0.
        const uint64_t product = uint64_t{a->literal} * uint64_t{b->literal};
        if (product <= 0xFFFFFFFFu && !a->out_of_bounds && !b->out_of_bounds) {
            return MakeOffset(static_cast<uint32_t>(product));
        }
        return OutOfBounds();
    }
    return NewOffset(BufferOffset::Kind::kMul, a, b);
}

// The pointer leads into `records_`, which grows during the scan, so it must not be kept across a
// RecordAccess.
BufferAccesses::Record* BufferAccesses::Pending(const ast::Expression* expr) {
    const uint32_t* index = record_index_.Find(expr).Get();
    if (index == nullptr || records_[*index].claimed) {
        return nullptr;
    }
    return &records_[*index];
}

void BufferAccesses::RecordAccess(const ast::Expression* expr, const BufferAccess& access) {
    KEST_ASSERT(access.type);
    // The index stored is the size before the push, so it names the record about to be appended.
    // An expression that already has a record keeps its first one, and nothing is pushed, which
    // keeps map and vector in step.
    if (record_index_.Add(expr, static_cast<uint32_t>(records_.size())).outcome ==
        PutOutcome::kAdded) {
        records_.push_back(Record{expr, access});
    }
}

// Returns the access by value because callers go on to record the enclosing expression, which may
// reallocate `records_`. With nothing to claim the result has a null `var` and tests false; a
// second claim of the same expression fails this way too.
BufferAccess BufferAccesses::ClaimAccess(const ast::Expression* expr) {
    Record* record = Pending(expr);
    if (record == nullptr) {
        return {};
    }
    record->claimed = true;
    return record->access;
}

const sem::GlobalVariable* BufferAccesses::BufferOf(const ast::Expression* expr) const {
    auto* sem = sem_->Get<sem::ValueExpression>(expr);
    if (sem == nullptr) {
        return nullptr;
    }
    // The identifier may sit inside an implicit load, so that is taken off before asking which
    // variable it uses.
    auto* user = sem->UnwrapLoad()->As<sem::VariableUser>();
    if (user == nullptr) {
        return nullptr;
    }
    // The scan selects identifiers by name alone, and a local variable or parameter may shadow a
    // buffer's name. This resolves the actual variable and turns away all but storage and uniform
    // globals.
    auto* global = kest::As<sem::GlobalVariable>(user->Variable());
    if (global == nullptr || (global->AddressSpace() != core::AddressSpace::kStorage &&
                              global->AddressSpace() != core::AddressSpace::kUniform)) {
        return nullptr;
    }
    return global;
}

bool BufferAccesses::Promotes(const ast::Expression* expr) const {
    auto* sem = sem_->Get<sem::ValueExpression>(expr);
    // An expression that belongs to no statement, such as a module-scope initializer, is never
    // counted as promoted.
    return sem != nullptr && sem->Stmt() != nullptr &&
           ast::transform::PromoteInitializersToLet::ShouldPromote(sem);
}

// Marks the module-scope names, scans the nodes once, then lists as loads the records nobody
// claimed. The scan relies on an object's node coming before the node that accesses it, since a
// claim finds only what is already recorded.
BufferAccesses::BufferAccesses(const Program& program, Also also) : sem_(&program.Sem()) {
    const bool promotions = also == Also::kPromotions;
    // Without the promotion look the answer starts out true, which also turns off the tests below
    // that run only while it is false.
    promotes_initializer_ = !promotions;
    // The module-scope names the pass looks for, marked by symbol id: an identifier of another
    // name names no buffer (and no constant), and needs no look-up.
    enum : uint8_t { kBuffer = 1, kModuleConstant = 2 };
    std::vector<uint8_t> marks;
    auto mark = [&](Symbol symbol, uint8_t bit) {
        const uint32_t id = symbol.Id();
        if (id >= marks.size()) {
            marks.resize(size_t{id} + 1, 0);
        }
        marks[id] |= bit;
    };
    auto marked = [&](Symbol symbol) -> uint8_t {
        const uint32_t id = symbol.Id();
        return id < marks.size() ? marks[id] : 0;
    };
    for (const ast::Variable* var : program.AST()->global_variables) {
        if (var->Is<ast::Const>()) {
            if (promotions) {
                mark(var->name->symbol, kModuleConstant);
            }
            continue;
        }
        auto* sem = program.Sem().Get(var);
        if (sem != nullptr && (sem->AddressSpace() == core::AddressSpace::kStorage ||
                               sem->AddressSpace() == core::AddressSpace::kUniform)) {
            mark(var->name->symbol, kBuffer);
            has_buffers_ = true;
        }
    }
    // With no buffers and no promotion question there is nothing to scan: every list stays empty,
    // ArrayLengthCalls included, and `zero_` stays null.
    if (!has_buffers_ && !promotions) {
        sem_ = nullptr;
        return;
    }
    zero_ = MakeOffset(0u);
    // Room for the accesses of a small shader at once.
    records_.reserve(64);
    // Calls of another name call no builtin arrayLength.
    const Symbol array_length = program.Symbols().Find("arrayLength");

    // A promotion is looked for until one is found.
    auto promotes = [&](const ast::Expression* expr) {
        if (!promotes_initializer_ && Promotes(expr)) {
            promotes_initializer_ = true;
        }
    };
    for (const ast::Node* node : program.ASTNodes().Objects()) {
        if (auto* ident = node->As<ast::IdentifierExpression>()) {
            const uint8_t name = marked(ident->identifier->symbol);
            if (name & kModuleConstant) {
                promotes(ident);
            }
            if (name & kBuffer) {
                if (const sem::GlobalVariable* global = BufferOf(ident)) {
                    // The root of a chain: offset 0 and the whole type of the variable. If nothing
                    // claims it, it ends up as a load of the entire buffer variable.
                    RecordAccess(ident, BufferAccess{global, zero_, global->Type()->UnwrapRef()});
                }
            }
            continue;
        }
        if (auto* constant = node->As<ast::Const>()) {
            // A function-scope constant of a structure or array is taken to be named somewhere.
            if (!promotes_initializer_ && !(marked(constant->name->symbol) & kModuleConstant)) {
                const sem::Variable* sem = program.Sem().Get(constant);
                if (sem == nullptr ||
                    sem->Type()->UnwrapRef()->IsAnyOf<core::type::Array, core::type::Struct>()) {
                    // A missing semantic node counts as a find too, so a doubt is answered with
                    // true.
                    promotes_initializer_ = true;
                }
            }
            continue;
        }
        // Without buffers only the promotion question is open, so calls are the one other kind of
        // node to look at, and the scan can stop at the first find.
        if (!has_buffers_) {
            if (auto* call_expr = node->As<ast::CallExpression>()) {
                promotes(call_expr);
            }
            if (promotes_initializer_) {
                break;
            }
            continue;
        }
        if (auto* accessor = node->As<ast::MemberAccessorExpression>()) {
            // Most member accesses in a shader need not touch a buffer; testing for a pending
            // record first spares them the semantic look-up.
            if (Pending(accessor->object.Get()) == nullptr) {
                continue;
            }
            auto* sem = program.Sem().Get(accessor);
            const sem::ValueExpression* value = sem != nullptr ? sem->UnwrapLoad() : nullptr;
            if (auto* swizzle = kest::As<sem::Swizzle>(value)) {
                // A swizzle of several components claims nothing, so its vector stays pending and
                // is loaded whole, with the swizzle applied to the loaded value.
                if (swizzle->Indices().Length() == 1) {
                    if (BufferAccess access = ClaimAccess(accessor->object.Get())) {
                        auto* vec = access.type->As<core::type::Vector>();
                        if (vec == nullptr) {
                            continue;
                        }
                        // The component index times the component size: `.z` of a vector of 4-byte
                        // elements adds 4 * 2 = 8 bytes.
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
                    // The member's byte offset is added to that of the structure: a member at 16
                    // in a structure at 32 is recorded at 48.
                    RecordAccess(accessor, BufferAccess{access.var,
                                                        AddOffsets(access.offset,
                                                                   MakeOffset(member->Offset())),
                                                        member->Type()->UnwrapRef()});
                }
            }
            continue;
        }
        if (auto* accessor = node->As<ast::IndexAccessorExpression>()) {
            // Only the object is claimed. A buffer read inside the index, as in `buf.a[buf.i]`,
            // keeps its own record and becomes a load of its own.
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
                    // For an array at offset 32 with stride 16, index 3 folds to 32 + 48 = 80,
                    // while an index i gives the tree 32 + (16 * i).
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
                // The address takes over the same bytes as its operand, so that a builtin taking a
                // pointer can claim it below. An address no builtin claims remains among the
                // loads.
                if (BufferAccess access = ClaimAccess(unary->expr)) {
                    RecordAccess(unary, access);
                }
            }
            continue;
        }
        if (auto* assign = node->As<ast::AssignmentStatement>()) {
            // Claiming the left side keeps it from being listed as a load as well. The right side
            // is left alone, so buffers read there stay loads.
            if (BufferAccess access = ClaimAccess(assign->lhs.Get())) {
                // The index is taken before the push, so it is the position the new store will
                // have.
                store_index_.Add(assign, stores_.size());
                stores_.push_back(BufferStore{assign, access});
            }
            continue;
        }
        if (auto* call_expr = node->As<ast::CallExpression>()) {
            promotes(call_expr);
            if (array_length.IsValid() &&
                call_expr->target->identifier->symbol.Id() == array_length.Id()) {
                array_length_calls_.push_back(call_expr);
            }
            // Only the first argument is looked at, as that is where arrayLength and the atomic
            // builtins take their pointer. Buffer values in other arguments stay loads.
            if (call_expr->args.IsEmpty() || Pending(call_expr->args[0]) == nullptr) {
                continue;
            }
            auto* sem = program.Sem().Get(call_expr);
            auto* call = sem != nullptr ? kest::As<sem::Call>(sem->UnwrapMaterialize()) : nullptr;
            auto* builtin = call != nullptr ? call->Target()->As<sem::BuiltinFn>() : nullptr;
            if (builtin == nullptr || call_expr->args.IsEmpty()) {
                continue;
            }
            if (builtin->Fn() == wgsl::BuiltinFn::kArrayLength) {
                // The access is claimed and dropped: arrayLength reads none of the buffer's
                // contents, and its argument would otherwise be listed as a load.
                ClaimAccess(call_expr->args[0]);
            } else if (builtin->IsAtomic()) {
                if (BufferAccess access = ClaimAccess(call_expr->args[0])) {
                    atomics_.push_back(BufferAtomic{call_expr, builtin, access});
                }
            }
            continue;
        }
    }
    // This has to wait for the end of the scan, as any later node could still have claimed a
    // record.
    for (const Record& record : records_) {
        if (!record.claimed) {
            loads_.emplace_back(record.expr, record.access);
        }
    }
    // Makes plain that the semantic information serves the scan only; BufferOf, Promotes and
    // MakeOffset of an expression all read it and cannot be called from here on.
    sem_ = nullptr;
}

const BufferAccess* BufferAccesses::LoadAt(const ast::Expression* expr) const {
    const uint32_t* index = record_index_.Find(expr).Get();
    // In `buf.a.b` only the outermost expression has a load; asking for `buf` or `buf.a` finds a
    // claimed record and gives null. The pointer stays good because `records_` no longer grows
    // after construction.
    return index != nullptr && !records_[*index].claimed ? &records_[*index].access : nullptr;
}

const BufferStore* BufferAccesses::StoreAt(const ast::AssignmentStatement* assignment) const {
    const std::size_t* index = store_index_.Find(assignment).Get();
    return index != nullptr ? &stores_[*index] : nullptr;
}

bool BufferAccesses::OnlyLoadsAndStores() const {
    if (constant_index_ || !atomics_.empty()) {
        return false;
    }
    for (const auto& [expr, access] : loads_) {
        // Address-of is the only unary operator the scan records, so a unary expression here is an
        // address that no atomic or arrayLength call took over, such as one passed to a user
        // function.
        if (expr->Is<ast::UnaryOpExpression>()) {
            return false;
        }
    }
    return true;
}

}  // namespace kest::hlsl::writer
