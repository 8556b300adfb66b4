// PromoteInitializersToLet: finding the constructors to move, the outermost of each constant
// subtree among them, and handing them to the hoister.

#include "kest/lang/wgsl/ast/transform/promote_initializers_to_let.h"

#include <algorithm>
#include <memory>

#include "kest/lang/core/type/array.h"
#include "kest/lang/core/type/struct.h"
#include "kest/lang/wgsl/ast/accessor_expression.h"
#include "kest/lang/wgsl/ast/call_expression.h"
#include "kest/lang/wgsl/ast/expression.h"
#include "kest/lang/wgsl/ast/identifier_expression.h"
#include "kest/lang/wgsl/ast/index_accessor_expression.h"
#include "kest/lang/wgsl/ast/member_accessor_expression.h"
#include "kest/lang/wgsl/ast/transform/hoist_to_decl_before.h"
#include "kest/lang/wgsl/ast/transform/shared_constant_copies.h"
#include "kest/lang/wgsl/ast/variable.h"
#include "kest/lang/wgsl/ast/variable_decl_statement.h"
#include "kest/lang/wgsl/program/clone_context.h"
#include "kest/lang/wgsl/program/program_builder.h"
#include "kest/lang/wgsl/resolver/resolver.h"
#include "kest/lang/wgsl/sem/call.h"
#include "kest/lang/wgsl/sem/statement.h"
#include "kest/lang/wgsl/sem/value_constructor.h"
#include "kest/lang/wgsl/sem/value_expression.h"
#include "kest/lang/wgsl/sem/variable.h"
#include "kest/lang/wgsl/sem/variable_user.h"
#include "kest/utils/containers/hashset.h"
#include "kest/utils/containers/vector.h"

namespace kest::ast::transform {

PromoteInitializersToLet::PromoteInitializersToLet() = default;
PromoteInitializersToLet::~PromoteInitializersToLet() = default;

bool PromoteInitializersToLet::ShouldPromote(const sem::ValueExpression* expr) {
    const core::type::Type* type = expr->Type();
    if (!kest::IsAnyOf<core::type::Array, core::type::Struct>(type)) {
        return false;
    }
    const sem::ValueExpression* constructor = expr;
    if (expr->Stage() == core::EvaluationStage::kConstant) {
        if (type->HoldsAbstract()) {
            return false;
        }
        // A constant expression names only constants: follow them to what defines them.
        while (constructor != nullptr) {
            auto* user = constructor->UnwrapMaterialize()->As<sem::VariableUser>();
            if (user == nullptr) {
                break;
            }
            constructor = user->Variable()->Initializer();
        }
        if (constructor == nullptr) {
            return false;
        }
    }
    auto* call = constructor->UnwrapMaterialize()->As<sem::Call>();
    if (call == nullptr || !call->Target()->Is<sem::ValueConstructor>()) {
        return false;
    }
    auto* decl = kest::As<VariableDeclStatement>(expr->Stmt()->Declaration());
    return decl == nullptr || decl->variable->initializer != expr->Declaration();
}

Transform::ApplyResult PromoteInitializersToLet::Apply(const Program& src,
                                                       const DataMap&,
                                                       DataMap&) const {
    ProgramBuilder b;
    // The copy starts only once there is something to promote. It is made on the heap: the
    // context is large, and an empty optional of it would still be cleared whole.
    std::unique_ptr<program::CloneContext> ctx;
    auto start_copy = [&]() -> program::CloneContext& {
        if (!ctx) {
            ctx = std::make_unique<program::CloneContext>(&b, &src, /* auto_clone_symbols */ true);
        }
        return *ctx;
    };

    Vector<const sem::ValueExpression*, 32> to_promote;
    // The outermost expression of each constant subtree of array or structure type met so far.
    Hashset<const Expression*, 32> const_roots;

    // Only a call makes a value of array or structure type that is not constant, and only calls,
    // identifiers and accessors give constants of those types, or hold them as operands: the
    // other nodes take no look-up.
    for (const Node* node : src.ASTNodes().Objects()) {
        // The four classes are final, which makes each test one comparison.
        const bool is_call = node->Is<CallExpression>();
        const bool is_identifier = !is_call && node->Is<IdentifierExpression>();
        if (!is_call && !is_identifier && !node->Is<MemberAccessorExpression>() &&
            !node->Is<IndexAccessorExpression>()) {
            continue;
        }
        auto* expr = src.Sem().Get<sem::ValueExpression>(static_cast<const Expression*>(node));
        if (expr == nullptr || expr->Stmt() == nullptr) {
            continue;
        }
        if (expr->Stage() == core::EvaluationStage::kConstant) {
            // Operands come before the expressions that hold them, so this one replaces its
            // operands as a root.
            if (!const_roots.IsEmpty()) {
                if (is_call) {
                    for (const Expression* argument :
                         static_cast<const CallExpression*>(node)->args) {
                        const_roots.Remove(argument);
                    }
                } else if (!is_identifier) {
                    const_roots.Remove(static_cast<const AccessorExpression*>(node)->object.Get());
                }
            }
            if (kest::IsAnyOf<core::type::Array, core::type::Struct>(expr->Type())) {
                const_roots.Add(expr->Declaration());
            }
        } else if (is_call && ShouldPromote(expr)) {
            to_promote.Push(expr);
        }
    }
    for (const Expression* root : const_roots) {
        auto* expr = src.Sem().Get(root);
        if (expr != nullptr && ShouldPromote(expr)) {
            to_promote.Push(expr);
        }
    }
    if (to_promote.IsEmpty()) {
        return std::nullopt;
    }

    // Inner constructors were made before the ones that hold them, and so come first.
    std::sort(to_promote.begin(), to_promote.end(),
              [](const sem::ValueExpression* a, const sem::ValueExpression* b) {
                  return a->Declaration()->node_id.value < b->Declaration()->node_id.value;
              });

    HoistToDeclBefore hoister(start_copy());
    SharedConstantCopies shared(src);
    for (const sem::ValueExpression* expr : to_promote) {
        if (Symbol copy = shared.Find(expr)) {
            ctx->ctx.Replace(expr->Declaration(), [&b, copy] { return b.Expr(b.Ident(copy)); });
            continue;
        }
        const Symbol copy =
            hoister.Declare(expr, expr->Declaration(), HoistToDeclBefore::VariableKind::kLet);
        if (!copy) {
            return wgsl::resolver::Resolve(b);
        }
        shared.Add(expr, copy);
    }
    ctx->Clone();
    return wgsl::resolver::Resolve(b);
}

}  // namespace kest::ast::transform
