// F16: the 16-bit floating-point scalar type.

#ifndef SRC_KEST_LANG_CORE_TYPE_F16_H_
#define SRC_KEST_LANG_CORE_TYPE_F16_H_

#include <string>

#include "kest/lang/core/type/numeric_scalar.h"

namespace kest::core::type {

/// The 16-bit floating-point type.
class F16 final : public Castable<F16, NumericScalar> {
  public:
    KEST_CLASS_RECORD(kest::core::type::F16);
    using SkipsDestructor = F16;

    F16();
    ~F16() override;

    std::string FriendlyName() const override;
    uint32_t Size() const override;
    uint32_t Align() const override;
    const F16* Clone(CloneContext& ctx) const override;
};

}  // namespace kest::core::type

#endif  // SRC_KEST_LANG_CORE_TYPE_F16_H_
