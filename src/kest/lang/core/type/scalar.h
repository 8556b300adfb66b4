// type::Scalar: the base of the scalar types, equal when of one class.

#ifndef SRC_KEST_LANG_CORE_TYPE_SCALAR_H_
#define SRC_KEST_LANG_CORE_TYPE_SCALAR_H_

#include "kest/lang/core/type/type.h"

namespace kest::core::type {

/// Base of the scalar types. Scalars have no parameters, so two of one class are equal.
class Scalar : public Castable<Scalar, Type> {
  public:
    KEST_CLASS_RECORD(kest::core::type::Scalar);

    ~Scalar() override;

    bool Equals(const UniqueNode& other) const override;

  protected:
    Scalar(uint64_t hash, Flags flags);
};

}  // namespace kest::core::type

#endif  // SRC_KEST_LANG_CORE_TYPE_SCALAR_H_
