// NumericScalar: the base of the numeric scalar types, concrete and abstract.

#ifndef SRC_KEST_LANG_CORE_TYPE_NUMERIC_SCALAR_H_
#define SRC_KEST_LANG_CORE_TYPE_NUMERIC_SCALAR_H_

#include "kest/lang/core/type/scalar.h"

namespace kest::core::type {

/// Base of the numeric scalars, concrete and abstract.
class NumericScalar : public Castable<NumericScalar, Scalar> {
  public:
    KEST_CLASS_RECORD(kest::core::type::NumericScalar);

    ~NumericScalar() override;

  protected:
    NumericScalar(uint64_t hash, Flags flags);
};

}  // namespace kest::core::type

#endif  // SRC_KEST_LANG_CORE_TYPE_NUMERIC_SCALAR_H_
