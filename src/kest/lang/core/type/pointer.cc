// Pointer types: equality, the name ptr<space, T, access> and cloning.

#include "kest/lang/core/type/pointer.h"

#include "kest/lang/core/type/manager.h"
#include "kest/lang/core/type/reference.h"
#include "kest/utils/ice/ice.h"
#include "kest/utils/text/string_stream.h"

namespace kest::core::type {

// Builds pointer types identified by address space, store type and access. The space and access
// are packed into the class bits and read back through accessors, while the store type is kept as
// a pointer. Equality, naming and cloning all work from these three values.
Pointer::Pointer(core::AddressSpace address_space, const Type* subtype, core::Access access)
    : Base(UniqueHash(ClassInfo::Of<Pointer>().full_hashcode, address_space, subtype, access),
           Flags{},
           BitsOf(address_space, access)),
      store_type_(subtype) {
    // A null store type is let through, but a pointer to a reference is rejected.
    if (subtype) {
        KEST_ASSERT(!subtype->Is<Reference>());
    }
    KEST_ASSERT(access != core::Access::kUndefined);
}

Pointer::~Pointer() = default;

bool Pointer::Equals(const UniqueNode& other) const {
    auto* other_pointer = other.As<Pointer>();
    return other_pointer && other_pointer->AddressSpace() == AddressSpace() &&
           other_pointer->store_type_ == store_type_ && other_pointer->Access() == Access();
}

std::string Pointer::FriendlyName() const {
    StringStream out;
    out << "ptr<";
    // Without a defined address space the name starts directly with the store type, as in ptr<T,
    // access>.
    if (AddressSpace() != core::AddressSpace::kUndefined) {
        out << core::ToString(AddressSpace()) << ", ";
    }
    out << (store_type_ ? store_type_->FriendlyName() : "<null>") << ", "
        << core::ToString(Access()) << ">";
    return out.str();
}

const Pointer* Pointer::Clone(CloneContext& ctx) const {
    // The store type is cloned first, so that the new pointer refers to a type of the destination.
    auto* store_type = store_type_ ? store_type_->Clone(ctx) : nullptr;
    return ctx.dst.types->GetPtr(AddressSpace(), store_type, Access());
}

}  // namespace kest::core::type
