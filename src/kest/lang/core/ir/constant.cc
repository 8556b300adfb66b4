// ir::Constant: the type of a constant and its sharing on copy.

#include "kest/lang/core/ir/constant.h"

#include "kest/lang/core/constant/value.h"
#include "kest/utils/ice/ice.h"

namespace kest::core::ir {

Constant::Constant(const core::constant::Value* value)
    : Base(value != nullptr ? value->Type() : nullptr), value_(value) {
    KEST_ASSERT(value_);
}

Constant::~Constant() = default;

Constant* Constant::Clone(CloneContext&) {
    return this;
}

}  // namespace kest::core::ir
