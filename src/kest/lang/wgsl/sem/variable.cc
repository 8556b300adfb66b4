// sem::Variable: construction and the list of its users.

#include "kest/lang/wgsl/sem/variable.h"

#include "kest/lang/wgsl/sem/variable_user.h"
#include "kest/utils/ice/ice.h"

namespace kest::sem {

Variable::Variable(const ast::Variable* declaration,
                   const core::type::Type* type,
                   core::EvaluationStage stage,
                   core::AddressSpace address_space,
                   core::Access access,
                   const core::constant::Value* constant_value)
    : declaration_(declaration),
      type_(type),
      stage_(static_cast<uint8_t>(stage)),
      address_space_(address_space),
      access_(access),
      parameter_usage_(kNotAParameter),
      parameter_index_(0),
      constant_value_(constant_value) {
    static_assert(static_cast<uint32_t>(core::EvaluationStage::kRuntime) <= UINT8_MAX);
}

Variable::Variable(const ast::Variable* declaration,
                   const core::type::Type* type,
                   core::AddressSpace address_space,
                   core::Access access,
                   uint8_t parameter_usage,
                   uint32_t parameter_index)
    : declaration_(declaration),
      type_(type),
      stage_(static_cast<uint8_t>(core::EvaluationStage::kRuntime)),
      address_space_(address_space),
      access_(access),
      parameter_usage_(parameter_usage),
      parameter_index_(parameter_index),
      parameter_extra_(nullptr) {}

Variable::~Variable() = default;

void Variable::SetInitializer(const ValueExpression* initializer) {
    if (parameter_usage_ != kNotAParameter) {
        KEST_ICE << "an initializer given to a parameter";
        return;
    }
    initializer_ = initializer;
}

void Variable::AddUser(const VariableUser* user) {
    // Every user in a ring has a next: added again, it would join two rings.
    if (user == nullptr || user->Variable() != this || user->next_user_ != nullptr) {
        KEST_ICE << "a variable user added twice, or to another variable";
        return;
    }
    if (last_user_ != nullptr) {
        user->next_user_ = last_user_->next_user_;
        last_user_->next_user_ = user;
    } else {
        user->next_user_ = user;
    }
    last_user_ = user;
}

Variable::UserList::Iterator Variable::UserList::begin() const {
    return last_ != nullptr ? Iterator(last_->next_user_, last_) : end();
}

Variable::UserList::Iterator& Variable::UserList::Iterator::operator++() {
    user_ = user_ == last_ ? nullptr : user_->next_user_;
    return *this;
}

uint64_t Variable::UserList::Length() const {
    uint64_t length = 0;
    for ([[maybe_unused]] const VariableUser* user : *this) {
        length++;
    }
    return length;
}

}  // namespace kest::sem
