// Copies of buffer data into depth and stencil aspects by drawing, for backends whose own copies
// do not reach later passes; also what every render blit shares.

#ifndef SRC_VORN_NATIVE_BLIT_BUFFER_TO_DEPTH_STENCIL_H_
#define SRC_VORN_NATIVE_BLIT_BUFFER_TO_DEPTH_STENCIL_H_

#include <string>

#include "vorn/native/error.h"
#include "webgpu/webgpu.h"

namespace vorn::native {

class BufferBase;
class CommandEncoder;
class DeviceBase;
class TextureBase;
struct TextureCopy;

/// The vertex entry point `vert_fullscreen_quad` of the render blits: one triangle that covers
/// the whole target, drawn with 3 vertices.
extern const char kFullscreenTriangleVertexShader[];

/// The programs of the two blits.
extern const std::string kBlitRG8ToDepthShader;
extern const char kBlitR8ToStencilShader[];

/// A render pipeline descriptor with the internal pipelines' defaults: triangle list,
/// counter-clockwise front face, no culling, one sample with every bit of the mask.
WGPURenderPipelineDescriptor MakeInternalRenderPipelineDescriptor();

/// A depth-stencil state of `format` that writes nothing and passes every test: both stencil
/// faces compare Always and keep, full masks, no depth bias.
WGPUDepthStencilState MakeInternalDepthStencilState(WGPUTextureFormat format);

MaybeError BlitStagingBufferToDepth(DeviceBase* device,
                                    const BufferBase* staging,
                                    const WGPUTextureDataLayout& layout,
                                    const TextureCopy& destination,
                                    const WGPUExtent3D& copy_size);
MaybeError BlitBufferToDepth(DeviceBase* device,
                             CommandEncoder* encoder,
                             BufferBase* buffer,
                             const WGPUTextureDataLayout& layout,
                             const TextureCopy& destination,
                             const WGPUExtent3D& copy_size);
MaybeError BlitRG8ToDepth16Unorm(DeviceBase* device,
                                 CommandEncoder* encoder,
                                 TextureBase* data_texture,
                                 const TextureCopy& destination,
                                 const WGPUExtent3D& copy_size);

MaybeError BlitStagingBufferToStencil(DeviceBase* device,
                                      const BufferBase* staging,
                                      const WGPUTextureDataLayout& layout,
                                      const TextureCopy& destination,
                                      const WGPUExtent3D& copy_size);
MaybeError BlitBufferToStencil(DeviceBase* device,
                               CommandEncoder* encoder,
                               BufferBase* buffer,
                               const WGPUTextureDataLayout& layout,
                               const TextureCopy& destination,
                               const WGPUExtent3D& copy_size);
MaybeError BlitR8ToStencil(DeviceBase* device,
                           CommandEncoder* encoder,
                           TextureBase* data_texture,
                           const TextureCopy& destination,
                           const WGPUExtent3D& copy_size);

}  // namespace vorn::native

#endif  // SRC_VORN_NATIVE_BLIT_BUFFER_TO_DEPTH_STENCIL_H_
