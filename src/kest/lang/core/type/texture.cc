// type::Texture's constructor, and the arrayed dimensions and coordinate counts of textures.

#include "kest/lang/core/type/texture.h"

namespace kest::core::type {

// Packs the dimension into the low byte of the class bits with a subclass's own bits above it, and
// answers shape questions from a dimension alone.
Texture::Texture(uint64_t hash, TextureDimension dim, uint32_t texture_bits)
    : Base(hash, Flags{}, uint32_t{static_cast<uint8_t>(dim)} | texture_bits << 8) {
    // One byte at most, so a dimension cannot spill into texture_bits.
    static_assert(sizeof(TextureDimension) == 1);
}

Texture::~Texture() = default;

bool IsArrayedDimension(TextureDimension dim) {
    return dim == TextureDimension::k2dArray || dim == TextureDimension::kCubeArray;
}

// The array layer is not counted: k2dArray gives 2, like k2d.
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
