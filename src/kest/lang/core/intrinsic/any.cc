// The Any type of overload selection: equality, name and cloning.

#include "kest/lang/core/intrinsic/any.h"

namespace kest::core::intrinsic {

Any::Any() : Base(0u, type::Flags{}) {}

Any::~Any() = default;

bool Any::Equals(const type::UniqueNode&) const {
    return false;
}

std::string Any::FriendlyName() const {
    return "<any>";
}

const type::Type* Any::Clone(type::CloneContext&) const {
    return nullptr;
}

}  // namespace kest::core::intrinsic
