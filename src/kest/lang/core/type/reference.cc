// Reference types: equality, the name ref<space, T, access> and cloning.

#include "kest/lang/core/type/reference.h"

#include "kest/lang/core/type/manager.h"
#include "kest/utils/ice/ice.h"
#include "kest/utils/text/string_stream.h"

namespace kest::core::type {

// Builds reference types in the same way as pointers: address space and access are packed into the
// class bits, and the store type is held beside them. All three values feed the hash, equality,
// the name and the clone, so a new parameter would have to be added to each.
Reference::Reference(core::AddressSpace address_space, const Type* subtype, core::Access access)
    : Base(UniqueHash(ClassInfo::Of<Reference>().full_hashcode, address_space, subtype, access),
           Flags{},
           BitsOf(address_space, access)),
      store_type_(subtype) {
    // References do not nest: a store type may be null here, but may not itself be a reference.
    if (subtype) {
        KEST_ASSERT(!subtype->Is<Reference>());
    }
    KEST_ASSERT(access != core::Access::kUndefined);
}

Reference::~Reference() = default;

bool Reference::Equals(const UniqueNode& other) const {
    auto* other_reference = other.As<Reference>();
    // Store types are compared by address, so structurally equal types held as separate objects
    // would make the references differ.
    return other_reference && other_reference->AddressSpace() == AddressSpace() &&
           other_reference->store_type_ == store_type_ && other_reference->Access() == Access();
}

std::string Reference::FriendlyName() const {
    StringStream out;
    out << "ref<";
    if (AddressSpace() != core::AddressSpace::kUndefined) {
        out << core::ToString(AddressSpace()) << ", ";
    }
    out << (store_type_ ? store_type_->FriendlyName() : "<null>") << ", "
        << core::ToString(Access()) << ">";
    return out.str();
}

const Reference* Reference::Clone(CloneContext& ctx) const {
    auto* store_type = store_type_ ? store_type_->Clone(ctx) : nullptr;
    return ctx.dst.types->Get<Reference>(AddressSpace(), store_type, Access());
}

}  // namespace kest::core::type
