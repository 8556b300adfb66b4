// ExternalTexture: equality, the name "texture_external" and its clone.

#include "kest/lang/core/type/external_texture.h"

#include "kest/lang/core/type/manager.h"

namespace kest::core::type {

// Defines a texture type with no parameters: the dimension is fixed to k2d in the constructor. The
// class alone therefore decides hash and equality, and Clone needs no arguments to get its
// counterpart.
ExternalTexture::ExternalTexture()
    : Base(ClassInfo::Of<ExternalTexture>().full_hashcode, TextureDimension::k2d) {}

ExternalTexture::~ExternalTexture() = default;

bool ExternalTexture::Equals(const UniqueNode& other) const {
    return other.Is<ExternalTexture>();
}

std::string ExternalTexture::FriendlyName() const {
    return "texture_external";
}

const ExternalTexture* ExternalTexture::Clone(CloneContext& ctx) const {
    return ctx.dst.types->Get<ExternalTexture>();
}

}  // namespace kest::core::type
