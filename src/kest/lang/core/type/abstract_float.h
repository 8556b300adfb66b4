// AbstractFloat: the type of floating-point literals before conversion.

#ifndef SRC_KEST_LANG_CORE_TYPE_ABSTRACT_FLOAT_H_
#define SRC_KEST_LANG_CORE_TYPE_ABSTRACT_FLOAT_H_

#include <string>

#include "kest/lang/core/type/abstract_numeric.h"

namespace kest::core::type {

/// The type of floating-point literals before conversion; its values are 64-bit floats.
class AbstractFloat final : public Castable<AbstractFloat, AbstractNumeric> {
  public:
    KEST_CLASS_RECORD(kest::core::type::AbstractFloat);
    using SkipsDestructor = AbstractFloat;

    AbstractFloat();
    ~AbstractFloat() override;

    std::string FriendlyName() const override;
    const AbstractFloat* Clone(CloneContext& ctx) const override;
};

}  // namespace kest::core::type

#endif  // SRC_KEST_LANG_CORE_TYPE_ABSTRACT_FLOAT_H_
