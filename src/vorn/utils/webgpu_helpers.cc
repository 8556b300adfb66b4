// One-call helpers for samples and tests.
#include "vorn/utils/webgpu_helpers.h"

#include <utility>

namespace vorn::utils {

// Fills in WebGPU descriptors and copy locations from plain arguments. The two Create functions
// call the device at once and return the new object, while the Make functions only build values
// and need no device. MakeImageCopyBuffer takes its layout from MakeTextureDataLayout, and the
// colour conversion is a set of constants. No state is kept between calls.
wgpu::ShaderModule CreateShaderModule(const wgpu::Device& device, const char* wgsl) {
    wgpu::ShaderModuleWGSLDescriptor wgslDescriptor;
    wgslDescriptor.code = wgsl;
    wgpu::ShaderModuleDescriptor descriptor;
    // The chain is a bare pointer to a local, so wgslDescriptor must outlive the
    // CreateShaderModule call.
    descriptor.nextInChain = &wgslDescriptor.chain;
    return device.CreateShaderModule(&descriptor);
}

wgpu::Buffer CreateBufferFromData(const wgpu::Device& device,
                                  const void* data,
                                  uint64_t size,
                                  wgpu::BufferUsage usage) {
    wgpu::BufferDescriptor descriptor;
    // WriteBuffer needs CopyDst on its target, so it is added whatever the caller asks for.
    descriptor.usage = usage | wgpu::BufferUsage::CopyDst;
    descriptor.size = size;
    wgpu::Buffer buffer = device.CreateBuffer(&descriptor);
    // The bytes are taken during the call, so the caller may free data afterwards. WebGPU wants a
    // size that is a multiple of 4: 20 passes, 18 is a validation error.
    device.GetQueue().WriteBuffer(buffer, 0, data, static_cast<size_t>(size));
    return buffer;
}

wgpu::ImageCopyBuffer MakeImageCopyBuffer(wgpu::Buffer buffer,
                                          uint64_t offset,
                                          uint32_t bytesPerRow,
                                          uint32_t rowsPerImage) {
    wgpu::ImageCopyBuffer copy;
    copy.layout = MakeTextureDataLayout(offset, bytesPerRow, rowsPerImage);
    copy.buffer = std::move(buffer);
    return copy;
}

wgpu::TextureDataLayout MakeTextureDataLayout(uint64_t offset,
                                              uint32_t bytesPerRow,
                                              uint32_t rowsPerImage) {
    wgpu::TextureDataLayout layout;
    layout.offset = offset;
    layout.bytesPerRow = bytesPerRow;
    layout.rowsPerImage = rowsPerImage;
    return layout;
}

wgpu::ImageCopyTexture MakeImageCopyTexture(wgpu::Texture texture,
                                            uint32_t mipLevel,
                                            wgpu::Origin3D origin,
                                            wgpu::TextureAspect aspect) {
    wgpu::ImageCopyTexture copy;
    copy.texture = std::move(texture);
    copy.mipLevel = mipLevel;
    copy.origin = origin;
    copy.aspect = aspect;
    return copy;
}

ColorSpaceConversionInfo GetBt709ToSrgbConversion() {
    ColorSpaceConversionInfo info;
    // Each row holds the weights of Y, U and V, then an offset. Black in the first row: 1.164384 *
    // 16/255 + 1.792741 * 128/255 - 0.972945 is about 0.
    info.yuvToRgbConversionMatrix = {1.164384f, 0.0f,       1.792741f,  -0.972945f,
                                     1.164384f, -0.213249f, -0.532909f, 0.301483f,
                                     1.164384f, 2.112402f,  0.0f,       -1.133402f};
    info.gamutConversionMatrix = {1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f};
    // The second and third values sum to 1, so an input of 1 stays 1 under the exponent.
    info.srcTransferFunctionParameters = {2.2f,   0.9099181f, 0.09008189f, 0.22222222f,
                                          0.081f, 0.0f,       0.0f};
    info.dstTransferFunctionParameters = {0.41666666f, 1.137119f, 0.0f, 12.92f,
                                          0.0031308f,  -0.055f,   0.0f};
    return info;
}

}  // namespace vorn::utils
