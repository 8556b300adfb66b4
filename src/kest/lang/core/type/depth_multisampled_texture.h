// DepthMultisampledTexture: the texture_depth_multisampled_2d type.

#ifndef SRC_KEST_LANG_CORE_TYPE_DEPTH_MULTISAMPLED_TEXTURE_H_
#define SRC_KEST_LANG_CORE_TYPE_DEPTH_MULTISAMPLED_TEXTURE_H_

#include <string>

#include "kest/lang/core/type/texture.h"

namespace kest::core::type {

/// A multisampled depth texture (texture_depth_multisampled_2d).
class DepthMultisampledTexture final : public Castable<DepthMultisampledTexture, Texture> {
  public:
    KEST_CLASS_RECORD(kest::core::type::DepthMultisampledTexture);
    using SkipsDestructor = DepthMultisampledTexture;

    explicit DepthMultisampledTexture(TextureDimension dim);

    /// The dimensions a multisampled depth texture may have.
    static bool IsValidDepthDimension(TextureDimension dim);
    ~DepthMultisampledTexture() override;

    bool Equals(const UniqueNode& other) const override;
    std::string FriendlyName() const override;
    const DepthMultisampledTexture* Clone(CloneContext& ctx) const override;
};

}  // namespace kest::core::type

#endif  // SRC_KEST_LANG_CORE_TYPE_DEPTH_MULTISAMPLED_TEXTURE_H_
