// Bool: the name "bool" and its clone.

#include "kest/lang/core/type/bool.h"

#include "kest/lang/core/type/manager.h"

namespace kest::core::type {

// Describes the boolean as a constructible scalar of fixed footprint that takes four bytes with
// four-byte alignment. Its hash comes from the class alone, and Clone fetches the destination
// manager's own boolean.
Bool::Bool()
    : Base(ClassInfo::Of<Bool>().full_hashcode,
           Flags{kConstructible, kCreationFixedFootprint, kFixedFootprint}) {}

Bool::~Bool() = default;

std::string Bool::FriendlyName() const {
    return "bool";
}

uint32_t Bool::Size() const {
    return 4;
}

uint32_t Bool::Align() const {
    return 4;
}

const Bool* Bool::Clone(CloneContext& ctx) const {
    return ctx.dst.types->GetBool();
}

}  // namespace kest::core::type
