// The splitting of a buffer-texture copy into copy regions whose footprints start on 512 bytes.

#ifndef SRC_VORN_NATIVE_D3D12_TEXTURE_COPY_SPLITTER_H_
#define SRC_VORN_NATIVE_D3D12_TEXTURE_COPY_SPLITTER_H_

#include <array>
#include <cstdint>

#include "webgpu/webgpu.h"

namespace vorn::native::d3d12 {

/// The texel block of the copied aspect: its bytes, and its width and height in texels.
struct TexelBlock {
    uint32_t byteSize;
    uint32_t width;
    uint32_t height;
};

/// One copy between a footprint at `alignedOffset` in the buffer and the texture: the box of
/// `copySize` starts at `bufferOffset` inside the footprint of `bufferSize`, and at
/// `textureOffset` in the texture. Offsets and sizes inside the footprint are in texels.
struct CopyRegion {
    uint64_t alignedOffset = 0;
    WGPUOrigin3D textureOffset = {};
    WGPUOrigin3D bufferOffset = {};
    WGPUExtent3D bufferSize = {};
    WGPUExtent3D copySize = {};
};

/// The splits below never make more than four regions.
struct CopyRegionList {
    static constexpr uint32_t kMaxRegions = 4;

    CopyRegion& AddRegion();

    uint32_t count = 0;
    std::array<CopyRegion, kMaxRegions> regions;
};

/// The regions of the even layers of a 2D copy, and those of the odd ones.
struct LayerCopyRegionLists {
    std::array<CopyRegionList, 2> lists;
};

/// One region, or two when the copied rows straddle the end of a footprint row. For 1D
/// textures, one layer of a 2D copy and the first step of a 3D copy.
CopyRegionList SplitCopyAtPlacementAlignment(WGPUOrigin3D origin,
                                             WGPUExtent3D copy_size,
                                             TexelBlock block,
                                             uint64_t offset,
                                             uint32_t bytes_per_row);

/// Layer i of the copy is recorded from list (i mod 2), its buffer offset moved by twice the
/// bytes of a layer for every earlier use of that list.
LayerCopyRegionLists SplitLayeredCopy(WGPUOrigin3D origin,
                                      WGPUExtent3D copy_size,
                                      TexelBlock block,
                                      uint64_t offset,
                                      uint32_t bytes_per_row,
                                      uint32_t rows_per_image);

/// Up to four regions, each spanning whole slices where it can.
CopyRegionList SplitVolumeCopy(WGPUOrigin3D origin,
                               WGPUExtent3D copy_size,
                               TexelBlock block,
                               uint64_t offset,
                               uint32_t bytes_per_row,
                               uint32_t rows_per_image);

}  // namespace vorn::native::d3d12

#endif  // SRC_VORN_NATIVE_D3D12_TEXTURE_COPY_SPLITTER_H_
