// One-call helpers for samples and tests: shader modules from WGSL, buffers from data, copy
// locations, and the colour conversion of BT.709 video shown as sRGB.
#ifndef SRC_VORN_UTILS_WEBGPU_HELPERS_H_
#define SRC_VORN_UTILS_WEBGPU_HELPERS_H_

#include <array>
#include <cstdint>

#include "webgpu/webgpu_cpp.h"

namespace vorn::utils {

wgpu::ShaderModule CreateShaderModule(const wgpu::Device& device, const char* wgsl);

// A buffer of the usage and CopyDst; the data is written through the queue, so it is there once
// the queue has run.
wgpu::Buffer CreateBufferFromData(const wgpu::Device& device,
                                  const void* data,
                                  uint64_t size,
                                  wgpu::BufferUsage usage);

wgpu::ImageCopyBuffer MakeImageCopyBuffer(wgpu::Buffer buffer,
                                          uint64_t offset = 0,
                                          uint32_t bytesPerRow = wgpu::kCopyStrideUndefined,
                                          uint32_t rowsPerImage = wgpu::kCopyStrideUndefined);
wgpu::TextureDataLayout MakeTextureDataLayout(uint64_t offset,
                                              uint32_t bytesPerRow,
                                              uint32_t rowsPerImage = wgpu::kCopyStrideUndefined);
wgpu::ImageCopyTexture MakeImageCopyTexture(wgpu::Texture texture,
                                            uint32_t mipLevel = 0,
                                            wgpu::Origin3D origin = {0, 0, 0},
                                            wgpu::TextureAspect aspect = wgpu::TextureAspect::All);

// The parameters of the external texture descriptor's fields of the same names.
struct ColorSpaceConversionInfo {
    std::array<float, 12> yuvToRgbConversionMatrix;
    std::array<float, 9> gamutConversionMatrix;
    std::array<float, 7> srcTransferFunctionParameters;
    std::array<float, 7> dstTransferFunctionParameters;
};

// Limited-range BT.709 YUV to RGB, no gamut change, the BT.709 curve decoded and the sRGB curve
// encoded.
ColorSpaceConversionInfo GetBt709ToSrgbConversion();

}  // namespace vorn::utils

#endif  // SRC_VORN_UTILS_WEBGPU_HELPERS_H_
