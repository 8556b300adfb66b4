// Texel boxes: copies and fills of boxes of texels between subresources in host memory.

#ifndef SRC_VORN_PLATFORM_D3D_STANDIN_TEXEL_BOX_H_
#define SRC_VORN_PLATFORM_D3D_STANDIN_TEXEL_BOX_H_

#include <cstdint>

#include "vorn/platform/d3d_standin/texel_format.h"

namespace vorn::platform::d3d_standin {

/// Where one subresource's texels lie in a resource's bytes: rows of blocks `row_pitch` bytes
/// apart, slices `depth_pitch` bytes apart.
struct SubresourceLayout {
    uint64_t offset = 0;
    uint32_t width = 1;
    uint32_t height = 1;
    uint32_t depth = 1;
    uint32_t row_pitch = 0;
    uint32_t depth_pitch = 0;
};

/// A box of texels, ends exclusive.
struct TexelBox {
    uint32_t left = 0;
    uint32_t top = 0;
    uint32_t front = 0;
    uint32_t right = 0;
    uint32_t bottom = 0;
    uint32_t back = 0;
};

/// The whole of a subresource.
TexelBox WholeBox(const SubresourceLayout& layout);

/// The blocks that `texels` texels of a row or column take, the last one partly filled.
uint32_t BlockCount(uint32_t texels, uint32_t block);

/// Whether `box` holds no texel: its left is not before its right, its top not above its bottom
/// or its front not before its back. Copies and updates of an empty box do nothing, wherever it
/// lies.
bool IsEmptyBox(const TexelBox& box);

/// Whether `box` is not empty, starts on a block's corner and ends on one or at the
/// subresource's edge, inside the subresource's physical extent: its width and height rounded
/// up to whole blocks. Copies and updates count their boxes so; one of a whole small mip of a
/// block-compressed format may thus cover the blocks past its edge.
bool BoxFits(const SubresourceLayout& layout, const TexelBox& box, TexelSize texel);

/// Copies the blocks of `box` in the source subresource to as many blocks whose corner is
/// (x, y, z) in the destination subresource. The two texels have the same bytes; where one is a
/// block of a compressed format and the other a single texel, each texel becomes one block or
/// each block one texel. The caller checks that both boxes fit.
void CopyBox(uint8_t* destination_bytes,
             const SubresourceLayout& destination,
             TexelSize destination_texel,
             uint32_t x,
             uint32_t y,
             uint32_t z,
             const uint8_t* source_bytes,
             const SubresourceLayout& source,
             TexelSize source_texel,
             const TexelBox& box);

/// Writes `value` (one texel) into every texel of `box`, only the bytes set in `mask` when there
/// is one. The caller checks that the box fits.
void FillBox(uint8_t* bytes,
             const SubresourceLayout& layout,
             const TexelBox& box,
             TexelSize texel,
             const uint8_t* value,
             const uint8_t* mask);

}  // namespace vorn::platform::d3d_standin

#endif  // SRC_VORN_PLATFORM_D3D_STANDIN_TEXEL_BOX_H_
