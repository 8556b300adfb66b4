// Reference types: equality, the name ref<space, T, access> and cloning.

#include "kest/lang/core/type/reference.h"

#include "kest/lang/core/type/manager.h"
#include "kest/utils/ice/ice.h"
#include "kest/utils/text/string_stream.h"

namespace kest::core::type {

Reference::Reference(core::AddressSpace address_space, const Type* subtype, core::Access access)
    : Base(UniqueHash(ClassInfo::Of<Reference>().full_hashcode, address_space, subtype, access),
           Flags{}),
      store_type_(subtype),
      address_space_(address_space),
      access_(access) {
    if (subtype) {
        KEST_ASSERT(!subtype->Is<Reference>());
    }
    KEST_ASSERT(access != core::Access::kUndefined);
}

Reference::~Reference() = default;

bool Reference::Equals(const UniqueNode& other) const {
    auto* other_reference = other.As<Reference>();
    return other_reference && other_reference->address_space_ == address_space_ &&
           other_reference->store_type_ == store_type_ && other_reference->access_ == access_;
}

std::string Reference::FriendlyName() const {
    StringStream out;
    out << "ref<";
    if (address_space_ != core::AddressSpace::kUndefined) {
        out << core::ToString(address_space_) << ", ";
    }
    out << (store_type_ ? store_type_->FriendlyName() : "<null>") << ", " << core::ToString(access_)
        << ">";
    return out.str();
}

const Reference* Reference::Clone(CloneContext& ctx) const {
    auto* store_type = store_type_ ? store_type_->Clone(ctx) : nullptr;
    return ctx.dst.types->Get<Reference>(address_space_, store_type, access_);
}

}  // namespace kest::core::type
