// PreservePadding: the padding test, the assignments to rewrite, and the helpers that assign a
// padded value part by part.

#include "kest/lang/wgsl/ast/transform/preserve_padding.h"

#include <utility>

#include "kest/lang/core/type/array.h"
#include "kest/lang/core/type/matrix.h"
#include "kest/lang/core/type/reference.h"
#include "kest/lang/core/type/struct.h"
#include "kest/lang/core/type/vector.h"
#include "kest/lang/wgsl/ast/assignment_statement.h"
#include "kest/lang/wgsl/ast/binary_expression.h"
#include "kest/lang/wgsl/ast/block_statement.h"
#include "kest/lang/wgsl/ast/call_expression.h"
#include "kest/lang/wgsl/ast/call_statement.h"
#include "kest/lang/wgsl/ast/enable.h"
#include "kest/lang/wgsl/ast/for_loop_statement.h"
#include "kest/lang/wgsl/ast/function.h"
#include "kest/lang/wgsl/ast/identifier.h"
#include "kest/lang/wgsl/ast/identifier_expression.h"
#include "kest/lang/wgsl/ast/index_accessor_expression.h"
#include "kest/lang/wgsl/ast/int_literal_expression.h"
#include "kest/lang/wgsl/ast/member_accessor_expression.h"
#include "kest/lang/wgsl/ast/parameter.h"
#include "kest/lang/wgsl/ast/phony_expression.h"
#include "kest/lang/wgsl/ast/unary_op_expression.h"
#include "kest/lang/wgsl/ast/var.h"
#include "kest/lang/wgsl/ast/variable_decl_statement.h"
#include "kest/lang/wgsl/program/clone_context.h"
#include "kest/lang/wgsl/program/program_builder.h"
#include "kest/lang/wgsl/resolver/resolver.h"
#include "kest/lang/wgsl/sem/value_expression.h"
#include "kest/utils/containers/hashmap.h"
#include "kest/utils/containers/hashset.h"
#include "kest/utils/ice/ice.h"

namespace kest::ast::transform {

/// The state of one Apply.
struct PreservePadding::State {
    State(const Program& source, ProgramBuilder& builder)
        : src(source), b(builder), ctx(&builder, &source, /* auto_clone_symbols */ true) {}

    /// An unsigned literal.
    const Expression* U32(uint32_t value) {
        return b.Literal(b.CurrentSource(), value, IntLiteralExpression::Suffix::kU);
    }

    const Expression* Name(Symbol symbol) { return b.Expr(b.Ident(symbol)); }

    /// The assignment of `value` to `dest` (both of the destination), for a value of `type`:
    /// plain when the type has no padding, else a call of the type's helper.
    const Statement* Assignment(const core::type::Type* type,
                                const Expression* dest,
                                const Expression* value) {
        if (!HasPadding(type)) {
            return b.Assign(b.CurrentSource(), dest, value);
        }
        if (!extension_enabled) {
            // The helpers take a pointer into storage memory.
            b.Enable(wgsl::Extension::kBrisalinExperimentalFullPtrParameters);
            extension_enabled = true;
        }
        Symbol helper;
        if (std::optional<Symbol> found = helpers.Get(type)) {
            helper = *found;
        } else {
            helper = MakeHelper(type);
            helpers.Replace(type, helper);
        }
        auto* address = b.Unary(b.CurrentSource(), core::UnaryOp::kAddressOf, dest);
        return b.CallStmt(b.CurrentSource(),
                          b.Call(b.CurrentSource(), b.Ident(helper), address, value));
    }

    /// Makes the helper for `type` and appends it to the module; gives its name. The helpers of
    /// inner types are made, and appended, while its body is built.
    Symbol MakeHelper(const core::type::Type* type) {
        const Source& source = b.CurrentSource();
        const Symbol name = b.Symbols().New("assign_and_preserve_padding");
        const Symbol dest = b.Symbols().Register("dest");
        const Symbol value = b.Symbols().Register("value");
        Vector<const Parameter*, 2> params{
            b.create<Parameter>(
                b.Ident(dest),
                b.ty.ptr(source, core::AddressSpace::kStorage,
                         Transform::CreateASTTypeFor(ctx, type), core::Access::kReadWrite),
                Vector<const Attribute*, 0>{}),
            b.create<Parameter>(b.Ident(value), Transform::CreateASTTypeFor(ctx, type),
                                Vector<const Attribute*, 0>{}),
        };
        auto dest_deref = [&] {
            return b.Unary(b.CurrentSource(), core::UnaryOp::kIndirection, Name(dest));
        };

        Vector<const Statement*, 8> body;
        if (auto* array = type->As<core::type::Array>()) {
            const Symbol i = b.Symbols().Register("i");
            auto* init = b.Decl(b.Var(source, i, U32(0)));
            auto* condition = b.Binary(source, core::BinaryOp::kLessThan, Name(i),
                                       U32(array->ConstantCount().value_or(0)));
            auto* continuing =
                b.Assign(source, Name(i), b.Binary(source, core::BinaryOp::kAdd, Name(i), U32(1)));
            const Statement* element =
                Assignment(array->ElementType(), b.IndexAccessor(source, dest_deref(), Name(i)),
                           b.IndexAccessor(source, Name(value), Name(i)));
            body.Push(b.For(source, init, condition, continuing,
                            b.Block(source, Vector<const Statement*, 1>{element})));
        } else if (auto* matrix = type->As<core::type::Matrix>()) {
            for (uint32_t c = 0; c < matrix->Columns(); c++) {
                body.Push(Assignment(matrix->ColumnType(),
                                     b.IndexAccessor(source, dest_deref(), U32(c)),
                                     b.IndexAccessor(source, Name(value), U32(c))));
            }
        } else if (auto* structure = type->As<core::type::Struct>()) {
            for (const core::type::StructMember* member : structure->Members()) {
                const Symbol member_name = ctx.ctx.Clone(member->Name());
                body.Push(Assignment(member->Type(),
                                     b.MemberAccessor(source, dest_deref(), b.Ident(member_name)),
                                     b.MemberAccessor(source, Name(value), b.Ident(member_name))));
            }
        } else {
            KEST_ICE << "unhandled type with padding";
        }
        b.Func(source, name, std::move(params), Type{}, std::move(body));
        return name;
    }

    const Program& src;
    ProgramBuilder& b;
    program::CloneContext ctx;
    bool extension_enabled = false;
    Hashset<const AssignmentStatement*, 8> assignments;
    Hashmap<const core::type::Type*, Symbol, 8> helpers;
};

PreservePadding::PreservePadding() = default;
PreservePadding::~PreservePadding() = default;

bool PreservePadding::HasPadding(const core::type::Type* type) {
    if (auto* array = type->As<core::type::Array>()) {
        const core::type::Type* element = array->ElementType();
        return element->Size() % element->Align() != 0 || HasPadding(element);
    }
    if (auto* matrix = type->As<core::type::Matrix>()) {
        const core::type::Vector* column = matrix->ColumnType();
        return column->Align() > column->Size() || HasPadding(column);
    }
    if (auto* structure = type->As<core::type::Struct>()) {
        uint32_t offset = 0;
        for (const core::type::StructMember* member : structure->Members()) {
            if (member->Offset() > offset || HasPadding(member->Type())) {
                return true;
            }
            offset += member->Type()->Size();
        }
        return offset < structure->Size();
    }
    return false;
}

Transform::ApplyResult PreservePadding::Apply(const Program& src, const DataMap&, DataMap&) const {
    // What to rewrite is decided before a copy is prepared: most programs have nothing.
    bool extension_enabled = false;
    Hashset<const AssignmentStatement*, 8> assignments;
    for (const Node* node : src.ASTNodes().Objects()) {
        if (auto* enable = node->As<Enable>()) {
            if (enable->HasExtension(wgsl::Extension::kBrisalinExperimentalFullPtrParameters)) {
                extension_enabled = true;
            }
        } else if (auto* assignment = node->As<AssignmentStatement>()) {
            if (assignment->lhs->Is<PhonyExpression>()) {
                continue;
            }
            const sem::ValueExpression* target = src.Sem().Get(assignment->lhs);
            auto* reference =
                target != nullptr ? kest::As<core::type::Reference>(target->Type()) : nullptr;
            if (reference != nullptr && reference->AddressSpace() == core::AddressSpace::kStorage &&
                HasPadding(reference->StoreType())) {
                assignments.Add(assignment);
            }
        }
    }
    if (assignments.IsEmpty()) {
        return std::nullopt;
    }

    ProgramBuilder b;
    State state(src, b);
    state.extension_enabled = extension_enabled;
    state.assignments = std::move(assignments);

    state.ctx.ctx.ReplaceAll([&state](const AssignmentStatement* assignment) -> const Node* {
        if (!state.assignments.Contains(assignment)) {
            return nullptr;
        }
        const core::type::Type* type = state.src.Sem().Get(assignment->lhs)->Type()->UnwrapRef();
        const Expression* value = state.ctx.ctx.Clone(assignment->rhs);
        const Expression* dest = state.ctx.ctx.Clone(assignment->lhs);
        return state.Assignment(type, dest, value);
    });
    state.ctx.Clone();
    return wgsl::resolver::Resolve(b);
}

}  // namespace kest::ast::transform
