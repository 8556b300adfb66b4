// VarForDynamicIndex: the index accesses that need a copy, and the variables hoisted for them.

#include "kest/lang/spirv/writer/ast_raise/var_for_dynamic_index.h"

#include "kest/lang/core/evaluation_stage.h"
#include "kest/lang/core/type/array.h"
#include "kest/lang/core/type/matrix.h"
#include "kest/lang/wgsl/ast/identifier_expression.h"
#include "kest/lang/wgsl/ast/index_accessor_expression.h"
#include "kest/lang/wgsl/ast/transform/hoist_to_decl_before.h"
#include "kest/lang/wgsl/ast/transform/shared_constant_copies.h"
#include "kest/lang/wgsl/program/clone_context.h"
#include "kest/lang/wgsl/program/program_builder.h"
#include "kest/lang/wgsl/resolver/resolver.h"
#include "kest/lang/wgsl/sem/value_expression.h"
#include "kest/utils/diagnostic/diagnostic.h"

namespace kest::spirv::writer {

VarForDynamicIndex::VarForDynamicIndex() = default;
VarForDynamicIndex::~VarForDynamicIndex() = default;

namespace {

/// The value indexed by `node` of `src` when it is a dynamic index of an array or matrix value.
const sem::ValueExpression* DynamicallyIndexed(const Program& src, const ast::Node* node) {
    auto* access = node->As<ast::IndexAccessorExpression>();
    if (access == nullptr) {
        return nullptr;
    }
    const sem::ValueExpression* index = src.Sem().Get(access->index);
    if (index == nullptr || index->Stage() == core::EvaluationStage::kNotEvaluated ||
        index->Stage() == core::EvaluationStage::kConstant) {
        return nullptr;
    }
    const sem::ValueExpression* object = src.Sem().Get(access->object);
    if (object == nullptr || !object->Type()->IsAnyOf<core::type::Array, core::type::Matrix>()) {
        return nullptr;
    }
    return object;
}

}  // namespace

bool VarForDynamicIndex::Changes(const Program& program) {
    return ast::transform::AnyNode(
        program, [&](const ast::Node* node) { return DynamicallyIndexed(program, node); });
}

VarForDynamicIndex::ApplyResult VarForDynamicIndex::Apply(const Program& src,
                                                          const ast::transform::DataMap&,
                                                          ast::transform::DataMap&) const {
    // A program in which no value needs a copy is left as it is, rather than copied unchanged:
    // on large modules the copy and its resolve cost more than the whole SPIR-V build. It is
    // skipped before a copy is even prepared.
    if (!Changes(src)) {
        return std::nullopt;
    }

    ProgramBuilder b;
    program::CloneContext ctx(&b, &src, /* auto_clone_symbols */ true);
    ast::transform::HoistToDeclBefore hoist(ctx);
    ast::transform::SharedConstantCopies shared(src);

    for (const ast::Node* node : src.ASTNodes().Objects()) {
        const sem::ValueExpression* object = DynamicallyIndexed(src, node);
        if (object == nullptr) {
            continue;
        }
        auto* access = node->As<ast::IndexAccessorExpression>();
        if (Symbol copy = shared.Find(object)) {
            ctx.ctx.Replace(access->object.Get(), [&b, copy] { return b.Expr(b.Ident(copy)); });
            continue;
        }
        const Symbol copy =
            hoist.Declare(object, access->object,
                          ast::transform::HoistToDeclBefore::VariableKind::kVar, "var_for_index");
        if (!copy) {
            // The hoister has reported why; without the copy the shader cannot be written, so
            // the result is a failure rather than a program without it.
            b.Diagnostics().AddError(diag::System::Transform,
                                     "cannot copy a dynamically indexed value into a variable",
                                     access->source);
            return wgsl::resolver::Resolve(b);
        }
        shared.Add(object, copy);
    }
    ctx.Clone();
    return wgsl::resolver::Resolve(b);
}

}  // namespace kest::spirv::writer
