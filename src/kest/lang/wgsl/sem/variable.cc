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
      stage_(stage),
      address_space_(address_space),
      access_(access),
      constant_value_(constant_value) {}

Variable::~Variable() = default;

void Variable::AddUser(const VariableUser* user) {
    // A user in a list already would close a cycle, or join two lists.
    if (user == nullptr || user->Variable() != this || user->next_user_ != nullptr ||
        user == last_user_) {
        KEST_ICE << "a variable user added twice, or to another variable";
        return;
    }
    if (last_user_ != nullptr) {
        last_user_->next_user_ = user;
    } else {
        first_user_ = user;
    }
    last_user_ = user;
}

Variable::UserList::Iterator& Variable::UserList::Iterator::operator++() {
    user_ = user_->next_user_;
    return *this;
}

uint64_t Variable::UserList::Length() const {
    uint64_t length = 0;
    for (const VariableUser* user = first_; user != nullptr; user = user->next_user_) {
        length++;
    }
    return length;
}

}  // namespace kest::sem
