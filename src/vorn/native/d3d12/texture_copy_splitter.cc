// The splitting of a buffer-texture copy into copy regions whose footprints start on 512 bytes.

#include "vorn/native/d3d12/texture_copy_splitter.h"

#include "vorn/common/assert.h"

namespace vorn::native::d3d12 {
namespace {

// Rounds the buffer offset of a copy down to a placement boundary and expresses the bytes lost as
// a texel offset inside the footprint. SplitCopyAtPlacementAlignment does the basic split, and the
// other two entry points build on it. SplitLayeredCopy runs it for at most two layers, whose lists
// then alternate. SplitVolumeCopy runs it for the whole box and repairs regions whose footprint
// came out taller than a slice, adding regions to the same list. The arithmetic relies on
// bytes_per_row being a nonzero multiple of 256, as WebGPU and Direct3D 12 require.
constexpr uint64_t kPlacementAlignment = 512;

uint64_t AlignDown(uint64_t offset) {
    // The mask works because the alignment is a power of two: 700 becomes 512, leaving a remainder
    // of 188.
    return offset & ~(kPlacementAlignment - 1);
}

// Where the byte `remainder` of a footprint lies, in texels.
WGPUOrigin3D TexelOffset(uint64_t remainder, TexelBlock block, uint32_t bytes_per_row) {
    WGPUOrigin3D texel = {};
    // Dividing by the block's bytes before multiplying by its width keeps x on a block edge. With
    // 256 bytes per row and 8-byte 4x4 blocks, remainder 272 gives x = 16 / 8 * 4 = 8 and y = 1 *
    // 4 = 4.
    texel.x = static_cast<uint32_t>((remainder % bytes_per_row) / block.byteSize * block.width);
    texel.y = static_cast<uint32_t>((remainder / bytes_per_row) * block.height);
    texel.z = 0;
    return texel;
}

// Cuts the first slice off into its own region, whose footprint may keep the extra leading row
// because no slice follows it. The other slices start on a boundary of their own and need no
// leading row.
void FixEmptyFirstRowOddHeight(CopyRegionList* list, uint32_t index, uint32_t bytes_per_row) {
    CopyRegion& region = list->regions[index];
    uint32_t depth = region.copySize.depthOrArrayLayers;
    region.copySize.depthOrArrayLayers = 1;
    region.bufferSize.depthOrArrayLayers = 1;
    CopyRegion rest = region;
    // Skips the empty row and the first slice. The height is odd, so height + 1 is even and an
    // even number of 256-byte rows keeps the offset aligned: height 3 adds 1024.
    rest.alignedOffset += uint64_t{region.copySize.height + 1} * bytes_per_row;
    rest.textureOffset.z += 1;
    rest.bufferOffset.y = 0;
    rest.copySize.depthOrArrayLayers = depth - 1;
    rest.bufferSize.height = region.copySize.height;
    rest.bufferSize.depthOrArrayLayers = depth - 1;
    list->AddRegion() = rest;
}

// An even height leaves no aligned start for the second slice, so the rows are divided instead.
// With 1x1 blocks, height 4 and one empty row, the region keeps the first 3 rows of every slice in
// footprint rows 1 to 3. The fourth row goes to `last_rows`, and for the last slice to `last_row`.
void FixEmptyFirstRowEvenHeight(CopyRegionList* list,
                                uint32_t index,
                                WGPUOrigin3D origin,
                                TexelBlock block,
                                uint32_t bytes_per_row,
                                uint32_t rows_per_image) {
    uint32_t image_rows = rows_per_image * block.height;
    CopyRegion& region = list->regions[index];
    uint32_t depth = region.copySize.depthOrArrayLayers;
    uint32_t height = region.copySize.height;
    region.copySize.height = height - block.height;
    region.bufferSize.height = image_rows;

    CopyRegion last_rows = region;
    // Two rows of at least 256 bytes keep the offset aligned. In the example above, the fourth
    // copied row is row 4 from the old start and therefore row 2 from this one, which is height -
    // 2.
    last_rows.alignedOffset += 2 * uint64_t{bytes_per_row};
    last_rows.textureOffset.y += height - block.height;
    last_rows.bufferOffset.y = height - 2 * block.height;
    last_rows.copySize.height = block.height;
    // Starting two rows later, a footprint over all slices would end one row beyond the copied
    // data, so the last slice is left to `last_row`.
    last_rows.copySize.depthOrArrayLayers -= 1;
    last_rows.bufferSize.depthOrArrayLayers -= 1;

    uint64_t first = region.alignedOffset +
                     uint64_t{region.bufferOffset.x} * block.byteSize / block.width +
                     uint64_t{region.bufferOffset.y} * bytes_per_row / block.height;
    uint64_t last = first + uint64_t{bytes_per_row} * (uint64_t{region.copySize.height} +
                                                       uint64_t{rows_per_image} * (depth - 1));
    uint64_t aligned_last = AlignDown(last);
    WGPUOrigin3D texel = TexelOffset(last - aligned_last, block, bytes_per_row);
    CopyRegion last_row = {};
    last_row.alignedOffset = aligned_last;
    last_row.textureOffset = last_rows.textureOffset;
    last_row.textureOffset.z = origin.z + depth - 1;
    last_row.copySize = last_rows.copySize;
    last_row.copySize.depthOrArrayLayers = 1;
    last_row.bufferOffset = texel;
    // The height ends at the copied row, so the footprint covers no rows after it.
    last_row.bufferSize = {last_rows.bufferSize.width, texel.y + last_row.copySize.height, 1};

    list->AddRegion() = last_rows;
    list->AddRegion() = last_row;
}

}  // namespace

CopyRegion& CopyRegionList::AddRegion() {
    VORN_ASSERT(count < kMaxRegions);
    // The splits stay within the four regions; should one not, the last is overwritten rather
    // than memory past the list.
    if (count == kMaxRegions) {
        return regions[kMaxRegions - 1];
    }
    return regions[count++];
}

CopyRegionList SplitCopyAtPlacementAlignment(WGPUOrigin3D origin,
                                             WGPUExtent3D copy_size,
                                             TexelBlock block,
                                             uint64_t offset,
                                             uint32_t bytes_per_row) {
    CopyRegionList list;
    uint64_t aligned = AlignDown(offset);
    if (offset == aligned) {
        list.AddRegion() = {.alignedOffset = aligned,
                            .textureOffset = origin,
                            .bufferOffset = {0, 0, 0},
                            .bufferSize = copy_size,
                            .copySize = copy_size};
        return list;
    }
    WGPUOrigin3D texel = TexelOffset(offset - aligned, block, bytes_per_row);
    uint64_t row_bytes = uint64_t{copy_size.width} / block.width * block.byteSize;
    uint64_t lead_bytes = uint64_t{texel.x} / block.width * block.byteSize;
    // The leading bytes shift each row to the right, and it may at most fill the footprint row.
    // With 256 bytes per row, 4-byte texels and offset 700, the lead is 188 bytes: 10 texels fit
    // (228), 40 don't (348).
    if (row_bytes + lead_bytes <= bytes_per_row) {
        list.AddRegion() = {.alignedOffset = aligned,
                            .textureOffset = origin,
                            .bufferOffset = texel,
                            .bufferSize = {copy_size.width + texel.x, copy_size.height + texel.y,
                                           copy_size.depthOrArrayLayers},
                            .copySize = copy_size};
        return list;
    }

    uint32_t texels_per_row = bytes_per_row / block.byteSize * block.width;
    // What is left of the footprint row after the lead: 64 - 47 = 17 texels in the example. The
    // check above failed, so the copy is wider than this and second_width can't be zero.
    uint32_t first_width = texels_per_row - texel.x;
    list.AddRegion() = {
        .alignedOffset = aligned,
        .textureOffset = origin,
        .bufferOffset = texel,
        .bufferSize = {texels_per_row, copy_size.height + texel.y, copy_size.depthOrArrayLayers},
        .copySize = {first_width, copy_size.height, copy_size.depthOrArrayLayers}};

    // The rest of each row begins at the next footprint row: 700 + 17 * 4 = 768. That rounds down
    // to 512 again, with texel1 at x = 0, y = 1, so this region begins with an empty row.
    uint64_t offset1 = offset + uint64_t{first_width} / block.width * block.byteSize;
    uint64_t aligned1 = AlignDown(offset1);
    WGPUOrigin3D texel1 = TexelOffset(offset1 - aligned1, block, bytes_per_row);
    uint32_t second_width = copy_size.width - first_width;
    list.AddRegion() = {.alignedOffset = aligned1,
                        .textureOffset = {origin.x + first_width, origin.y, origin.z},
                        .bufferOffset = texel1,
                        .bufferSize = {second_width + texel1.x, copy_size.height + texel1.y,
                                       copy_size.depthOrArrayLayers},
                        .copySize = {second_width, copy_size.height, copy_size.depthOrArrayLayers}};
    return list;
}

LayerCopyRegionLists SplitLayeredCopy(WGPUOrigin3D origin,
                                      WGPUExtent3D copy_size,
                                      TexelBlock block,
                                      uint64_t offset,
                                      uint32_t bytes_per_row,
                                      uint32_t rows_per_image) {
    LayerCopyRegionLists layers;
    uint64_t bytes_per_layer = uint64_t{bytes_per_row} * rows_per_image;
    WGPUOrigin3D layer_origin = {origin.x, origin.y, 0};
    WGPUExtent3D layer_size = {copy_size.width, copy_size.height, 1};
    layers.lists[0] =
        SplitCopyAtPlacementAlignment(layer_origin, layer_size, block, offset, bytes_per_row);
    // The second list stays empty, with a count of 0.
    if (copy_size.depthOrArrayLayers == 1) {
        return layers;
    }
    // Two lists are enough because two layers together span a multiple of 512 bytes, so layers i
    // and i + 2 have the same remainder. When a single layer does too, the split is identical and
    // only the offsets move. Otherwise, as with 3 rows of 256 bytes (768), the odd layers need a
    // split of their own.
    if (bytes_per_layer % kPlacementAlignment == 0) {
        layers.lists[1] = layers.lists[0];
        for (uint32_t index = 0; index < layers.lists[1].count; ++index) {
            layers.lists[1].regions[index].alignedOffset += bytes_per_layer;
        }
    } else {
        layers.lists[1] = SplitCopyAtPlacementAlignment(layer_origin, layer_size, block,
                                                        offset + bytes_per_layer, bytes_per_row);
    }
    return layers;
}

CopyRegionList SplitVolumeCopy(WGPUOrigin3D origin,
                               WGPUExtent3D copy_size,
                               TexelBlock block,
                               uint64_t offset,
                               uint32_t bytes_per_row,
                               uint32_t rows_per_image) {
    CopyRegionList list =
        SplitCopyAtPlacementAlignment(origin, copy_size, block, offset, bytes_per_row);
    if (copy_size.depthOrArrayLayers == 1) {
        return list;
    }
    uint32_t image_rows = rows_per_image * block.height;
    // Fixed before the loop, so regions added by the fixes aren't visited again. Only 256-byte
    // rows can produce an empty first row, and then in just one of two split regions, so two
    // regions plus at most two added ones stay within kMaxRegions.
    uint32_t first_count = list.count;
    for (uint32_t index = 0; index < first_count; ++index) {
        CopyRegion& region = list.regions[index];
        // In a footprint with several slices, the height sets the distance from one slice to the
        // next, so it has to equal the rows per image in the buffer. A shorter one can be raised;
        // a taller one, such as 4 copied rows plus an empty one against 4 rows per image, would
        // misplace every slice after the first.
        if (region.bufferSize.height < image_rows) {
            region.bufferSize.height = image_rows;
        } else if (region.bufferSize.height > image_rows) {
            if (copy_size.height % 2 == 1) {
                FixEmptyFirstRowOddHeight(&list, index, bytes_per_row);
            } else {
                FixEmptyFirstRowEvenHeight(&list, index, origin, block, bytes_per_row,
                                           rows_per_image);
            }
        }
    }
    return list;
}

}  // namespace vorn::native::d3d12
