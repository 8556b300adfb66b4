// Bool: the boolean scalar type.

#ifndef SRC_KEST_LANG_CORE_TYPE_BOOL_H_
#define SRC_KEST_LANG_CORE_TYPE_BOOL_H_

#include <string>

#include "kest/lang/core/type/scalar.h"

namespace kest::core::type {

/// The boolean type.
class Bool final : public Castable<Bool, Scalar> {
  public:
    // Declares a scalar type with no state of its own: the constructor takes no arguments, and
    // Equals is not overridden here, so comparison is left to the base classes.
    KEST_CLASS_RECORD(kest::core::type::Bool);
    using SkipsDestructor = Bool;

    Bool();
    ~Bool() override;

    std::string FriendlyName() const override;
    uint32_t Size() const override;
    uint32_t Align() const override;
    const Bool* Clone(CloneContext& ctx) const override;
};

}  // namespace kest::core::type

#endif  // SRC_KEST_LANG_CORE_TYPE_BOOL_H_
