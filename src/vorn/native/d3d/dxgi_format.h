// The mappings between WebGPU's texture and vertex formats and DXGI's.

#ifndef SRC_VORN_NATIVE_D3D_DXGI_FORMAT_H_
#define SRC_VORN_NATIVE_D3D_DXGI_FORMAT_H_

#include "vorn/native/error.h"
#include "vorn/platform/d3d_headers/d3d_headers.h"
#include "webgpu/webgpu.h"

namespace vorn::native::d3d {

/// The DXGI format of a texture format that the Direct3D backends enable; UNKNOWN for any other
/// value, which the frontend never lets through.
DXGI_FORMAT DXGITextureFormat(WGPUTextureFormat format);
/// The typeless family of the same; a format without a family of its own (RG11B10Ufloat,
/// RGB9E5Ufloat) is its own family; the biplanar video formats have none (UNKNOWN).
DXGI_FORMAT DXGITypelessTextureFormat(WGPUTextureFormat format);
DXGI_FORMAT DXGIVertexFormat(WGPUVertexFormat format);
/// The texture format of an uncompressed colour DXGI format, or "Unsupported DXGI format %x".
ResultOrError<WGPUTextureFormat> FromUncompressedColorDXGITextureFormat(DXGI_FORMAT format);
bool IsTypelessDXGIFormat(DXGI_FORMAT format);
/// D32_FLOAT_S8X24_UINT and D24_UNORM_S8_UINT only.
bool IsDepthStencilDXGIFormat(DXGI_FORMAT format);

}  // namespace vorn::native::d3d

#endif  // SRC_VORN_NATIVE_D3D_DXGI_FORMAT_H_
