// Unshadow: finding the shadowing declarations through the resolver's shadow links, and
// rebuilding each with its new name.

#include "kest/lang/wgsl/ast/transform/unshadow.h"

#include <utility>

#include "kest/lang/wgsl/ast/attribute.h"
#include "kest/lang/wgsl/ast/const.h"
#include "kest/lang/wgsl/ast/identifier.h"
#include "kest/lang/wgsl/ast/identifier_expression.h"
#include "kest/lang/wgsl/ast/let.h"
#include "kest/lang/wgsl/ast/parameter.h"
#include "kest/lang/wgsl/ast/var.h"
#include "kest/lang/wgsl/program/clone_context.h"
#include "kest/lang/wgsl/program/program_builder.h"
#include "kest/lang/wgsl/resolver/resolver.h"
#include "kest/lang/wgsl/sem/local_variable.h"
#include "kest/lang/wgsl/sem/parameter.h"
#include "kest/lang/wgsl/sem/variable_user.h"
#include "kest/utils/containers/hashmap.h"
#include "kest/utils/ice/ice.h"

namespace kest::ast::transform {

/// The state of one Apply.
struct Unshadow::State {
    State(const Program& source, ProgramBuilder& builder)
        : src(source), b(builder), ctx(&builder, &source, /* auto_clone_symbols */ true) {}

    /// The declaration of `variable` under a new name. Run when the copy reaches the
    /// declaration, which comes before every use of it.
    const Variable* Rename(const sem::Variable* variable, const Variable* decl) {
        const Symbol symbol = b.Symbols().New(decl->name->symbol.NameView());
        renamed_to.Replace(variable, symbol);

        const Identifier* name = b.Ident(decl->name->source, symbol);
        const Type type = ctx.ctx.Clone(decl->type);
        const Expression* initializer = ctx.ctx.Clone(decl->initializer);
        Vector<const Attribute*, 2> attributes;
        ctx.ctx.Clone(attributes, decl->attributes);

        if (auto* var = decl->As<Var>()) {
            return b.create<Var>(
                decl->source, name, type, ctx.ctx.Clone(var->declared_address_space),
                ctx.ctx.Clone(var->declared_access), initializer, std::move(attributes));
        }
        if (decl->Is<Let>()) {
            return b.create<Let>(decl->source, name, type, initializer, std::move(attributes));
        }
        if (decl->Is<Const>()) {
            return b.create<Const>(decl->source, name, type, initializer, std::move(attributes));
        }
        if (decl->Is<Parameter>()) {
            return b.create<Parameter>(decl->source, name, type, std::move(attributes));
        }
        KEST_ICE << "unexpected variable type: " << decl->ClassRecord().name;
        return nullptr;
    }

    const Program& src;
    ProgramBuilder& b;
    program::CloneContext ctx;
    Hashmap<const sem::Variable*, Symbol, 8> renamed_to;
};

Unshadow::Unshadow() = default;
Unshadow::~Unshadow() = default;

Transform::ApplyResult Unshadow::Apply(const Program& src, const DataMap&, DataMap&) const {
    // The declared variable or parameter that shadows another, if `node` is one.
    auto shadowing = [](const sem::Node* node) -> const sem::Variable* {
        const sem::Variable* variable = nullptr;
        if (auto* local = node->As<sem::LocalVariable>(); local != nullptr && local->Shadows()) {
            variable = local;
        } else if (auto* param = node->As<sem::Parameter>(); param != nullptr && param->Shadows()) {
            variable = param;
        }
        if (variable == nullptr || variable->Declaration() == nullptr) {
            return nullptr;
        }
        return variable;
    };
    // Most programs shadow nothing: they are skipped before a copy is prepared.
    if (!AnyOf(src.SemNodes().Objects(), shadowing)) {
        return std::nullopt;
    }

    ProgramBuilder b;
    State state(src, b);
    for (const sem::Node* node : src.SemNodes().Objects()) {
        const sem::Variable* variable = shadowing(node);
        if (variable == nullptr) {
            continue;
        }
        const Variable* decl = variable->Declaration();
        state.ctx.ctx.Replace(decl,
                              [&state, variable, decl] { return state.Rename(variable, decl); });
    }

    state.ctx.ctx.ReplaceAll([&](const IdentifierExpression* expr) -> const Node* {
        auto* value = src.Sem().Get<sem::ValueExpression>(expr);
        if (value == nullptr) {
            return nullptr;
        }
        auto* user = value->Unwrap()->As<sem::VariableUser>();
        if (user == nullptr) {
            return nullptr;
        }
        if (std::optional<Symbol> renamed = state.renamed_to.Get(user->Variable())) {
            return b.Expr(b.Ident(*renamed));
        }
        return nullptr;
    });

    state.ctx.Clone();
    return wgsl::resolver::Resolve(b);
}

}  // namespace kest::ast::transform
