// TextureLayout: where each subresource of a stand-in texture lies in its host bytes.

#ifndef SRC_VORN_PLATFORM_D3D_STANDIN_TEXTURE_LAYOUT_H_
#define SRC_VORN_PLATFORM_D3D_STANDIN_TEXTURE_LAYOUT_H_

#include <cstdint>

#include "vorn/platform/d3d_headers/d3d_headers.h"
#include "vorn/platform/d3d_standin/texel_format.h"

namespace vorn::platform::d3d_standin {

// Subresources lie one after the other in subresource-index order (mip, then layer, then
// plane), each on 512 bytes, rows 256 bytes apart, as a placed footprint would hold them. The
// depth-stencil formats have two planes: depth as 32-bit floats (16-bit unsigned for D16) and
// stencil as bytes, the forms their copies use. The 4:2:0 video formats (NV12, P010) have two
// planes too: luma, and chroma at half the width and height, two channels a texel. A
// multisampled texture holds its samples one after the other: sample s of every subresource lies
// s × `SampleBytes` bytes after sample 0.

/// 2 for the depth-stencil formats with a stencil plane and for the video formats, else 1.
uint32_t PlaneCount(DXGI_FORMAT format);
/// The texel of one plane of a texture format.
TexelSize PlaneTexelSize(DXGI_FORMAT format, uint32_t plane);

/// One subresource: its first byte, row pitch and the pitch of a depth slice, and its extent in
/// texels.
struct PlacedSubresourceLayout {
    uint64_t offset = 0;
    uint64_t rowPitch = 0;
    uint64_t slicePitch = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t depth = 0;
    TexelSize texel = {4, 1};
};

uint32_t MipCount(const D3D12_RESOURCE_DESC& desc);
uint32_t ArraySize(const D3D12_RESOURCE_DESC& desc);
uint32_t SubresourceCount(const D3D12_RESOURCE_DESC& desc);
/// The index of a mip of a layer of a plane, as the subresource-index order above counts it.
uint32_t SubresourceIndex(const D3D12_RESOURCE_DESC& desc,
                          uint32_t mip,
                          uint32_t layer,
                          uint32_t plane);
/// False when the index is past the texture's subresources.
bool GetSubresourceLayout(const D3D12_RESOURCE_DESC& desc,
                          uint32_t subresource,
                          PlacedSubresourceLayout* layout);
/// The format that copies of one plane of a texture format read and write: the plane's own for
/// a video format, R32_TYPELESS and R8_TYPELESS for the depth and stencil planes of the
/// depth-stencil formats, the format itself otherwise.
DXGI_FORMAT PlaneCopyFormat(DXGI_FORMAT format, uint32_t plane);
/// The plane that a subresource index names.
uint32_t PlaneOfSubresource(const D3D12_RESOURCE_DESC& desc, uint32_t subresource);
/// The bytes of every subresource, for one sample.
uint64_t SampleBytes(const D3D12_RESOURCE_DESC& desc);
/// The bytes of every subresource, for every sample.
uint64_t TextureBytes(const D3D12_RESOURCE_DESC& desc);

}  // namespace vorn::platform::d3d_standin

#endif  // SRC_VORN_PLATFORM_D3D_STANDIN_TEXTURE_LAYOUT_H_
