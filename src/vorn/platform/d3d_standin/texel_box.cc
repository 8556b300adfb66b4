// Texel boxes: copies and fills of boxes of texels between subresources in host memory.

#include "vorn/platform/d3d_standin/texel_box.h"

#include <cstring>

namespace vorn::platform::d3d_standin {
namespace {

// Turns texel coordinates into byte offsets and moves or fills boxes of texels row by row in host
// memory. Positions and sizes are converted to whole blocks first, so compressed and plain formats
// share the same loops, a plain texel being a block of one. The copy and the fill check no bounds:
// a caller first uses the empty-box test and the fit test, then calls them. No state is kept
// between calls.
uint64_t BlockOffset(const SubresourceLayout& layout,
                     uint32_t x,
                     uint32_t y,
                     uint32_t z,
                     TexelSize texel) {
    // Each product is widened to 64 bits before it is added, so large resources do not wrap. With
    // 8-byte blocks of 4 by 4 texels, x = 8 and y = 4 lie one row pitch and 16 bytes past the
    // slice's start.
    return layout.offset + uint64_t{z} * layout.depth_pitch +
           uint64_t{y / texel.block} * layout.row_pitch + uint64_t{x / texel.block} * texel.bytes;
}

}  // namespace

uint32_t BlockCount(uint32_t texels, uint32_t block) {
    // Rounds up: 5 texels in blocks of 4 take 2 blocks, and 0 texels take none. The 64-bit sum
    // keeps counts near the 32-bit limit from wrapping.
    return static_cast<uint32_t>((uint64_t{texels} + block - 1) / block);
}

TexelBox WholeBox(const SubresourceLayout& layout) {
    return {0, 0, 0, layout.width, layout.height, layout.depth};
}

bool IsEmptyBox(const TexelBox& box) {
    return box.left >= box.right || box.top >= box.bottom || box.front >= box.back;
}

bool BoxFits(const SubresourceLayout& layout, const TexelBox& box, TexelSize texel) {
    // A 2 by 2 mip with blocks of 4 has a physical extent of 4 by 4, so a right edge of 2 (the
    // mip's edge) or 4 (a block's edge) fits and 3 does not.
    const uint64_t physical_width = uint64_t{BlockCount(layout.width, texel.block)} * texel.block;
    const uint64_t physical_height = uint64_t{BlockCount(layout.height, texel.block)} * texel.block;
    return box.left < box.right && box.top < box.bottom && box.front < box.back &&
           box.right <= physical_width && box.bottom <= physical_height &&
           box.back <= layout.depth && box.left % texel.block == 0 && box.top % texel.block == 0 &&
           (box.right % texel.block == 0 || box.right == layout.width) &&
           (box.bottom % texel.block == 0 || box.bottom == layout.height);
}

void CopyBox(uint8_t* destination_bytes,
             const SubresourceLayout& destination,
             TexelSize destination_texel,
             uint32_t x,
             uint32_t y,
             uint32_t z,
             const uint8_t* source_bytes,
             const SubresourceLayout& source,
             TexelSize source_texel,
             const TexelBox& box) {
    // Sizes are counted in source blocks, and the destination receives as many. An 8 by 8 box of
    // 8-byte compressed blocks is 2 rows of 16 bytes, which fill 2 by 2 texels of a plain 64-bit
    // format.
    uint64_t row_bytes =
        uint64_t{BlockCount(box.right - box.left, source_texel.block)} * source_texel.bytes;
    uint32_t rows = BlockCount(box.bottom - box.top, source_texel.block);
    for (uint32_t slice = 0; slice < box.back - box.front; ++slice) {
        for (uint32_t row = 0; row < rows; ++row) {
            // Each side steps by its own block height. Both may lie in the same memory, so memmove
            // is used, which allows the two ranges of a row to overlap.
            std::memmove(
                destination_bytes + BlockOffset(destination, x, y + row * destination_texel.block,
                                                z + slice, destination_texel),
                source_bytes + BlockOffset(source, box.left, box.top + row * source_texel.block,
                                           box.front + slice, source_texel),
                row_bytes);
        }
    }
}

void FillBox(uint8_t* bytes,
             const SubresourceLayout& layout,
             const TexelBox& box,
             TexelSize texel,
             const uint8_t* value,
             const uint8_t* mask) {
    uint32_t columns = BlockCount(box.right - box.left, texel.block);
    uint32_t rows = BlockCount(box.bottom - box.top, texel.block);
    // Without a mask every row of the box holds the same bytes: the first is filled texel by
    // texel and copied to the others.
    const uint8_t* first_row = nullptr;
    const size_t row_bytes = size_t{columns} * texel.bytes;
    for (uint32_t slice = box.front; slice < box.back; ++slice) {
        for (uint32_t row = 0; row < rows; ++row) {
            uint8_t* start =
                bytes + BlockOffset(layout, box.left, box.top + row * texel.block, slice, texel);
            // Only an unmasked fill may reuse a row: with a mask, the result also depends on the
            // bytes already there.
            if (mask == nullptr && first_row != nullptr) {
                std::memcpy(start, first_row, row_bytes);
                continue;
            }
            for (uint32_t column = 0; column < columns; ++column) {
                uint8_t* target = start + uint64_t{column} * texel.bytes;
                for (uint32_t i = 0; i < texel.bytes; ++i) {
                    if (mask == nullptr) {
                        target[i] = value[i];
                    } else {
                        // Bits set in the mask come from the value and the rest stay: 0xab with
                        // value 0x34 and mask 0x0f becomes 0xa4.
                        target[i] =
                            static_cast<uint8_t>((target[i] & ~mask[i]) | (value[i] & mask[i]));
                    }
                }
            }
            if (mask == nullptr) {
                first_row = start;
            }
        }
    }
}

}  // namespace vorn::platform::d3d_standin
