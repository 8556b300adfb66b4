// CalculateArrayLength: arrayLength from GetDimensions, once per buffer and block.

#include "kest/lang/hlsl/writer/ast_raise/calculate_array_length.h"

#include <string>
#include <unordered_map>
#include <utility>
#include "kest/lang/wgsl/ast/clone_context.h"

#include "kest/lang/core/type/array.h"
#include "kest/lang/core/type/reference.h"
#include "kest/lang/core/type/struct.h"
#include "kest/lang/wgsl/ast/block_statement.h"
#include "kest/lang/wgsl/ast/call_expression.h"
#include "kest/lang/wgsl/ast/call_statement.h"
#include "kest/lang/wgsl/ast/clone_context.h"
#include "kest/lang/wgsl/ast/disable_validation_attribute.h"
#include "kest/lang/wgsl/ast/function.h"
#include "kest/lang/wgsl/ast/identifier.h"
#include "kest/lang/wgsl/ast/member_accessor_expression.h"
#include "kest/lang/wgsl/ast/module.h"
#include "kest/lang/wgsl/ast/parameter.h"
#include "kest/lang/wgsl/ast/transform/shorthand_builder.h"
#include "kest/lang/wgsl/ast/unary_op_expression.h"
#include "kest/lang/wgsl/program/clone_context.h"
#include "kest/lang/wgsl/program/program_builder.h"
#include "kest/lang/wgsl/resolver/resolver.h"
#include "kest/lang/wgsl/sem/block_statement.h"
#include "kest/lang/wgsl/sem/builtin_fn.h"
#include "kest/lang/wgsl/sem/call.h"
#include "kest/lang/wgsl/sem/function.h"
#include "kest/lang/wgsl/sem/statement.h"
#include "kest/lang/wgsl/sem/variable_user.h"
#include "kest/utils/ice/ice.h"

namespace kest::hlsl::writer {

CalculateArrayLength::BufferSizeIntrinsic::BufferSizeIntrinsic(ast::NodeGeneration pid,
                                                               ast::NodeID nid)
    : Base(pid, nid, VectorRef<const ast::IdentifierExpression*>{}) {}

const CalculateArrayLength::BufferSizeIntrinsic* CalculateArrayLength::BufferSizeIntrinsic::Clone(
    ast::CloneContext& ctx) const {
    return ctx.dst->create<BufferSizeIntrinsic>();
}

std::string CalculateArrayLength::BufferSizeIntrinsic::InternalName() const {
    return "intrinsic_buffer_size";
}

CalculateArrayLength::CalculateArrayLength() = default;
CalculateArrayLength::~CalculateArrayLength() = default;

namespace {

constexpr const char* kBadArgument =
    "expected form of arrayLength argument to be &array_var or &struct_var.array_member";

/// Hashes a pair of pointers.
struct PairHash {
    template <typename A, typename B>
    size_t operator()(const std::pair<A, B>& pair) const {
        return std::hash<A>()(pair.first) * 31 + std::hash<B>()(pair.second);
    }
};

}  // namespace

namespace {

/// Whether a function of `src` calls arrayLength.
bool CallsArrayLength(const Program& src) {
    bool calls_array_length = false;
    for (const ast::Function* fn : src.AST()->functions) {
        if (const sem::Function* sem_fn = src.Sem().Get(fn)) {
            for (const sem::BuiltinFn* builtin : sem_fn->DirectlyCalledBuiltins()) {
                calls_array_length =
                    calls_array_length || builtin->Fn() == wgsl::BuiltinFn::kArrayLength;
            }
        }
    }
    return calls_array_length;
}

}  // namespace

ast::transform::Transform::ApplyResult CalculateArrayLength::Apply(const Program& src,
                                                                   const ast::transform::DataMap&,
                                                                   ast::transform::DataMap&) const {
    if (!CallsArrayLength(src)) {
        return std::nullopt;
    }
    ProgramBuilder b;
    program::CloneContext ctx(&b, &src, /* auto_clone_symbols */ true);
    EditCopy(src, ctx);
    ctx.Clone();
    return wgsl::resolver::Resolve(b);
}

void CalculateArrayLength::EditCopy(const Program& src, program::CloneContext& ctx) {
    if (!CallsArrayLength(src)) {
        return;
    }
    ProgramBuilder& b = *ctx.dst;
    ast::transform::ShorthandBuilder sb(b);
    std::unordered_map<const core::type::Reference*, Symbol> size_functions;
    std::unordered_map<std::pair<const ast::BlockStatement*, const sem::Variable*>, Symbol,
                       PairHash>
        lengths;

    auto size_function = [&](const core::type::Reference* ref) {
        auto it = size_functions.find(ref);
        if (it != size_functions.end()) {
            return it->second;
        }
        const Symbol name = b.Symbols().New();
        Vector<const ast::Attribute*, 1> disable{
            b.create<ast::DisableValidationAttribute>(ast::ValidationKind::kFunctionParameter)};
        Vector<const ast::Parameter*, 2> params{
            b.create<ast::Parameter>(
                b.Ident(b.CurrentSource(), "buffer"),
                b.ty.ptr(b.CurrentSource(), ref->AddressSpace(),
                         CreateASTTypeFor(ctx, ref->StoreType()), ref->Access()),
                std::move(disable)),
            sb.Param("result", b.ty.ptr(b.CurrentSource(), core::AddressSpace::kFunction,
                                        sb.TypeName("u32"))),
        };
        Vector<const ast::Attribute*, 2> attributes{
            b.create<BufferSizeIntrinsic>(),
            b.create<ast::DisableValidationAttribute>(ast::ValidationKind::kFunctionHasNoBody),
        };
        b.AST()->AddFunction(
            b.create<ast::Function>(b.CurrentSource(), b.Ident(name), std::move(params),
                                    ast::Type{}, static_cast<const ast::BlockStatement*>(nullptr),
                                    std::move(attributes), VectorRef<const ast::Attribute*>{}));
        size_functions.emplace(ref, name);
        return name;
    };

    for (const ast::Node* node : src.ASTNodes().Objects()) {
        auto* call_expr = node->As<ast::CallExpression>();
        if (call_expr == nullptr) {
            continue;
        }
        auto* sem_expr = src.Sem().Get(call_expr);
        auto* call =
            sem_expr != nullptr ? kest::As<sem::Call>(sem_expr->UnwrapMaterialize()) : nullptr;
        auto* builtin = call != nullptr ? call->Target()->As<sem::BuiltinFn>() : nullptr;
        if (builtin == nullptr || builtin->Fn() != wgsl::BuiltinFn::kArrayLength ||
            call_expr->args.IsEmpty()) {
            continue;
        }
        const sem::Statement* stmt = call->Stmt();
        if (auto* call_stmt =
                stmt != nullptr ? stmt->Declaration()->As<ast::CallStatement>() : nullptr) {
            if (call_stmt->expr == call_expr) {
                RemoveStatement(ctx, call_stmt);
                continue;
            }
        }
        const ast::Expression* arg = call_expr->args[0];
        auto* address_of = arg->As<ast::UnaryOpExpression>();
        if (address_of == nullptr || address_of->op != core::UnaryOp::kAddressOf) {
            KEST_ICE << "arrayLength() expected address-of, got " << arg->ClassRecord().name;
            if (address_of == nullptr) {
                continue;
            }
        }
        const ast::Expression* buffer_expr = address_of->expr;
        if (auto* member = buffer_expr->As<ast::MemberAccessorExpression>()) {
            buffer_expr = member->object.Get();
        }
        auto* buffer_sem = src.Sem().Get(buffer_expr);
        auto* user =
            buffer_sem != nullptr ? buffer_sem->UnwrapLoad()->As<sem::VariableUser>() : nullptr;
        if (user == nullptr) {
            KEST_ICE << kBadArgument;
            break;
        }
        const sem::Variable* var = user->Variable();
        auto* ref = user->Type()->As<core::type::Reference>();
        if (ref == nullptr || stmt == nullptr) {
            KEST_ICE << kBadArgument;
            break;
        }
        const Symbol function = size_function(ref);
        auto* block_sem = stmt->FindFirstParent<sem::BlockStatement>();
        auto* block =
            block_sem != nullptr ? block_sem->Declaration()->As<ast::BlockStatement>() : nullptr;
        if (block == nullptr) {
            KEST_ICE << kBadArgument;
            break;
        }
        const auto key = std::make_pair(block, var);
        Symbol length;
        if (auto it = lengths.find(key); it != lengths.end()) {
            length = it->second;
        } else {
            const core::type::Type* store = ref->StoreType();
            const core::type::Array* array = nullptr;
            uint32_t offset = 0;
            if (auto* str = store->As<core::type::Struct>()) {
                const core::type::StructMember* last = str->Members().Back();
                array = last->Type()->As<core::type::Array>();
                offset = last->Offset();
            } else {
                array = store->As<core::type::Array>();
            }
            if (array == nullptr) {
                // No length to read: the call stays as it is, and the printer reports it.
                KEST_ICE << kBadArgument;
                continue;
            }
            const Symbol result = b.Symbols().New();
            const ast::Statement* result_decl = sb.Var(result, sb.TypeName("u32"), sb.U32(0));
            const ast::Statement* size_call = sb.CallStatement(sb.Call(
                function, sb.AddressOf(ctx.ctx.Clone(buffer_expr)), sb.AddressOf(sb.Id(result))));
            length = b.Symbols().New();
            const ast::Expression* bytes = sb.Id(result);
            if (store->Is<core::type::Struct>()) {
                bytes = sb.Sub(bytes, sb.U32(offset));
            }
            const ast::Statement* let =
                sb.Let(length, sb.TypeName("u32"), sb.Div(bytes, sb.U32(array->Size())));
            const ast::Statement* first = block->statements[0];
            ctx.ctx.InsertBefore(block->statements, first, result_decl);
            ctx.ctx.InsertBefore(block->statements, first, size_call);
            ctx.ctx.InsertBefore(block->statements, first, let);
            lengths.emplace(key, length);
        }
        // A node, not a supplier: the edits may outlive this call (another transform's copy).
        ctx.ctx.Replace(call_expr, sb.Id(length));
    }
}

}  // namespace kest::hlsl::writer
