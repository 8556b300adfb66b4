// F32: the 32-bit floating-point scalar type.

#ifndef SRC_KEST_LANG_CORE_TYPE_F32_H_
#define SRC_KEST_LANG_CORE_TYPE_F32_H_

#include <string>

#include "kest/lang/core/type/numeric_scalar.h"

namespace kest::core::type {

/// The 32-bit floating-point type.
class F32 final : public Castable<F32, NumericScalar> {
  public:
    KEST_CLASS_RECORD(kest::core::type::F32);
    using SkipsDestructor = F32;

    F32();
    ~F32() override;

    std::string FriendlyName() const override;
    uint32_t Size() const override;
    uint32_t Align() const override;
    const F32* Clone(CloneContext& ctx) const override;
};

}  // namespace kest::core::type

#endif  // SRC_KEST_LANG_CORE_TYPE_F32_H_
