// DepthMultisampledTexture: its valid dimension, equality, name and clone.

#include "kest/lang/core/type/depth_multisampled_texture.h"

#include "kest/lang/core/type/manager.h"
#include "kest/utils/ice/ice.h"
#include "kest/utils/math/hash.h"
#include "kest/utils/text/string_stream.h"

namespace kest::core::type {

// Defines a depth texture type that exists for the k2d dimension only, which the constructor
// asserts. The dimension is mixed into the class hash, and Equals checks class and dimension
// again, as interning needs both to agree. Clone passes the dimension to the destination manager.
bool DepthMultisampledTexture::IsValidDepthDimension(TextureDimension dim) {
    return dim == TextureDimension::k2d;
}

DepthMultisampledTexture::DepthMultisampledTexture(TextureDimension dim)
    : Base(Hash(ClassInfo::Of<DepthMultisampledTexture>().full_hashcode, dim), dim) {
    KEST_ASSERT(IsValidDepthDimension(dim));
}

DepthMultisampledTexture::~DepthMultisampledTexture() = default;

bool DepthMultisampledTexture::Equals(const UniqueNode& other) const {
    // A plain depth texture of the same dimension is another class, so the cast gives null and the
    // two stay different.
    auto* tex = other.As<DepthMultisampledTexture>();
    return tex && tex->Dim() == Dim();
}

std::string DepthMultisampledTexture::FriendlyName() const {
    StringStream out;
    out << "texture_depth_multisampled_" << ToString(Dim());
    return out.str();
}

const DepthMultisampledTexture* DepthMultisampledTexture::Clone(CloneContext& ctx) const {
    return ctx.dst.types->Get<DepthMultisampledTexture>(Dim());
}

}  // namespace kest::core::type
