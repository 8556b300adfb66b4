// spirv::type::SampledImage: the type that SPIR-V combines a texture and a sampler into.

#ifndef SRC_KEST_LANG_SPIRV_TYPE_SAMPLED_IMAGE_H_
#define SRC_KEST_LANG_SPIRV_TYPE_SAMPLED_IMAGE_H_

#include <string>

#include "kest/lang/core/type/type.h"

namespace kest::spirv::type {

/// A texture combined with a sampler, as SPIR-V's sampling instructions take it. Unique per type
/// manager, like every type.
class SampledImage final : public Castable<SampledImage, core::type::Type> {
  public:
    KEST_CLASS_RECORD(kest::spirv::type::SampledImage);
    using SkipsDestructor = SampledImage;

    explicit SampledImage(const core::type::Type* image);
    ~SampledImage() override;

    bool Equals(const core::type::UniqueNode& other) const override;
    std::string FriendlyName() const override;
    const SampledImage* Clone(core::type::CloneContext& ctx) const override;

    /// The texture type.
    const core::type::Type* Image() const { return image_; }

  private:
    const core::type::Type* const image_;
};

}  // namespace kest::spirv::type

#endif  // SRC_KEST_LANG_SPIRV_TYPE_SAMPLED_IMAGE_H_
