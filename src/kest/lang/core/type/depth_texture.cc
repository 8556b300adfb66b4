// DepthTexture: its valid dimensions, equality, names and clone.

#include "kest/lang/core/type/depth_texture.h"

#include "kest/lang/core/type/manager.h"
#include "kest/utils/ice/ice.h"
#include "kest/utils/math/hash.h"
#include "kest/utils/text/string_stream.h"

namespace kest::core::type {

// Defines depth textures for four dimensions: 2d, 2d array, cube and cube array; the constructor
// asserts that it got one of them. Class and dimension together form the identity, in the hash as
// well as in Equals. The name is a fixed prefix followed by the text of the dimension.
bool DepthTexture::IsValidDepthDimension(TextureDimension dim) {
    return dim == TextureDimension::k2d || dim == TextureDimension::k2dArray ||
           dim == TextureDimension::kCube || dim == TextureDimension::kCubeArray;
}

DepthTexture::DepthTexture(TextureDimension dim)
    : Base(Hash(ClassInfo::Of<DepthTexture>().full_hashcode, dim), dim) {
    KEST_ASSERT(IsValidDepthDimension(dim));
}

DepthTexture::~DepthTexture() = default;

bool DepthTexture::Equals(const UniqueNode& other) const {
    auto* tex = other.As<DepthTexture>();
    return tex && tex->Dim() == Dim();
}

std::string DepthTexture::FriendlyName() const {
    StringStream out;
    out << "texture_depth_" << ToString(Dim());
    return out.str();
}

const DepthTexture* DepthTexture::Clone(CloneContext& ctx) const {
    // The dimension is the only argument needed to find or create the equal type in the
    // destination manager.
    return ctx.dst.types->Get<DepthTexture>(Dim());
}

}  // namespace kest::core::type
