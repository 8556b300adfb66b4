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
    using UserWord = NearNode<0>;

    /// The next user of the same variable, null until the user is added; see Variable::Users().
    const VariableUser* NextUser() const {
        if (!UserWord::IsNear(next_user_)) [[unlikely]] {
            return UserWord::IsNull(next_user_)
                       ? nullptr
                       : static_cast<const VariableUser*>(
                             UserWord::DecodeFar(next_user_, Declaration()));
        }
        return static_cast<const VariableUser*>(UserWord::DecodeNear(this, next_user_));
    }
    void SetNextUser(const VariableUser* user) const {
        if (!UserWord::EncodeNear(this, user, next_user_)) [[unlikely]] {
            next_user_ = UserWord::EncodeFar(user, Declaration());
        }
    }

    /// The next user as a NearNode word, in the 4 bytes the value expression leaves at its end.
    mutable uint32_t next_user_ = UserWord::kFarBit;
};

static_assert(sizeof(VariableUser) == sizeof(ValueExpression),
              "the next user takes the room after the value expression");

}  // namespace kest::sem

#endif  // SRC_KEST_LANG_WGSL_SEM_VARIABLE_USER_H_
