// DecomposeStridedArray: the wrapper structures of arrays with an explicit stride, and the
// element accesses and constructors that go through their member.

#include "kest/lang/spirv/reader/ast_lower/decompose_strided_array.h"

#include <unordered_map>

#include "kest/lang/core/type/array.h"
#include "kest/lang/wgsl/ast/call_expression.h"
#include "kest/lang/wgsl/ast/identifier.h"
#include "kest/lang/wgsl/ast/identifier_expression.h"
#include "kest/lang/wgsl/ast/index_accessor_expression.h"
#include "kest/lang/wgsl/ast/int_literal_expression.h"
#include "kest/lang/wgsl/ast/member_accessor_expression.h"
#include "kest/lang/wgsl/ast/module.h"
#include "kest/lang/wgsl/ast/stride_attribute.h"
#include "kest/lang/wgsl/ast/struct.h"
#include "kest/lang/wgsl/ast/struct_member.h"
#include "kest/lang/wgsl/ast/struct_member_size_attribute.h"
#include "kest/lang/wgsl/ast/templated_identifier.h"
#include "kest/lang/wgsl/program/clone_context.h"
#include "kest/lang/wgsl/program/program_builder.h"
#include "kest/lang/wgsl/resolver/resolver.h"
#include "kest/lang/wgsl/sem/call.h"
#include "kest/lang/wgsl/sem/type_expression.h"
#include "kest/lang/wgsl/sem/value_constructor.h"
#include "kest/lang/wgsl/sem/value_expression.h"

namespace kest::spirv::reader {

// Rewrites arrays that carry a stride attribute: a stride equal to the element's natural one is
// dropped, and another becomes the size of a wrapper structure whose member `el` holds the
// element. Apply registers three replacements on one clone context, for type names, index
// expressions and constructor calls, and the clone at the end runs them. The type replacement
// fills a map from array type to wrapper name, and the constructor replacement reads it. A program
// with no stride attribute is not copied at all.
DecomposeStridedArray::DecomposeStridedArray() = default;
DecomposeStridedArray::~DecomposeStridedArray() = default;

ast::transform::Transform::ApplyResult DecomposeStridedArray::Apply(
    const Program& src,
    const ast::transform::DataMap&,
    ast::transform::DataMap&) const {
    auto has_stride = [](const ast::TemplatedIdentifier* ident) {
        for (auto* attr : ident->attributes) {
            if (attr->Is<ast::StrideAttribute>()) {
                return true;
            }
        }
        return false;
    };
    // The search is for the attribute and not for an unusual stride, because a natural stride must
    // lose its attribute too: `array<u32, 4>` with a stride of 4 comes out as plain `array<u32,
    // 4>`.
    bool any = false;
    for (const ast::Node* node : src.ASTNodes().Objects()) {
        auto* expr = node->As<ast::IdentifierExpression>();
        auto* ident = expr ? expr->identifier->As<ast::TemplatedIdentifier>() : nullptr;
        if (ident != nullptr && has_stride(ident)) {
            any = true;
            break;
        }
    }
    if (!any) {
        return std::nullopt;
    }

    ProgramBuilder b;
    // Every name of the program is taken first, so that the names made here ("array" for the
    // rewritten types, "strided_arr" for the wrappers) never take one that a copy needs later.
    // They are taken in the order of the nodes that name them rather than from the program's
    // table: a table that was itself filled from another table's walk has its names in hash
    // order, and walking it costs time that grows with the square of the names.
    program::CloneContext ctx(&b, &src, /* auto_clone_symbols */ false);
    for (const ast::Node* node : src.ASTNodes().Objects()) {
        if (auto* ident = node->As<ast::Identifier>()) {
            ctx.ctx.Clone(Symbol(ident->symbol));
        } else if (auto* expr = node->As<ast::IdentifierExpression>();
                   expr != nullptr && expr->identifier.IsHeld()) {
            // A plain name that the expression holds, with no node of its own.
            ctx.ctx.Clone(expr->identifier.GetSymbol());
        }
    }
    // Keyed by the source program's type object, so uses of one array type share a wrapper, while
    // the same element and stride with another count is another key with its own wrapper. It fills
    // while the clone runs.
    std::unordered_map<const core::type::Array*, Symbol> wrapper_structs;

    auto explicit_stride = [](const core::type::Type* type) -> const core::type::Array* {
        auto* arr = type ? type->As<core::type::Array>() : nullptr;
        return arr != nullptr && !arr->IsStrideImplicit() ? arr : nullptr;
    };

    ctx.ctx.ReplaceAll(
        [&](const ast::IdentifierExpression* expr) -> const ast::IdentifierExpression* {
            auto* ident = expr->identifier->As<ast::TemplatedIdentifier>();
            // A null result leaves the node to the ordinary copy. An alias name ends here, since
            // it is a plain identifier; the `array<...>` that the alias stands for is rewritten
            // where it is spelled out.
            if (ident == nullptr) {
                return nullptr;
            }
            auto* type_expr = src.Sem().Get<sem::TypeExpression>(expr);
            auto* arr = type_expr ? type_expr->Type()->As<core::type::Array>() : nullptr;
            if (arr == nullptr || ident->arguments.Length() == 0) {
                return nullptr;
            }
            const bool has_count = ident->arguments.Length() >= 2;
            if (arr->IsStrideImplicit()) {
                if (!has_stride(ident)) {
                    return nullptr;
                }
                kest::Vector<const ast::Expression*, 2> args{ctx.ctx.Clone(ident->arguments[0])};
                if (has_count) {
                    args.Push(ctx.ctx.Clone(ident->arguments[1]));
                }
                return b.Expr(b.Ident(Source{}, "array", args));
            }
            auto it = wrapper_structs.find(arr);
            Symbol name;
            if (it != wrapper_structs.end()) {
                name = it->second;
            } else {
                name = b.Symbols().New("strided_arr");
                // Copying the element can come back into this replacement for a nested strided
                // array, so an inner wrapper is declared before the outer one, although the outer
                // has already taken its name.
                auto* element = ctx.ctx.Clone(ident->arguments[0])->As<ast::IdentifierExpression>();
                // The size attribute makes the structure as large as the stride: a u32 with a
                // stride of 16 gives a 16-byte structure, so element 3 of the new array still
                // starts at byte 48.
                kest::Vector<const ast::Attribute*, 1> attributes{
                    b.MemberSize(Source{}, b.Literal(Source{}, static_cast<int32_t>(arr->Stride()),
                                                     ast::IntLiteralExpression::Suffix::kNone))};
                kest::Vector<const ast::StructMember*, 1> members{
                    b.Member(Source{}, b.Ident(Source{}, "el"), ast::Type{element}, attributes)};
                b.AST()->AddTypeDecl(b.Struct(Source{}, b.Ident(name), members));
                wrapper_structs[arr] = name;
            }
            kest::Vector<const ast::Expression*, 2> args{b.Expr(b.Ident(name))};
            if (has_count) {
                args.Push(ctx.ctx.Clone(ident->arguments[1]));
            }
            return b.Expr(b.Ident(Source{}, "array", args));
        });
    ctx.ctx.ReplaceAll([&](const ast::IndexAccessorExpression* expr) -> const ast::Expression* {
        const core::type::Type* type = src.TypeOf(expr->object.Get());
        // An array in memory is seen through a reference, which has to come off before the type is
        // tested.
        if (type == nullptr || explicit_stride(type->UnwrapRef()) == nullptr) {
            return nullptr;
        }
        // The access itself is copied past this replacement, since a plain Clone would match the
        // same node again without end. `hist[1]` becomes `hist[1].el`.
        return b.MemberAccessor(Source{}, ctx.ctx.CloneWithoutReplacement(expr),
                                b.Ident(Source{}, "el"));
    });
    ctx.ctx.ReplaceAll([&](const ast::CallExpression* call) -> const ast::Expression* {
        if (call->args.Length() == 0) {
            return nullptr;
        }
        auto* sem_value = src.Sem().Get<sem::ValueExpression>(call);
        auto* sem_call = sem_value ? sem_value->UnwrapMaterialize()->As<sem::Call>() : nullptr;
        auto* ctor = sem_call ? sem_call->Target()->As<sem::ValueConstructor>() : nullptr;
        auto* arr = ctor ? ctor->ReturnType()->As<core::type::Array>() : nullptr;
        if (arr == nullptr) {
            return nullptr;
        }
        // This comes before the lookup because copying a spelled-out array type is what enters its
        // wrapper in the map; on a first use the lookup would otherwise miss it and the elements
        // would be passed bare.
        auto* target = ctx.ctx.Clone(call->target.Get());
        kest::Vector<const ast::Expression*, 8> args;
        auto it = wrapper_structs.find(arr);
        for (auto* arg : call->args) {
            // With a stride of 16, `array<u32, 2>(5, 6)` becomes `array<strided_arr,
            // 2>(strided_arr(5), strided_arr(6))`. An array with no wrapper takes its arguments as
            // they are.
            if (it != wrapper_structs.end()) {
                args.Push(b.Call(Source{}, b.Expr(b.Ident(it->second)), ctx.ctx.Clone(arg)));
            } else {
                args.Push(ctx.ctx.Clone(arg));
            }
        }
        return b.Call(Source{}, target, args);
    });
    ctx.Clone();
    return wgsl::resolver::Resolve(b);
}

}  // namespace kest::spirv::reader
