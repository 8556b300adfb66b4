// ir::Constant: the type of a constant and its sharing on copy.

#include "kest/lang/core/ir/constant.h"

#include "kest/lang/core/constant/value.h"
#include "kest/utils/ice/ice.h"

namespace kest::core::ir {

Constant::Constant(const core::constant::Value* value) : value_(value) {
    KEST_ASSERT(value_);
}

Constant::~Constant() = default;

const core::type::Type* Constant::Type() const {
    return value_ != nullptr ? value_->Type() : nullptr;
}

Constant* Constant::Clone(CloneContext&) {
    return this;
}

}  // namespace kest::core::ir
