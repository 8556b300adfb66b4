// F16: the name "f16", size and alignment 2, and its clone.

#include "kest/lang/core/type/f16.h"

#include "kest/lang/core/type/manager.h"

namespace kest::core::type {

F16::F16()
    : Base(ClassInfo::Of<F16>().full_hashcode,
           Flags{kConstructible, kCreationFixedFootprint, kFixedFootprint}) {}

F16::~F16() = default;

std::string F16::FriendlyName() const {
    return "f16";
}

uint32_t F16::Size() const {
    return 2;
}

uint32_t F16::Align() const {
    return 2;
}

const F16* F16::Clone(CloneContext& ctx) const {
    return ctx.dst.types->GetF16();
}

}  // namespace kest::core::type
