// I32: the name "i32", size and alignment 4, and its clone.

#include "kest/lang/core/type/i32.h"

#include "kest/lang/core/type/manager.h"

namespace kest::core::type {

I32::I32()
    : Base(ClassInfo::Of<I32>().full_hashcode,
           Flags{kConstructible, kCreationFixedFootprint, kFixedFootprint}) {}

I32::~I32() = default;

std::string I32::FriendlyName() const {
    return "i32";
}

uint32_t I32::Size() const {
    return 4;
}

uint32_t I32::Align() const {
    return 4;
}

const I32* I32::Clone(CloneContext& ctx) const {
    return ctx.dst.types->GetI32();
}

}  // namespace kest::core::type
