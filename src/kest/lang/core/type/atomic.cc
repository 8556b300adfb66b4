// Atomic types: equality, the name atomic<T> and cloning.

#include "kest/lang/core/type/atomic.h"

#include "kest/lang/core/type/manager.h"
#include "kest/lang/core/type/reference.h"
#include "kest/utils/ice/ice.h"
#include "kest/utils/text/string_stream.h"

namespace kest::core::type {

// Builds atomic types around one element and takes size and alignment from that element. The
// element pointer feeds the hash and Equals compares it by address, so two atomics match only when
// they share the same element object. A null element is tolerated: it has a printed placeholder,
// and size and alignment are then 0.
Atomic::Atomic(const Type* subtype)
    : Base(UniqueHash(ClassInfo::Of<Atomic>().full_hashcode, subtype),
           Flags{kCreationFixedFootprint, kFixedFootprint}),
      element_(subtype) {
    if (subtype) {
        KEST_ASSERT(!subtype->Is<Reference>());
    }
}

Atomic::~Atomic() = default;

bool Atomic::Equals(const UniqueNode& other) const {
    auto* atomic = other.As<Atomic>();
    return atomic && atomic->element_ == element_;
}

std::string Atomic::FriendlyName() const {
    StringStream out;
    out << "atomic<" << (element_ ? element_->FriendlyName() : "<null>") << ">";
    return out.str();
}

uint32_t Atomic::Size() const {
    return element_ ? element_->Size() : 0;
}

uint32_t Atomic::Align() const {
    return element_ ? element_->Align() : 0;
}

const Atomic* Atomic::Clone(CloneContext& ctx) const {
    // The element is cloned first, so that the new atomic refers to a type of the destination
    // manager.
    return ctx.dst.types->GetAtomic(element_ ? element_->Clone(ctx) : nullptr);
}

}  // namespace kest::core::type
