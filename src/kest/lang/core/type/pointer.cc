// Pointer types: equality, the name ptr<space, T, access> and cloning.

#include "kest/lang/core/type/pointer.h"

#include "kest/lang/core/type/manager.h"
#include "kest/lang/core/type/reference.h"
#include "kest/utils/ice/ice.h"
#include "kest/utils/text/string_stream.h"

namespace kest::core::type {

Pointer::Pointer(core::AddressSpace address_space, const Type* subtype, core::Access access)
    : Base(UniqueHash(ClassInfo::Of<Pointer>().full_hashcode, address_space, subtype, access),
           Flags{}),
      store_type_(subtype),
      address_space_(address_space),
      access_(access) {
    if (subtype) {
        KEST_ASSERT(!subtype->Is<Reference>());
    }
    KEST_ASSERT(access != core::Access::kUndefined);
}

Pointer::~Pointer() = default;

bool Pointer::Equals(const UniqueNode& other) const {
    auto* other_pointer = other.As<Pointer>();
    return other_pointer && other_pointer->address_space_ == address_space_ &&
           other_pointer->store_type_ == store_type_ && other_pointer->access_ == access_;
}

std::string Pointer::FriendlyName() const {
    StringStream out;
    out << "ptr<";
    if (address_space_ != core::AddressSpace::kUndefined) {
        out << core::ToString(address_space_) << ", ";
    }
    out << (store_type_ ? store_type_->FriendlyName() : "<null>") << ", " << core::ToString(access_)
        << ">";
    return out.str();
}

const Pointer* Pointer::Clone(CloneContext& ctx) const {
    auto* store_type = store_type_ ? store_type_->Clone(ctx) : nullptr;
    return ctx.dst.types->GetPtr(address_space_, store_type, access_);
}

}  // namespace kest::core::type
