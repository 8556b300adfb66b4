// Void: equality, the name "void" and its clone.

#include "kest/lang/core/type/void.h"

#include "kest/lang/core/type/manager.h"

namespace kest::core::type {

Void::Void() : Base(ClassInfo::Of<Void>().full_hashcode, Flags{}) {}

Void::~Void() = default;

bool Void::Equals(const UniqueNode& other) const {
    return other.Is<Void>();
}

std::string Void::FriendlyName() const {
    return "void";
}

const Void* Void::Clone(CloneContext& ctx) const {
    return ctx.dst.types->GetVoid();
}

}  // namespace kest::core::type
