// ScalarBase's constructor and destructor.

#include "kest/lang/core/constant/scalar.h"

#include "kest/lang/core/constant/manager.h"
#include "kest/lang/core/type/type.h"

namespace kest::core::constant {

// Copies a scalar into another manager by cloning its type first and interning the number under
// that copy.
ScalarBase::ScalarBase() = default;

ScalarBase::~ScalarBase() = default;

template <typename T>
const Value* Scalar<T>::Clone(CloneContext& ctx) const {
    const core::type::Type* cloned = type ? type->Clone(ctx.type_ctx) : nullptr;
    return ctx.dst.constants->template Get<Scalar<T>>(cloned, value);
}

// Clone's body is visible only in this file, so a number type dropped from this list would leave
// its Clone undefined at link time.
template class Scalar<AInt>;
template class Scalar<AFloat>;
template class Scalar<i32>;
template class Scalar<u32>;
template class Scalar<f16>;
template class Scalar<f32>;
template class Scalar<bool>;

}  // namespace kest::core::constant
