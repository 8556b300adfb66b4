// SampledTexture: the sampled texture types, texture_2d<f32> and the like.

#ifndef SRC_KEST_LANG_CORE_TYPE_SAMPLED_TEXTURE_H_
#define SRC_KEST_LANG_CORE_TYPE_SAMPLED_TEXTURE_H_

#include <string>

#include "kest/lang/core/type/texture.h"

namespace kest::core::type {

/// A sampled texture (texture_2d<f32> and the like).
class SampledTexture final : public Castable<SampledTexture, Texture> {
  public:
    KEST_CLASS_RECORD(kest::core::type::SampledTexture);
    using SkipsDestructor = SampledTexture;

    SampledTexture(TextureDimension dim, const Type* sampled_type);
    ~SampledTexture() override;

    bool Equals(const UniqueNode& other) const override;
    std::string FriendlyName() const override;
    const SampledTexture* Clone(CloneContext& ctx) const override;

    const Type* SampledType() const { return type_; }

  private:
    const Type* const type_;
};

}  // namespace kest::core::type

#endif  // SRC_KEST_LANG_CORE_TYPE_SAMPLED_TEXTURE_H_
