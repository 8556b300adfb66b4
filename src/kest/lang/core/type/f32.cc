// F32: the name "f32", size and alignment 4, and its clone.

#include "kest/lang/core/type/f32.h"

#include "kest/lang/core/type/manager.h"

namespace kest::core::type {

F32::F32()
    : Base(ClassInfo::Of<F32>().full_hashcode,
           Flags{kConstructible, kCreationFixedFootprint, kFixedFootprint}) {}

F32::~F32() = default;

std::string F32::FriendlyName() const {
    return "f32";
}

uint32_t F32::Size() const {
    return 4;
}

uint32_t F32::Align() const {
    return 4;
}

const F32* F32::Clone(CloneContext& ctx) const {
    return ctx.dst.types->GetF32();
}

}  // namespace kest::core::type
