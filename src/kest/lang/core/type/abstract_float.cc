// AbstractFloat: its hash, the name "abstract-float" and its clone.

#include "kest/lang/core/type/abstract_float.h"

#include "kest/lang/core/type/manager.h"
#include "kest/utils/math/hash.h"

namespace kest::core::type {

// Unlike the other scalars, the abstract numerics hash the bytes of their class code.
AbstractFloat::AbstractFloat() : Base(Hash(ClassInfo::Of<AbstractFloat>().full_hashcode)) {}

AbstractFloat::~AbstractFloat() = default;

std::string AbstractFloat::FriendlyName() const {
    return "abstract-float";
}

const AbstractFloat* AbstractFloat::Clone(CloneContext& ctx) const {
    return ctx.dst.types->GetAFloat();
}

}  // namespace kest::core::type
