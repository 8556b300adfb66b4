// The recording of copies between buffers and textures as Direct3D 12 texture-region copies.

#ifndef SRC_VORN_NATIVE_D3D12_COPY_RECORDING_D3D12_H_
#define SRC_VORN_NATIVE_D3D12_COPY_RECORDING_D3D12_H_

#include <cstdint>

#include "vorn/native/d3d12/texture_copy_splitter.h"
#include "vorn/native/subresource.h"
#include "vorn/platform/d3d_headers/d3d_headers.h"

namespace vorn::native {
struct BufferCopy;
struct TextureCopy;
}  // namespace vorn::native

namespace vorn::native::d3d12 {

class Texture;

enum class BufferTextureCopyDirection {
    B2T = 0,
    T2B = 1,
};

/// One subresource of the texture, by its index.
D3D12_TEXTURE_COPY_LOCATION MakeTextureCopyLocation(const Texture* texture,
                                                    uint32_t mip_level,
                                                    uint32_t layer,
                                                    Aspect aspect);
D3D12_BOX MakeCopyBox(const WGPUOrigin3D& origin, const WGPUExtent3D& size);

/// One texture-region copy per region, footprints at `base_offset` plus each region's offset.
void RecordCopyRegions(BufferTextureCopyDirection direction,
                       ID3D12GraphicsCommandList* list,
                       const CopyRegionList& regions,
                       ID3D12Resource* buffer_resource,
                       uint64_t base_offset,
                       uint32_t bytes_per_row,
                       const Texture* texture,
                       uint32_t mip_level,
                       uint32_t layer,
                       Aspect aspect);
void RecordBufferTextureCopyWithResource(BufferTextureCopyDirection direction,
                                         ID3D12GraphicsCommandList* list,
                                         ID3D12Resource* buffer_resource,
                                         uint64_t offset,
                                         uint32_t bytes_per_row,
                                         uint32_t rows_per_image,
                                         const TextureCopy& texture_copy,
                                         const WGPUExtent3D& copy_size);
/// With "d3d12_split_buffer_texture_copy_for_rows_per_image_paddings", a layered copy whose
/// last image would reach past the buffer records its last layer on its own.
void RecordBufferTextureCopy(BufferTextureCopyDirection direction,
                             ID3D12GraphicsCommandList* list,
                             const BufferCopy& buffer_copy,
                             const TextureCopy& texture_copy,
                             const WGPUExtent3D& copy_size);

}  // namespace vorn::native::d3d12

#endif  // SRC_VORN_NATIVE_D3D12_COPY_RECORDING_D3D12_H_
