// VariableUser: an identifier expression that names a variable.

#ifndef SRC_KEST_LANG_WGSL_SEM_VARIABLE_USER_H_
#define SRC_KEST_LANG_WGSL_SEM_VARIABLE_USER_H_

#include "kest/lang/core/type/pointer.h"
#include "kest/lang/wgsl/ast/identifier_expression.h"
#include "kest/lang/wgsl/sem/value_expression.h"
#include "kest/lang/wgsl/sem/variable.h"

namespace kest::sem {

/// An identifier expression that names a variable.
class VariableUser final : public Castable<VariableUser, ValueExpression> {
  public:
    KEST_CLASS_RECORD(kest::sem::VariableUser);

    /// The expression has the variable's type. Its root identifier is the root of the
    /// initializer for a pointer variable that has one, else the variable itself.
    VariableUser(const ast::IdentifierExpression* declaration,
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

    /// The variable used.
    const sem::Variable* Variable() const { return RootOrPointerVariable(); }

  private:
    friend class Variable;

    /// The next user of the same variable; see Variable::Users().
    mutable const VariableUser* next_user_ = nullptr;
};

}  // namespace kest::sem

#endif  // SRC_KEST_LANG_WGSL_SEM_VARIABLE_USER_H_
