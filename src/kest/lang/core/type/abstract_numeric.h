// AbstractNumeric: the base of the literal types, which take no memory.

#ifndef SRC_KEST_LANG_CORE_TYPE_ABSTRACT_NUMERIC_H_
#define SRC_KEST_LANG_CORE_TYPE_ABSTRACT_NUMERIC_H_

#include "kest/lang/core/type/numeric_scalar.h"

namespace kest::core::type {

/// Base of the types of literals before their conversion to a concrete type. They have no
/// memory representation, hence size and alignment 0.
class AbstractNumeric : public Castable<AbstractNumeric, NumericScalar> {
  public:
    KEST_CLASS_RECORD(kest::core::type::AbstractNumeric);

    ~AbstractNumeric() override;

    uint32_t Size() const override;
    uint32_t Align() const override;

  protected:
    explicit AbstractNumeric(uint64_t hash);
};

}  // namespace kest::core::type

#endif  // SRC_KEST_LANG_CORE_TYPE_ABSTRACT_NUMERIC_H_
