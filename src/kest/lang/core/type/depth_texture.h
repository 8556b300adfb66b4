// DepthTexture: the texture_depth_2d, 2d_array, cube and cube_array types.

#ifndef SRC_KEST_LANG_CORE_TYPE_DEPTH_TEXTURE_H_
#define SRC_KEST_LANG_CORE_TYPE_DEPTH_TEXTURE_H_

#include <string>

#include "kest/lang/core/type/texture.h"

namespace kest::core::type {

/// A depth texture (texture_depth_2d, _2d_array, _cube, _cube_array).
class DepthTexture final : public Castable<DepthTexture, Texture> {
  public:
    KEST_CLASS_RECORD(kest::core::type::DepthTexture);
    using SkipsDestructor = DepthTexture;

    explicit DepthTexture(TextureDimension dim);

    /// The dimensions a depth texture may have.
    static bool IsValidDepthDimension(TextureDimension dim);
    ~DepthTexture() override;

    bool Equals(const UniqueNode& other) const override;
    std::string FriendlyName() const override;
    const DepthTexture* Clone(CloneContext& ctx) const override;
};

}  // namespace kest::core::type

#endif  // SRC_KEST_LANG_CORE_TYPE_DEPTH_TEXTURE_H_
