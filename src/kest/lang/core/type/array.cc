// Array types: flags, elements, equality, names such as array<f32, 4> and cloning.

#include "kest/lang/core/type/array.h"

#include "kest/lang/core/type/array_count.h"
#include "kest/lang/core/type/manager.h"
#include "kest/utils/ice/ice.h"
#include "kest/utils/math/hash.h"
#include "kest/utils/text/string_stream.h"

namespace kest::core::type {

namespace {

// Builds array types from an element type and a count node, whose kind steers both the flags and
// the element queries. A constant count passes on whichever of three flags the element has, an
// override count at most the fixed footprint, a runtime count none. Only a constant count bounds
// an index or yields a number. Size, alignment and strides are taken as given, not computed here.
Flags FlagsFrom(const Type* element, const ArrayCount* count) {
    Flags flags;
    if (element == nullptr) {
        return flags;
    }
    if (kest::Is<ConstantArrayCount>(count)) {
        for (Flag flag : {kConstructible, kCreationFixedFootprint, kFixedFootprint}) {
            if (element->TypeFlags().Contains(flag)) {
                flags.Add(flag);
            }
        }
    } else if (!kest::Is<RuntimeArrayCount>(count)) {
        // Override-sized: the size is known once the pipeline is created.
        if (element->HasFixedFootprint()) {
            flags.Add(kFixedFootprint);
        }
    }
    return flags;
}

}  // namespace

Array::Array(const Type* element,
             const ArrayCount* count,
             uint32_t align,
             uint32_t size,
             uint32_t stride,
             uint32_t implicit_stride)
    : Base(Hash(ClassInfo::Of<Array>().full_hashcode, count, align, size, stride),
           FlagsFrom(element, count)),
      element_(element),
      count_(count),
      align_(align),
      size_(size),
      stride_(stride),
      implicit_stride_(implicit_stride) {
    // The base initializer has already called FlagsFrom by now, so that function must itself
    // tolerate a null element.
    KEST_ASSERT(element_);
}

Array::~Array() = default;

// Compares all that the constructor hashes, so equal arrays hash alike. The element is compared
// but not hashed: arrays differing only there share a hash and are told apart here. The implicit
// stride counts in neither.
bool Array::Equals(const UniqueNode& other) const {
    auto* arr = other.As<Array>();
    return arr && arr->element_ == element_ && arr->count_ == count_ && arr->align_ == align_ &&
           arr->size_ == size_ && arr->stride_ == stride_;
}

std::string Array::FriendlyName() const {
    StringStream out;
    if (!IsStrideImplicit()) {
        out << "@stride(" << stride_ << ") ";
    }
    out << "array<" << (element_ ? element_->FriendlyName() : "<null>");
    std::string count = count_ ? count_->FriendlyName() : "";
    if (!count.empty()) {
        out << ", " << count;
    }
    out << ">";
    return out.str();
}

uint32_t Array::Size() const {
    return size_;
}

uint32_t Array::Align() const {
    return align_;
}

const Array* Array::Clone(CloneContext& ctx) const {
    // Element and count are cloned first, so that the new array refers to the destination's nodes.
    auto* element = element_ ? element_->Clone(ctx) : nullptr;
    auto* count = count_ ? count_->Clone(ctx) : nullptr;
    return ctx.dst.types->Get<Array>(element, count, align_, size_, stride_, implicit_stride_);
}

ElementTypeAndCount Array::Elements(const Type*, uint32_t count_if_invalid) const {
    if (auto* count = kest::As<ConstantArrayCount>(count_)) {
        return {element_, count->value};
    }
    return {element_, count_if_invalid};
}

// With a constant count of 4, index 3 gives the element type and index 4 null; other counts accept
// any index.
const Type* Array::Element(uint32_t index) const {
    if (auto* count = kest::As<ConstantArrayCount>(count_)) {
        return index < count->value ? element_ : nullptr;
    }
    return element_;
}

std::optional<uint32_t> Array::ConstantCount() const {
    if (auto* count = kest::As<ConstantArrayCount>(count_)) {
        return count->value;
    }
    return std::nullopt;
}

}  // namespace kest::core::type
