// I32: the 32-bit signed integer scalar type.

#ifndef SRC_KEST_LANG_CORE_TYPE_I32_H_
#define SRC_KEST_LANG_CORE_TYPE_I32_H_

#include <string>

#include "kest/lang/core/type/numeric_scalar.h"

namespace kest::core::type {

/// The 32-bit signed integer type.
class I32 final : public Castable<I32, NumericScalar> {
  public:
    KEST_CLASS_RECORD(kest::core::type::I32);
    using SkipsDestructor = I32;

    I32();
    ~I32() override;

    std::string FriendlyName() const override;
    uint32_t Size() const override;
    uint32_t Align() const override;
    const I32* Clone(CloneContext& ctx) const override;
};

}  // namespace kest::core::type

#endif  // SRC_KEST_LANG_CORE_TYPE_I32_H_
