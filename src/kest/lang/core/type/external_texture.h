// ExternalTexture: the texture_external type, always two-dimensional.

#ifndef SRC_KEST_LANG_CORE_TYPE_EXTERNAL_TEXTURE_H_
#define SRC_KEST_LANG_CORE_TYPE_EXTERNAL_TEXTURE_H_

#include <string>

#include "kest/lang/core/type/texture.h"

namespace kest::core::type {

/// An external texture (texture_external); always two-dimensional.
class ExternalTexture final : public Castable<ExternalTexture, Texture> {
  public:
    KEST_CLASS_RECORD(kest::core::type::ExternalTexture);
    using SkipsDestructor = ExternalTexture;

    ExternalTexture();
    ~ExternalTexture() override;

    bool Equals(const UniqueNode& other) const override;
    std::string FriendlyName() const override;
    const ExternalTexture* Clone(CloneContext& ctx) const override;
};

}  // namespace kest::core::type

#endif  // SRC_KEST_LANG_CORE_TYPE_EXTERNAL_TEXTURE_H_
