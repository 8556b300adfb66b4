// type::Texture's constructor, and the arrayed dimensions and coordinate counts of textures.

#include "kest/lang/core/type/texture.h"

namespace kest::core::type {

Texture::Texture(uint64_t hash, TextureDimension dim) : Base(hash, Flags{}), dim_(dim) {}

Texture::~Texture() = default;

bool IsArrayedDimension(TextureDimension dim) {
    return dim == TextureDimension::k2dArray || dim == TextureDimension::kCubeArray;
}

uint32_t CoordinateAxisCount(TextureDimension dim) {
    switch (dim) {
        case TextureDimension::k1d:
            return 1;
        case TextureDimension::k2d:
        case TextureDimension::k2dArray:
            return 2;
        case TextureDimension::k3d:
        case TextureDimension::kCube:
        case TextureDimension::kCubeArray:
            return 3;
        default:
            return 0;
    }
}

}  // namespace kest::core::type
