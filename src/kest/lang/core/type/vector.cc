// Vector types: elements, equality, names such as vec3<f32> and cloning.

#include "kest/lang/core/type/vector.h"

#include "kest/lang/core/type/manager.h"
#include "kest/utils/ice/ice.h"
#include "kest/utils/text/string_stream.h"

namespace kest::core::type {

Vector::Vector(const Type* element, uint32_t width, bool packed)
    : Base(UniqueHash(ClassInfo::Of<Vector>().full_hashcode, width, element, packed),
           Flags{kConstructible, kCreationFixedFootprint, kFixedFootprint}),
      element_(element),
      width_(width),
      packed_(packed) {
    if (width_ < 2) {
        KEST_ASSERT(width_ > 1);
    } else {
        KEST_ASSERT(width_ < 5);
    }
}

Vector::~Vector() = default;

bool Vector::Equals(const UniqueNode& other) const {
    auto* vec = other.As<Vector>();
    return vec && vec->width_ == width_ && vec->element_ == element_ && vec->packed_ == packed_;
}

std::string Vector::FriendlyName() const {
    StringStream out;
    if (packed_) {
        out << "__packed_";
    }
    out << "vec" << width_ << "<" << (element_ ? element_->FriendlyName() : "<null>") << ">";
    return out.str();
}

uint32_t Vector::Size() const {
    return element_ ? element_->Size() * width_ : 0;
}

uint32_t Vector::Align() const {
    uint32_t element_size = element_ ? element_->Size() : 0;
    switch (width_) {
        case 2:
            return 2 * element_size;
        case 3:
            return packed_ ? element_size : 4 * element_size;
        case 4:
            return 4 * element_size;
    }
    return 0;
}

const Vector* Vector::Clone(CloneContext& ctx) const {
    auto* element = element_ ? element_->Clone(ctx) : nullptr;
    return packed_ ? ctx.dst.types->GetPackedVec(element, width_)
                   : ctx.dst.types->GetVec(element, width_);
}

ElementTypeAndCount Vector::Elements(const Type*, uint32_t) const {
    return {element_, width_};
}

const Type* Vector::Element(uint32_t index) const {
    return index < width_ ? element_ : nullptr;
}

}  // namespace kest::core::type
