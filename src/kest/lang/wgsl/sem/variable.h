// sem::Variable: a declared var, let, const, override or parameter.

#ifndef SRC_KEST_LANG_WGSL_SEM_VARIABLE_H_
#define SRC_KEST_LANG_WGSL_SEM_VARIABLE_H_

#include "kest/lang/core/access.h"
#include "kest/lang/core/address_space.h"
#include "kest/lang/core/evaluation_stage.h"
#include "kest/lang/wgsl/sem/node.h"
#include "kest/utils/containers/vector.h"

namespace kest::ast {
class Variable;
}  // namespace kest::ast
namespace kest::core::constant {
class Value;
}  // namespace kest::core::constant
namespace kest::core::type {
class Type;
}  // namespace kest::core::type

namespace kest::sem {

class ValueExpression;
class VariableUser;

/// A declared `var`, `let`, `const`, `override` or function parameter.
class Variable : public Castable<Variable, Node> {
  public:
    KEST_CLASS_RECORD(kest::sem::Variable);

    /// `constant_value` is the variable's compile-time value, or null.
    Variable(const ast::Variable* declaration,
             const core::type::Type* type,
             core::EvaluationStage stage,
             core::AddressSpace address_space,
             core::Access access,
             const core::constant::Value* constant_value);
    ~Variable() override;

    const ast::Variable* Declaration() const { return declaration_; }
    const core::type::Type* Type() const { return type_; }
    core::EvaluationStage Stage() const { return stage_; }
    core::AddressSpace AddressSpace() const { return address_space_; }
    core::Access Access() const { return access_; }
    const core::constant::Value* ConstantValue() const { return constant_value_; }

    /// The initializer, or null; set once the resolver has resolved it.
    const ValueExpression* Initializer() const { return initializer_; }
    void SetInitializer(const ValueExpression* initializer) { initializer_ = initializer; }

    /// Every expression that names the variable, in resolution order.
    VectorRef<const VariableUser*> Users() const { return users_; }
    void AddUser(const VariableUser* user) { users_.Push(user); }

  private:
    const ast::Variable* const declaration_;
    const core::type::Type* const type_;
    const core::EvaluationStage stage_;
    const core::AddressSpace address_space_;
    const core::Access access_;
    const core::constant::Value* constant_value_;
    const ValueExpression* initializer_ = nullptr;
    Vector<const VariableUser*, 8> users_;
};

}  // namespace kest::sem

#endif  // SRC_KEST_LANG_WGSL_SEM_VARIABLE_H_
