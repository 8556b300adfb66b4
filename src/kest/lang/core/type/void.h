// Void: the result type of functions that return nothing.

#ifndef SRC_KEST_LANG_CORE_TYPE_VOID_H_
#define SRC_KEST_LANG_CORE_TYPE_VOID_H_

#include <string>

#include "kest/lang/core/type/type.h"

namespace kest::core::type {

/// The result type of functions that return nothing.
class Void final : public Castable<Void, Type> {
  public:
    KEST_CLASS_RECORD(kest::core::type::Void);
    using SkipsDestructor = Void;

    Void();
    ~Void() override;

    bool Equals(const UniqueNode& other) const override;
    std::string FriendlyName() const override;
    const Void* Clone(CloneContext& ctx) const override;
};

}  // namespace kest::core::type

#endif  // SRC_KEST_LANG_CORE_TYPE_VOID_H_
