// AbstractInt: its hash, the name "abstract-int" and its clone.

#include "kest/lang/core/type/abstract_int.h"

#include "kest/lang/core/type/manager.h"
#include "kest/utils/math/hash.h"

namespace kest::core::type {

// Unlike the other scalars, the abstract numerics hash the bytes of their class code.
AbstractInt::AbstractInt() : Base(Hash(ClassInfo::Of<AbstractInt>().full_hashcode)) {}

AbstractInt::~AbstractInt() = default;

std::string AbstractInt::FriendlyName() const {
    return "abstract-int";
}

const AbstractInt* AbstractInt::Clone(CloneContext& ctx) const {
    return ctx.dst.types->GetAInt();
}

}  // namespace kest::core::type
