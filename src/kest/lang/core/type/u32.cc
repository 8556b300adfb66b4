// U32: the name "u32", size and alignment 4, and its clone.

#include "kest/lang/core/type/u32.h"

#include "kest/lang/core/type/manager.h"

namespace kest::core::type {

U32::U32()
    : Base(ClassInfo::Of<U32>().full_hashcode,
           Flags{kConstructible, kCreationFixedFootprint, kFixedFootprint}) {}

U32::~U32() = default;

std::string U32::FriendlyName() const {
    return "u32";
}

uint32_t U32::Size() const {
    return 4;
}

uint32_t U32::Align() const {
    return 4;
}

const U32* U32::Clone(CloneContext& ctx) const {
    return ctx.dst.types->GetU32();
}

}  // namespace kest::core::type
