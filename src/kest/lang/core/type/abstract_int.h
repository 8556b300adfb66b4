// AbstractInt: the type of integer literals before conversion.

#ifndef SRC_KEST_LANG_CORE_TYPE_ABSTRACT_INT_H_
#define SRC_KEST_LANG_CORE_TYPE_ABSTRACT_INT_H_

#include <string>

#include "kest/lang/core/type/abstract_numeric.h"

namespace kest::core::type {

/// The type of integer literals before conversion; its values are 64-bit signed integers.
class AbstractInt final : public Castable<AbstractInt, AbstractNumeric> {
  public:
    KEST_CLASS_RECORD(kest::core::type::AbstractInt);
    using SkipsDestructor = AbstractInt;

    AbstractInt();
    ~AbstractInt() override;

    std::string FriendlyName() const override;
    const AbstractInt* Clone(CloneContext& ctx) const override;
};

}  // namespace kest::core::type

#endif  // SRC_KEST_LANG_CORE_TYPE_ABSTRACT_INT_H_
