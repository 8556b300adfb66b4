// The queue's copies of a texture or an external texture into a texture with flip, alpha and
// colour-space conversion: their validation, their uniforms and the draw that does them.

#ifndef SRC_VORN_NATIVE_COPY_TEXTURE_FOR_BROWSER_HELPER_H_
#define SRC_VORN_NATIVE_COPY_TEXTURE_FOR_BROWSER_HELPER_H_

#include <array>
#include <cstdint>

#include "vorn/native/error.h"
#include "webgpu/webgpu.h"

namespace vorn::native {

class DeviceBase;

/// The transfer function x ↦ sign(x)·(C·|x| + F) for |x| < D, else sign(x)·((A·|x| + B)^G + E).
struct GammaTransferParams {
    float G = 0, A = 0, B = 0, C = 0, D = 0, E = 0, F = 0;
    uint32_t padding = 0;
};

/// The shader's `Uniforms`, 176 bytes.
struct CopyForBrowserUniforms {
    std::array<float, 2> scale = {};
    std::array<float, 2> offset = {};
    uint32_t stepsMask = 0;
    std::array<uint32_t, 3> padding = {};
    /// Three columns of three floats, each padded to four.
    std::array<float, 12> conversionMatrix = {};
    GammaTransferParams gammaDecodingParams;
    GammaTransferParams gammaEncodingParams;
    GammaTransferParams gammaDecodingForDstSrgbParams;
};
static_assert(sizeof(CopyForBrowserUniforms) == 176);

/// The steps of `stepsMask`, in the order the shader applies them.
inline constexpr uint32_t kUnpremultiplyStep = 0x01;
inline constexpr uint32_t kDecodeToLinearStep = 0x02;
inline constexpr uint32_t kConvertToDstGamutStep = 0x04;
inline constexpr uint32_t kEncodeToGammaStep = 0x08;
inline constexpr uint32_t kPremultiplyStep = 0x10;
inline constexpr uint32_t kDecodeForSrgbDstFormat = 0x20;
inline constexpr uint32_t kClearSrcAlphaToOne = 0x40;

/// The uniforms of one copy: `source_size` is the size of the sampled image (for a texture, the
/// size of the copied mip level), `source_origin` the copied region's corner in it.
CopyForBrowserUniforms ComputeCopyForBrowserUniforms(
    const WGPUCopyTextureForBrowserOptions& options,
    const WGPUExtent2D& source_size,
    const WGPUOrigin2D& source_origin,
    const WGPUExtent3D& copy_size,
    WGPUTextureFormat destination_format);

/// The size of the image a texture copy samples: the copied mip level's.
WGPUExtent2D GetCopyForBrowserSourceSize(const WGPUImageCopyTexture& source);

/// The program of both copies: `vs_main`, and `copyTexture` or `copyExternalTexture`, whose
/// colour maths is `transformColor`.
extern const char kCopyForBrowserShader[];

MaybeError ValidateCopyTextureForBrowser(DeviceBase* device,
                                         const WGPUImageCopyTexture* source,
                                         const WGPUImageCopyTexture* destination,
                                         const WGPUExtent3D* copy_size,
                                         const WGPUCopyTextureForBrowserOptions* options);
MaybeError ValidateCopyExternalTextureForBrowser(DeviceBase* device,
                                                 const WGPUImageCopyExternalTexture* source,
                                                 const WGPUImageCopyTexture* destination,
                                                 const WGPUExtent3D* copy_size,
                                                 const WGPUCopyTextureForBrowserOptions* options);
MaybeError ValidateCopyForBrowserDestination(DeviceBase* device,
                                             const WGPUImageCopyTexture& destination,
                                             const WGPUExtent3D& copy_size,
                                             const WGPUCopyTextureForBrowserOptions& options);
MaybeError ValidateCopyForBrowserOptions(const WGPUCopyTextureForBrowserOptions& options);
MaybeError ValidateCopyTextureSourceFormat(WGPUTextureFormat format);
MaybeError ValidateCopyForBrowserDestinationFormat(WGPUTextureFormat format);

/// Encode the copy on an encoder of their own and submit it at once.
MaybeError DoCopyTextureForBrowser(DeviceBase* device,
                                   const WGPUImageCopyTexture* source,
                                   const WGPUImageCopyTexture* destination,
                                   const WGPUExtent3D* copy_size,
                                   const WGPUCopyTextureForBrowserOptions* options);
MaybeError DoCopyExternalTextureForBrowser(DeviceBase* device,
                                           const WGPUImageCopyExternalTexture* source,
                                           const WGPUImageCopyTexture* destination,
                                           const WGPUExtent3D* copy_size,
                                           const WGPUCopyTextureForBrowserOptions* options);

}  // namespace vorn::native

#endif  // SRC_VORN_NATIVE_COPY_TEXTURE_FOR_BROWSER_HELPER_H_
