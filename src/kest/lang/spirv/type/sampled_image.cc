// spirv::type::SampledImage: equality, name and copying.

#include "kest/lang/spirv/type/sampled_image.h"

#include "kest/lang/core/type/manager.h"

namespace kest::spirv::type {

// The hash is built from the class's hash code and the image pointer, the same field that Equals
// compares, so two equal nodes hash alike.
SampledImage::SampledImage(const core::type::Type* image)
    : Base(core::type::UniqueHash(ClassInfo::Of<SampledImage>().full_hashcode, image),
           core::type::Flags{}),
      image_(image) {}

SampledImage::~SampledImage() = default;

bool SampledImage::Equals(const core::type::UniqueNode& other) const {
    auto* sampled = other.As<SampledImage>();
    return sampled != nullptr && sampled->image_ == image_;
}

std::string SampledImage::FriendlyName() const {
    return "spirv.sampled_image";
}

// The new node is requested from the destination's manager with the cloned image, not the source's
// pointer; a null image stays null.
const SampledImage* SampledImage::Clone(core::type::CloneContext& ctx) const {
    return ctx.dst.types->Get<SampledImage>(image_ != nullptr ? image_->Clone(ctx) : nullptr);
}

}  // namespace kest::spirv::type
