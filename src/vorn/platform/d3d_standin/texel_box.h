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

/// Whether `box` is not empty, lies in the subresource and starts on a block's corner; it may
/// end at the subresource's edge inside a block.
bool BoxFits(const SubresourceLayout& layout, const TexelBox& box, TexelSize texel);

/// Copies the texels of `box` in the source subresource to the same-sized box whose corner is
/// (x, y, z) in the destination subresource. The caller checks that both boxes fit.
void CopyBox(uint8_t* destination_bytes,
             const SubresourceLayout& destination,
             uint32_t x,
             uint32_t y,
             uint32_t z,
             const uint8_t* source_bytes,
             const SubresourceLayout& source,
             const TexelBox& box,
             TexelSize texel);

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
