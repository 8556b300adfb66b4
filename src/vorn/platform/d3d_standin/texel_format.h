// Texel formats: the sizes of DXGI formats' texels and the bytes that clears write into them.

#ifndef SRC_VORN_PLATFORM_D3D_STANDIN_TEXEL_FORMAT_H_
#define SRC_VORN_PLATFORM_D3D_STANDIN_TEXEL_FORMAT_H_

#include <cstdint>

#include "vorn/platform/d3d_headers/d3d_headers.h"

namespace vorn::platform::d3d_standin {

/// The bytes of one texel, or of one block of a block-compressed format, and the block's width
/// and height in texels (1 for uncompressed formats).
struct TexelSize {
    uint32_t bytes;
    uint32_t block;
};

TexelSize SizeOfTexel(DXGI_FORMAT format);

/// The 4:2:0 video formats, NV12 and P010, of two planes: luma, and chroma at half the width and
/// height.
bool IsVideoFormat(DXGI_FORMAT format);
/// The format that views and copies of one plane of a video format use (R8_UNORM and R8G8_UNORM
/// for NV12, R16_UNORM and R16G16_UNORM for P010); the format itself for any other.
DXGI_FORMAT PlaneFormat(DXGI_FORMAT format, uint32_t plane);
/// The extent of a plane of a `width` × `height` subresource: the chroma plane of a video format
/// covers two texels of the luma plane each way, rounded up.
void PlaneExtent(DXGI_FORMAT format, uint32_t plane, uint32_t* width, uint32_t* height);
/// Whether a texture of `format` may have this shape: a video format's chroma plane covers 2 × 2
/// luma texels, so only single-sampled 2D textures of even extents hold it. True for the other
/// formats.
bool FitsVideoFormat(DXGI_FORMAT format,
                     bool two_d,
                     uint64_t width,
                     uint32_t height,
                     bool multisampled);

/// The largest texel of a format the stand-in clears.
inline constexpr uint32_t kMaxTexelBytes = 16;

/// One texel of a colour `format` holding `color` as a render-target clear or a float
/// unordered-access clear writes it: normalised channels rounded, sRGB encoded, integer channels
/// converted and clamped. False for formats that are not cleared with colours.
bool PackFloatTexel(DXGI_FORMAT format, const float color[4], uint8_t texel[kMaxTexelBytes]);

/// One texel of `format` holding the low bits of each value in its channels, as an integer
/// unordered-access clear writes it, whatever the channels' type.
bool PackUintTexel(DXGI_FORMAT format, const uint32_t values[4], uint8_t texel[kMaxTexelBytes]);

/// The bytes a depth-stencil clear writes into one texel of a depth `format`, and the mask of
/// the bytes it changes: the depth's when `clear_depth`, the stencil's when `clear_stencil`.
bool PackDepthStencilTexel(DXGI_FORMAT format,
                           bool clear_depth,
                           bool clear_stencil,
                           float depth,
                           uint8_t stencil,
                           uint8_t texel[kMaxTexelBytes],
                           uint8_t mask[kMaxTexelBytes]);

/// The colour one texel of a colour `format` holds, as a shader reads it: normalised channels
/// in [0, 1] or [-1, 1], sRGB channels decoded to linear, integer channels as their values.
/// Channels the format lacks read 0, and alpha 1. False for formats not cleared with colours.
bool UnpackFloatTexel(DXGI_FORMAT format, const uint8_t* texel, float color[4]);

/// The half-precision bits of a float, rounded to the nearest.
uint16_t FloatToHalf(float value);
/// The float of half-precision bits, exactly.
float HalfToFloat(uint16_t half);

// --- Families ------------------------------------------------------------------------------------

/// The typeless format of the family that `format` belongs to (R8G8B8A8_TYPELESS for
/// R8G8B8A8_UNORM_SRGB, R24G8_TYPELESS for D24_UNORM_S8_UINT, BC1_TYPELESS for BC1_UNORM); a
/// format of no family is its own.
DXGI_FORMAT TypelessFamily(DXGI_FORMAT format);
/// Whether `format` is the typeless format of a family, which names no channels' type.
bool IsTypeless(DXGI_FORMAT format);
/// Whether copies move texels between subresources of these formats: both of one family, or a
/// block-compressed format and an uncompressed one whose texel holds a block's bytes, taken as
/// whole families (R16G16B16A16 and R32G32 with BC1 and BC4; R32G32B32A32 with BC2, BC3, BC5,
/// BC6H and BC7).
bool CopyCompatible(DXGI_FORMAT a, DXGI_FORMAT b);
/// Whether multisampled texels of `format` resolve, to the average of their samples: the typed
/// colour formats of normalised or float channels. Integer, depth, typeless and compressed
/// formats do not.
bool IsResolvable(DXGI_FORMAT format);

}  // namespace vorn::platform::d3d_standin

#endif  // SRC_VORN_PLATFORM_D3D_STANDIN_TEXEL_FORMAT_H_
