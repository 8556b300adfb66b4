// The recording of copies between buffers and textures as Direct3D 12 texture-region copies.

#include "vorn/native/d3d12/copy_recording_d3d12.h"

#include "vorn/native/commands.h"
#include "vorn/native/d3d12/buffer_d3d12.h"
#include "vorn/native/d3d12/texture_d3d12.h"
#include "vorn/native/device.h"
#include "vorn/native/format.h"
#include "vorn/native/toggles.h"

namespace vorn::native::d3d12 {
namespace {

// Turns a copy between a buffer and a texture into CopyTextureRegion calls on a D3D12 command
// list. RecordBufferTextureCopy takes the buffer and chooses between one recording and two,
// RecordBufferTextureCopyWithResource picks a way to split the copy by the texture's dimension,
// and RecordCopyRegions issues one call for each region of the split. No state is kept between
// calls and no barrier is recorded, so both resources must already be in the right copy states.
// The casts to Texture and Buffer assume objects of this backend.
TexelBlock BlockOf(const Texture* texture, Aspect aspect) {
    const AspectInfo& info = texture->GetFormat().GetAspectInfo(aspect);
    // Block size is a property of the aspect and not of the whole format, since the depth and
    // stencil parts of one texture are copied with different texel sizes.
    return {info.block.byteSize, info.block.width, info.block.height};
}

}  // namespace

D3D12_TEXTURE_COPY_LOCATION MakeTextureCopyLocation(const Texture* texture,
                                                    uint32_t mip_level,
                                                    uint32_t layer,
                                                    Aspect aspect) {
    D3D12_TEXTURE_COPY_LOCATION location = {};
    location.pResource = texture->GetD3D12Resource();
    // The subresource index and the placed footprint share a union in this struct, so Type has to
    // name the member that is filled in. The resource pointer is borrowed and gains no reference
    // here.
    location.Type = D3D12_TEXTURE_COPY_TYPE_SUBRESOURCE_INDEX;
    location.SubresourceIndex = texture->GetSubresourceIndex(mip_level, layer, aspect);
    return location;
}

// The right, bottom and back edges are exclusive, as D3D12 expects. Origin (4, 8, 0) with size
// (16, 4, 1) gives left 4 to right 20, top 8 to bottom 12 and front 0 to back 1. A size of 0 on
// some axis gives an empty box.
D3D12_BOX MakeCopyBox(const WGPUOrigin3D& origin, const WGPUExtent3D& size) {
    D3D12_BOX box;
    box.left = origin.x;
    box.top = origin.y;
    box.front = origin.z;
    box.right = origin.x + size.width;
    box.bottom = origin.y + size.height;
    box.back = origin.z + size.depthOrArrayLayers;
    return box;
}

void RecordCopyRegions(BufferTextureCopyDirection direction,
                       ID3D12GraphicsCommandList* list,
                       const CopyRegionList& regions,
                       ID3D12Resource* buffer_resource,
                       uint64_t base_offset,
                       uint32_t bytes_per_row,
                       const Texture* texture,
                       uint32_t mip_level,
                       uint32_t layer,
                       Aspect aspect) {
    for (uint32_t index = 0; index < regions.count; ++index) {
        const CopyRegion& region = regions.regions[index];
        D3D12_TEXTURE_COPY_LOCATION buffer_location = {};
        buffer_location.pResource = buffer_resource;
        buffer_location.Type = D3D12_TEXTURE_COPY_TYPE_PLACED_FOOTPRINT;
        // D3D12 wants a placed footprint to start on a multiple of 512 bytes, so this sum has to
        // be one: a base of 1536 and an aligned offset of 512 give 2048. The position of the
        // texels inside the footprint travels separately, in bufferOffset.
        buffer_location.PlacedFootprint.Offset = base_offset + region.alignedOffset;
        buffer_location.PlacedFootprint.Footprint.Format =
            texture->GetCopyableSubresourceFormat(aspect);
        buffer_location.PlacedFootprint.Footprint.Width = region.bufferSize.width;
        buffer_location.PlacedFootprint.Footprint.Height = region.bufferSize.height;
        buffer_location.PlacedFootprint.Footprint.Depth = region.bufferSize.depthOrArrayLayers;
        // The pitch is that of the whole buffer row, even where the region is narrower, and D3D12
        // requires a multiple of 256 here.
        buffer_location.PlacedFootprint.Footprint.RowPitch = bytes_per_row;
        D3D12_TEXTURE_COPY_LOCATION texture_location =
            MakeTextureCopyLocation(texture, mip_level, layer, aspect);
        // The box always describes the source and the three loose coordinates the destination.
        // That is why the two branches swap bufferOffset and textureOffset as well as the two
        // locations.
        if (direction == BufferTextureCopyDirection::B2T) {
            D3D12_BOX box = MakeCopyBox(region.bufferOffset, region.copySize);
            list->CopyTextureRegion(&texture_location, region.textureOffset.x,
                                    region.textureOffset.y, region.textureOffset.z,
                                    &buffer_location, &box);
        } else {
            D3D12_BOX box = MakeCopyBox(region.textureOffset, region.copySize);
            list->CopyTextureRegion(&buffer_location, region.bufferOffset.x, region.bufferOffset.y,
                                    region.bufferOffset.z, &texture_location, &box);
        }
    }
}

void RecordBufferTextureCopyWithResource(BufferTextureCopyDirection direction,
                                         ID3D12GraphicsCommandList* list,
                                         ID3D12Resource* buffer_resource,
                                         uint64_t offset,
                                         uint32_t bytes_per_row,
                                         uint32_t rows_per_image,
                                         const TextureCopy& texture_copy,
                                         const WGPUExtent3D& copy_size) {
    const auto* texture = static_cast<const Texture*>(texture_copy.texture.Get());
    TexelBlock block = BlockOf(texture, texture_copy.aspect);
    // The dimension decides what the third axis means: depth slices lie in one subresource and are
    // reached through the box, while array layers are separate subresources and need separate
    // calls.
    switch (texture->GetDimension()) {
        case WGPUTextureDimension_1D: {
            CopyRegionList regions = SplitCopyAtPlacementAlignment(texture_copy.origin, copy_size,
                                                                   block, offset, bytes_per_row);
            // The base offset is 0 because the splitter was already given `offset`; adding it
            // again would shift the footprints twice.
            RecordCopyRegions(direction, list, regions, buffer_resource, 0, bytes_per_row, texture,
                              texture_copy.mipLevel, 0, texture_copy.aspect);
            break;
        }
        case WGPUTextureDimension_3D: {
            CopyRegionList regions = SplitVolumeCopy(texture_copy.origin, copy_size, block, offset,
                                                     bytes_per_row, rows_per_image);
            RecordCopyRegions(direction, list, regions, buffer_resource, 0, bytes_per_row, texture,
                              texture_copy.mipLevel, 0, texture_copy.aspect);
            break;
        }
        default: {
            LayerCopyRegionLists lists = SplitLayeredCopy(texture_copy.origin, copy_size, block,
                                                          offset, bytes_per_row, rows_per_image);
            uint64_t base_offsets[2] = {0, 0};
            // Images are paired because one image need not end on a 512-byte boundary, while two
            // do when the row pitch is a multiple of 256. With 256 bytes per row and 3 rows, one
            // image takes 768 bytes and two take 1536, which is 3 times 512. The product is taken
            // in 64 bits so that large layouts do not wrap.
            uint64_t two_layers = 2 * uint64_t{bytes_per_row} * rows_per_image;
            for (uint32_t layer = 0; layer < copy_size.depthOrArrayLayers; ++layer) {
                // Even layers reuse list 0 and odd layers list 1. With the 1536 bytes from above,
                // layers 0, 2 and 4 add 0, 1536 and 3072, and layers 1 and 3 add 0 and 1536, so
                // list 1 must itself carry the offset of the first odd image.
                uint32_t list_index = layer % 2;
                RecordCopyRegions(direction, list, lists.lists[list_index], buffer_resource,
                                  base_offsets[list_index], bytes_per_row, texture,
                                  texture_copy.mipLevel, texture_copy.origin.z + layer,
                                  texture_copy.aspect);
                base_offsets[list_index] += two_layers;
            }
            break;
        }
    }
}

void RecordBufferTextureCopy(BufferTextureCopyDirection direction,
                             ID3D12GraphicsCommandList* list,
                             const BufferCopy& buffer_copy,
                             const TextureCopy& texture_copy,
                             const WGPUExtent3D& copy_size) {
    const auto* buffer = static_cast<const Buffer*>(buffer_copy.buffer.Get());
    ID3D12Resource* resource = buffer->GetD3D12Resource();
    const TextureBase* texture = texture_copy.texture.Get();
    uint32_t layers = copy_size.depthOrArrayLayers;
    if (texture->GetDevice()->IsToggleEnabled(
            Toggle::D3D12SplitBufferTextureCopyForRowsPerImagePaddings) &&
        texture->GetDimension() == WGPUTextureDimension_2D && layers > 1 &&
        copy_size.height < buffer_copy.rowsPerImage) {
        uint64_t block_bytes =
            texture->GetFormat().GetAspectInfo(texture_copy.aspect).block.byteSize;
        // Validation bounds these by the buffer's size; 128-bit products keep them exact anyway.
        unsigned __int128 needed =
            static_cast<unsigned __int128>(copy_size.width) * block_bytes +
            static_cast<unsigned __int128>(buffer_copy.bytesPerRow) *
                (static_cast<unsigned __int128>(buffer_copy.rowsPerImage) * (layers - 1) +
                 (buffer_copy.rowsPerImage - 1));
        // An offset at or past the allocated size counts as no room at all; a plain unsigned
        // subtraction would wrap to a huge value there.
        uint64_t available = buffer->GetAllocatedSize() > buffer_copy.offset
                                 ? buffer->GetAllocatedSize() - buffer_copy.offset
                                 : 0;
        if (available < needed) {
            WGPUExtent3D first_size = {copy_size.width, copy_size.height, layers - 1};
            RecordBufferTextureCopyWithResource(direction, list, resource, buffer_copy.offset,
                                                buffer_copy.bytesPerRow, buffer_copy.rowsPerImage,
                                                texture_copy, first_size);
            // The copy of the struct is needed because only this second recording starts at the
            // later layer; the caller's texture_copy stays as it was.
            TextureCopy last_layer = texture_copy;
            last_layer.origin.z += layers - 1;
            uint64_t last_offset = buffer_copy.offset + uint64_t{buffer_copy.bytesPerRow} *
                                                            buffer_copy.rowsPerImage * (layers - 1);
            RecordBufferTextureCopyWithResource(direction, list, resource, last_offset,
                                                buffer_copy.bytesPerRow, buffer_copy.rowsPerImage,
                                                last_layer, {copy_size.width, copy_size.height, 1});
            return;
        }
    }
    RecordBufferTextureCopyWithResource(direction, list, resource, buffer_copy.offset,
                                        buffer_copy.bytesPerRow, buffer_copy.rowsPerImage,
                                        texture_copy, copy_size);
}

}  // namespace vorn::native::d3d12
