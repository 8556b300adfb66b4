// VariableUser: construction, with the root identifier a pointer's initializer aliases.

#include "kest/lang/wgsl/sem/variable_user.h"

#include "kest/lang/core/type/pointer.h"
#include "kest/lang/wgsl/ast/identifier_expression.h"
#include "kest/lang/wgsl/sem/variable.h"

namespace kest::sem {

VariableUser::VariableUser(const ast::IdentifierExpression* declaration,
                           core::EvaluationStage stage,
                           const Statement* statement,
                           const core::constant::Value* constant,
                           const sem::Variable* variable)
    : Base(declaration,
           variable ? variable->Type() : nullptr,
           stage,
           statement,
           constant,
           /* has_side_effects */ false,
           variable) {
    // A pointer variable aliases what its initializer points at. The root is that of the
    // initializer, asked for when needed; the variable stays at hand for Variable().
    if (variable != nullptr && variable->Type() != nullptr &&
        &variable->Type()->ClassRecord() == &ClassInfo::Of<core::type::Pointer>() &&
        variable->Initializer() != nullptr) {
        SetRootToThatOfInitializer(variable);
    }
}

VariableUser::~VariableUser() = default;

}  // namespace kest::sem
