// U32: the 32-bit unsigned integer scalar type.

#ifndef SRC_KEST_LANG_CORE_TYPE_U32_H_
#define SRC_KEST_LANG_CORE_TYPE_U32_H_

#include <string>

#include "kest/lang/core/type/numeric_scalar.h"

namespace kest::core::type {

/// The 32-bit unsigned integer type.
class U32 final : public Castable<U32, NumericScalar> {
  public:
    KEST_CLASS_RECORD(kest::core::type::U32);
    using SkipsDestructor = U32;

    U32();
    ~U32() override;

    std::string FriendlyName() const override;
    uint32_t Size() const override;
    uint32_t Align() const override;
    const U32* Clone(CloneContext& ctx) const override;
};

}  // namespace kest::core::type

#endif  // SRC_KEST_LANG_CORE_TYPE_U32_H_
