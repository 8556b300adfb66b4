// Vector types: elements, equality, names such as vec3<f32> and cloning.

#include "kest/lang/core/type/vector.h"

#include "kest/lang/core/type/manager.h"
#include "kest/utils/ice/ice.h"
#include "kest/utils/text/string_stream.h"

namespace kest::core::type {

// Packs the width and the packed flag into the bits handed to the base, where Width() and Packed()
// read them back, and keeps only the element pointer itself. The hash folds the same three values
// that Equals compares, so equal vectors hash alike. Size, alignment and name derive from those
// values, while Clone asks the destination's type manager for the matching vector.
Vector::Vector(const Type* element, uint32_t width, bool packed)
    : Base(UniqueHash(ClassInfo::Of<Vector>().full_hashcode, width, element, packed),
           Flags{kConstructible, kCreationFixedFootprint, kFixedFootprint},
           uint32_t{packed} | width << 1),
      element_(element) {
    // Named as the field the width once was, which the reports of a bad width quote.
    const uint32_t width_ = width;
    if (width_ < 2) {
        KEST_ASSERT(width_ > 1);
    } else {
        KEST_ASSERT(width_ < 5);
    }
}

Vector::~Vector() = default;

bool Vector::Equals(const UniqueNode& other) const {
    auto* vec = other.As<Vector>();
    return vec && vec->Width() == Width() && vec->element_ == element_ && vec->Packed() == Packed();
}

std::string Vector::FriendlyName() const {
    StringStream out;
    if (Packed()) {
        out << "__packed_";
    }
    out << "vec" << Width() << "<" << (element_ ? element_->FriendlyName() : "<null>") << ">";
    return out.str();
}

uint32_t Vector::Size() const {
    return element_ ? element_->Size() * Width() : 0;
}

// For u32 elements, vec3 takes 12 bytes but is aligned to 16, and its packed form to 4; a null
// element gives 0.
uint32_t Vector::Align() const {
    uint32_t element_size = element_ ? element_->Size() : 0;
    switch (Width()) {
        case 2:
            return 2 * element_size;
        case 3:
            return Packed() ? element_size : 4 * element_size;
        case 4:
            return 4 * element_size;
    }
    return 0;
}

const Vector* Vector::Clone(CloneContext& ctx) const {
    // The element goes first, so that the new vector is built on the cloned element.
    auto* element = element_ ? element_->Clone(ctx) : nullptr;
    return Packed() ? ctx.dst.types->GetPackedVec(element, Width())
                    : ctx.dst.types->GetVec(element, Width());
}

ElementTypeAndCount Vector::Elements(const Type*, uint32_t) const {
    return {element_, Width()};
}

const Type* Vector::Element(uint32_t index) const {
    return index < Width() ? element_ : nullptr;
}

}  // namespace kest::core::type
