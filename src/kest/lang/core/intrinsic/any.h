// Any: the stand-in type with which a pattern builds the type it describes.

#ifndef SRC_KEST_LANG_CORE_INTRINSIC_ANY_H_
#define SRC_KEST_LANG_CORE_INTRINSIC_ANY_H_

#include <string>

#include "kest/lang/core/type/type.h"

namespace kest::core::intrinsic {

/// Stands for any type while a signature is turned into a type: handed to a pattern, it asks the
/// pattern to build the type it describes from the bound templates. Never interned; it lives on
/// the stack of the selection that makes it.
class Any final : public Castable<Any, type::Type> {
  public:
    KEST_CLASS_RECORD(kest::core::intrinsic::Any);

    Any();
    ~Any() override;

    /// False for every node: Any is no type of its own.
    bool Equals(const type::UniqueNode& other) const override;
    std::string FriendlyName() const override;
    /// Null: Any is never cloned.
    const type::Type* Clone(type::CloneContext& ctx) const override;
};

}  // namespace kest::core::intrinsic

#endif  // SRC_KEST_LANG_CORE_INTRINSIC_ANY_H_
