// The copy of a texture into a buffer by a compute pass, for the formats a backend cannot copy.

#ifndef SRC_VORN_NATIVE_BLIT_TEXTURE_TO_BUFFER_H_
#define SRC_VORN_NATIVE_BLIT_TEXTURE_TO_BUFFER_H_

#include <array>
#include <cstdint>
#include <string>

#include "vorn/native/error.h"
#include "vorn/native/subresource.h"
#include "webgpu/webgpu.h"

namespace vorn::native {

class CommandEncoder;
class DeviceBase;
struct BufferCopy;
struct TextureCopy;

/// The shader's parameters, laid out as its struct `Params`. Every invocation writes one whole
/// 32-bit word of the bound range, made of the copied bytes it covers and, for the others, the
/// word's previous bytes, so bytes outside the copied texels keep their contents, whatever the
/// offset's alignment.
struct TextureToBufferParams {
    std::array<uint32_t, 3> srcOrigin;
    uint32_t texelByteSize;
    std::array<uint32_t, 3> srcExtent;
    uint32_t mipLevel;
    uint32_t bytesPerRow;
    uint32_t rowsPerImage;
    /// The copy's offset from the start of the bound range.
    uint32_t offset;
    /// Words that one row of the copy touches.
    uint32_t wordsPerRow;
};
static_assert(sizeof(TextureToBufferParams) == 48);

/// What one copy binds and dispatches, computed on the host.
struct TextureToBufferPlan {
    WGPUTextureViewDimension viewDimension = WGPUTextureViewDimension_Undefined;
    /// The bound range of the destination: from the copy's offset rounded down to the storage
    /// offset alignment to its last byte rounded up to a whole word, held to the buffer's
    /// allocation.
    uint64_t bindingOffset = 0;
    uint64_t bindingSize = 0;
    TextureToBufferParams params = {};
    std::array<uint32_t, 3> workgroups = {};
    std::array<uint32_t, 2> workgroupSize = {};
};

/// `texel_byte_size` is the copied aspect's block size; the layout's strides are resolved.
ResultOrError<TextureToBufferPlan> PlanTextureToBufferCopy(WGPUTextureDimension dimension,
                                                           uint32_t array_layers,
                                                           uint32_t texel_byte_size,
                                                           const TextureCopy& source,
                                                           const BufferCopy& destination,
                                                           uint64_t allocated_size,
                                                           uint32_t storage_offset_alignment,
                                                           const WGPUExtent3D& copy_size);

/// The compute program for a source format, copied aspect and view dimension.
std::string GetTextureToBufferShader(WGPUTextureFormat format,
                                     Aspect aspect,
                                     WGPUTextureViewDimension view_dimension);

MaybeError BlitTextureToBuffer(DeviceBase* device,
                               CommandEncoder* encoder,
                               const TextureCopy& source,
                               const BufferCopy& destination,
                               const WGPUExtent3D& copy_size);

}  // namespace vorn::native

#endif  // SRC_VORN_NATIVE_BLIT_TEXTURE_TO_BUFFER_H_
