// Helpers the Direct3D 11 objects share: debug names of native objects and the translation of
// WebGPU state values (comparisons, blend factors and operations, stencil operations, sampler
// filters and address modes) to Direct3D 11's.

#ifndef SRC_VORN_NATIVE_D3D11_UTILS_D3D11_H_
#define SRC_VORN_NATIVE_D3D11_UTILS_D3D11_H_

#include <cstdint>
#include <string>

#include "vorn/platform/d3d_headers/d3d_headers.h"
#include "webgpu/webgpu.h"

namespace vorn::native {
class DeviceBase;
}  // namespace vorn::native

namespace vorn::native::d3d11 {

/// For compare functions never to always; the frontend rejects every other value.
D3D11_COMPARISON_FUNC ToD3D11ComparisonFunc(WGPUCompareFunction function);

/// Names `object` (null is left alone) with the prefix, followed by "_" and the label when the
/// label is not empty and the device forwards labels ("use_user_defined_labels_in_backend").
void SetDebugName(DeviceBase* device,
                  ID3D11DeviceChild* object,
                  const char* prefix,
                  std::string label);
/// The name `SetDebugName` gives.
std::string DebugName(DeviceBase* device, const char* prefix, const std::string& label);

/// The colour factors take whole colours; the alpha ones read the alpha of a colour factor.
D3D11_BLEND ToD3D11ColorBlendFactor(WGPUBlendFactor factor);
D3D11_BLEND ToD3D11AlphaBlendFactor(WGPUBlendFactor factor);
D3D11_BLEND_OP ToD3D11BlendOperation(WGPUBlendOperation operation);
D3D11_STENCIL_OP ToD3D11StencilOperation(WGPUStencilOperation operation);

/// Anisotropy of 2 or more filters anisotropically; a compare function makes any filter a
/// comparison filter.
D3D11_FILTER ToD3D11Filter(WGPUFilterMode min_filter,
                           WGPUFilterMode mag_filter,
                           WGPUMipmapFilterMode mipmap_filter,
                           uint16_t max_anisotropy,
                           bool has_compare);
D3D11_TEXTURE_ADDRESS_MODE ToD3D11AddressMode(WGPUAddressMode mode);

/// The FXC flags of every pipeline's shaders, from the device's toggles.
uint32_t FXCCompileFlags(const DeviceBase* device);
/// The same from the four toggles that decide it.
uint32_t FXCCompileFlags(bool disable_ieee_strictness,
                         bool emit_debug_symbols,
                         bool use_dxc,
                         bool fxc_optimizations);

}  // namespace vorn::native::d3d11

#endif  // SRC_VORN_NATIVE_D3D11_UTILS_D3D11_H_
