// NumericScalar's constructor and destructor.

#include "kest/lang/core/type/numeric_scalar.h"

namespace kest::core::type {

NumericScalar::NumericScalar(uint64_t hash, Flags flags) : Base(hash, flags) {}

NumericScalar::~NumericScalar() = default;

}  // namespace kest::core::type
