// The validation rules shared by copies, writes, passes and submission.

#include "vorn/native/command_validation.h"

#include <array>
#include <bit>
#include <limits>

#include "vorn/native/buffer.h"
#include "vorn/native/device.h"
#include "vorn/native/formatters.h"
#include "vorn/native/pass_resource_usage.h"
#include "vorn/native/query_set.h"
#include "vorn/native/texture.h"
#include "vorn/native/validation_utils_autogen.h"
#include "webgpu/webgpu_cpp.h"

namespace vorn::native {

namespace {

// Row strides in buffer copies must be multiples of this. ValidateImageCopyBuffer checks given
// strides against it and ResolveDefaultDataLayout rounds missing ones up to it, so both must use
// the same value.
constexpr uint32_t kTextureBytesPerRowAlignment = 256;

// Usages that may be combined freely within one scope. A usage left out of this list counts as
// writable and must then stand alone, so a new read-only usage has to be added here. CopyDst and
// MapWrite, for example, count as writable.
constexpr WGPUBufferUsageFlags kReadOnlyBufferUsages =
    WGPUBufferUsage_MapRead | WGPUBufferUsage_CopySrc | WGPUBufferUsage_Index |
    WGPUBufferUsage_Vertex | WGPUBufferUsage_Uniform | WGPUBufferUsage_Indirect |
    kReadOnlyStorageUsage;
// The same for textures. Plain RenderAttachment is absent because it writes; its read-only form is
// a separate bit and can be combined with TextureBinding.
constexpr WGPUTextureUsageFlags kReadOnlyTextureUsages =
    WGPUTextureUsage_CopySrc | WGPUTextureUsage_TextureBinding | kReadOnlyStorageTextureUsage |
    kReadOnlyRenderAttachment;
// A render attachment that a blit also samples for its resolve: the one writable usage that may
// share a scope with another.
constexpr WGPUTextureUsageFlags kResolveAttachmentUsage =
    WGPUTextureUsage_RenderAttachment | kResolveAttachmentLoadingUsage;

// The C handle is a pointer to the implementation's object, so a cast is enough. It checks
// nothing: callers must have validated the texture before they read its format or size.
const TextureBase* TextureOf(const WGPUImageCopyTexture& copy) {
    return reinterpret_cast<const TextureBase*>(copy.texture);
}

// Accepts the resolve combination, any mix of read-only usages, or a single usage of whatever
// kind. TextureBinding with CopySrc passes, StorageBinding alone passes, and RenderAttachment with
// TextureBinding fails. No usage at all passes too, since nothing lies outside the read-only mask.
bool IsTextureUsageValidInScope(WGPUTextureUsageFlags usage) {
    return usage == kResolveAttachmentUsage || (usage & ~kReadOnlyTextureUsages) == 0 ||
           std::popcount(usage) <= 1;
}

// The size of a level as copies see it: whole blocks, with the layers of a non-3D texture as its
// depth.
WGPUExtent3D GetCopyPhysicalSize(const TextureBase* texture, uint32_t mip_level) {
    WGPUExtent3D size = texture->GetMipLevelPhysicalSize(mip_level);
    // A 2D texture with 6 layers gets a depth of 6 at all mip levels, as layers do not shrink. A
    // 3D texture keeps the depth of the level itself.
    if (texture->GetDimension() != WGPUTextureDimension_3D) {
        size.depthOrArrayLayers = texture->GetArrayLayers();
    }
    return size;
}

}  // namespace

// --- Usage rules ---------------------------------------------------------------------------------

MaybeError ValidateCanUseAs(const BufferBase* buffer, WGPUBufferUsage usage) {
    // The check and the message use the same set of usages, so the text shows exactly what was
    // tested. One shared bit is enough to pass, so callers should ask for one usage at a time.
    WGPUBufferUsageFlags api_usage = buffer->GetUsageExternalOnly();
    VORN_INVALID_IF((api_usage & usage) == 0, "%s usage (%s) doesn't include %s.", buffer,
                    static_cast<wgpu::BufferUsage>(api_usage),
                    static_cast<wgpu::BufferUsage>(usage));
    return {};
}

MaybeError ValidateCanUseAs(const TextureBase* texture,
                            WGPUTextureUsage usage,
                            UsageValidationMode mode) {
    // Internal mode tests the internal usages alone and says so in its message; the default path
    // below tests GetUsage().
    if (mode == UsageValidationMode::Internal) {
        WGPUTextureUsageFlags internal_usage = texture->GetInternalUsage();
        VORN_INVALID_IF((internal_usage & usage) == 0, "%s internal usage (%s) doesn't include %s.",
                        texture, static_cast<wgpu::TextureUsage>(internal_usage),
                        static_cast<wgpu::TextureUsage>(usage));
        return {};
    }
    WGPUTextureUsageFlags api_usage = texture->GetUsage();
    VORN_INVALID_IF((api_usage & usage) == 0, "%s usage (%s) doesn't include %s.", texture,
                    static_cast<wgpu::TextureUsage>(api_usage),
                    static_cast<wgpu::TextureUsage>(usage));
    return {};
}

// Fails on the first resource that is written and also used in another way within the scope.
// Buffers are judged as a whole, textures by subresource.
MaybeError ValidateSyncScopeResourceUsage(const SyncScopeResourceUsage& scope) {
    // The two arrays run in parallel: bufferUsages[i] holds the combined usages of buffers[i].
    // Vertex with Index passes, Storage alone passes, and Storage with Uniform has a writable bit
    // and two bits in all, so it fails.
    for (size_t i = 0; i < scope.buffers.size(); ++i) {
        WGPUBufferUsageFlags usage = scope.bufferUsages[i];
        bool writable = (usage & ~kReadOnlyBufferUsages) != 0;
        VORN_INVALID_IF(writable && std::popcount(usage) != 1,
                        "%s usage (%s) includes writable usage and another usage in the same "
                        "synchronization scope.",
                        scope.buffers[i], static_cast<wgpu::BufferUsage>(usage));
    }
    for (size_t i = 0; i < scope.textures.size(); ++i) {
        const TextureBase* texture = scope.textures[i];
        // The usages are kept by subresource range, so one mip level may be sampled while another
        // is rendered to. An error returned from the callback is passed on by VORN_TRY.
        VORN_TRY(scope.textureUsages[i].Iterate(
            [&](const SubresourceRange&, WGPUTextureUsageFlags usage) -> MaybeError {
                VORN_INVALID_IF(!IsTextureUsageValidInScope(usage),
                                "%s usage (%s) includes writable usage and another usage in the "
                                "same synchronization scope.",
                                texture, static_cast<wgpu::TextureUsage>(usage));
                return {};
            }));
    }
    return {};
}

// The feature is a parameter because callers may need different ones, and its name goes into the
// message. The order decides which error is seen when several apply: object, feature, type, then
// index.
MaybeError ValidateTimestampQuery(const DeviceBase* device,
                                  const QuerySetBase* query_set,
                                  uint32_t query_index,
                                  Feature required_feature) {
    VORN_TRY(device->ValidateObject(query_set));
    VORN_INVALID_IF(!device->HasFeature(required_feature),
                    "Timestamp queries used without the %s feature enabled.",
                    GetFeatureInfo(required_feature).name);
    VORN_INVALID_IF(query_set->GetQueryType() != WGPUQueryType_Timestamp,
                    "The type of %s is not %s.", query_set, wgpu::QueryType::Timestamp);
    // Valid indices run from 0 to count - 1; with four queries, 4 already fails.
    VORN_INVALID_IF(query_index >= query_set->GetQueryCount(),
                    "Query index (%u) exceeds the number of queries (%u) in %s.", query_index,
                    query_set->GetQueryCount(), query_set);
    return {};
}

MaybeError ValidatePassTimestampWrites(const DeviceBase* device,
                                       const QuerySetBase* query_set,
                                       uint32_t beginning_of_pass_write_index,
                                       uint32_t end_of_pass_write_index) {
    // Must come first, since the checks below read the type and count of the set.
    VORN_TRY(device->ValidateObject(query_set));
    VORN_INVALID_IF(!device->HasFeature(Feature::TimestampQuery),
                    "Timestamp queries used without the timestamp-query feature enabled.");
    VORN_INVALID_IF(query_set->GetQueryType() != WGPUQueryType_Timestamp,
                    "The type of %s is not %s.", query_set, wgpu::QueryType::Timestamp);
    uint32_t count = query_set->GetQueryCount();
    // The undefined marker means that no timestamp is written at this end of the pass. It has to
    // be excluded here, as it is larger than a real count and would be reported as out of range.
    VORN_INVALID_IF(beginning_of_pass_write_index != WGPU_QUERY_SET_INDEX_UNDEFINED &&
                        beginning_of_pass_write_index >= count,
                    "beginningOfPassWriteIndex (%u) exceeds the number of queries (%u) in %s.",
                    beginning_of_pass_write_index, count, query_set);
    VORN_INVALID_IF(end_of_pass_write_index != WGPU_QUERY_SET_INDEX_UNDEFINED &&
                        end_of_pass_write_index >= count,
                    "endOfPassWriteIndex (%u) exceeds the number of queries (%u) in %s.",
                    end_of_pass_write_index, count, query_set);
    // One of the two may be left out, but not both. This has to precede the next check: two
    // undefined values are also equal and would get the message about equal indices.
    VORN_INVALID_IF(beginning_of_pass_write_index == WGPU_QUERY_SET_INDEX_UNDEFINED &&
                        end_of_pass_write_index == WGPU_QUERY_SET_INDEX_UNDEFINED,
                    "Both beginningOfPassWriteIndex and endOfPassWriteIndex are undefined.");
    // The two writes need different queries, or the end of the pass would overwrite its beginning.
    // If one index is undefined the values differ and the check passes.
    VORN_INVALID_IF(beginning_of_pass_write_index == end_of_pass_write_index,
                    "beginningOfPassWriteIndex (%u) is equal to endOfPassWriteIndex (%u).",
                    beginning_of_pass_write_index, end_of_pass_write_index);
    return {};
}

// --- Buffer ranges -------------------------------------------------------------------------------

MaybeError ValidateCopySizeFitsInBuffer(const BufferBase* buffer,
                                        uint64_t offset,
                                        uint64_t size,
                                        BufferSizeKind kind) {
    // The allocated size can differ from the size the buffer was created with, so the caller
    // chooses which limit applies. The message prints the chosen one.
    uint64_t buffer_size =
        kind == BufferSizeKind::RequestedSize ? buffer->GetSize() : buffer->GetAllocatedSize();
    // Comparing the offset first keeps the subtraction from going below zero, and no sum is formed
    // that could wrap. With 32 bytes, offset 8 and size 2^64 - 5, a sum would wrap to 3 and pass;
    // here the size is compared with 24 and fails. Offset 32 with size 0 is allowed.
    VORN_INVALID_IF(offset > buffer_size || size > buffer_size - offset,
                    "Copy range (offset: %u, size: %u) does not fit in %s size (%u).", offset, size,
                    buffer, buffer_size);
    return {};
}

// Alignment is checked before the range and the usage last, so a misaligned write gets the
// alignment message even if it would not fit. The range test avoids adding offset and size for the
// same reason as in ValidateCopySizeFitsInBuffer.
MaybeError ValidateWriteBuffer(const DeviceBase* device,
                               const BufferBase* buffer,
                               uint64_t buffer_offset,
                               uint64_t size) {
    VORN_TRY(device->ValidateObject(buffer));
    VORN_INVALID_IF(buffer_offset % 4 != 0, "BufferOffset (%u) is not a multiple of 4.",
                    buffer_offset);
    VORN_INVALID_IF(size % 4 != 0, "Size (%u) is not a multiple of 4.", size);
    uint64_t buffer_size = buffer->GetSize();
    VORN_INVALID_IF(buffer_offset > buffer_size || size > buffer_size - buffer_offset,
                    "Write range (bufferOffset: %u, size: %u) does not fit in %s size (%u).",
                    buffer_offset, size, buffer, buffer_size);
    VORN_TRY(ValidateCanUseAs(buffer, WGPUBufferUsage_CopyDst));
    return {};
}

// --- Copies between buffers, textures and linear data --------------------------------------------

MaybeError ValidateImageCopyBuffer(const DeviceBase* device,
                                   const WGPUImageCopyBuffer& image_copy_buffer) {
    VORN_TRY(device->ValidateObject(reinterpret_cast<const BufferBase*>(image_copy_buffer.buffer)));
    uint32_t bytes_per_row = image_copy_buffer.layout.bytesPerRow;
    // An undefined stride is let through here because whether it may be left out depends on the
    // copy's size, which ValidateLinearTextureData knows. A stride of 256 or 512 passes, 300 does
    // not.
    VORN_INVALID_IF(bytes_per_row != WGPU_COPY_STRIDE_UNDEFINED &&
                        bytes_per_row % kTextureBytesPerRowAlignment != 0,
                    "bytesPerRow (%u) is not a multiple of %u.", bytes_per_row,
                    kTextureBytesPerRowAlignment);
    return {};
}

// Returns the aspects of the format that the copy selects, or Aspect::None if the format has none
// of them. The texture must already be validated.
Aspect ConvertAspect(const WGPUImageCopyTexture& texture_copy) {
    return SelectFormatAspects(TextureOf(texture_copy)->GetFormat(), texture_copy.aspect);
}

// Gives the block size in texels and bytes for the selected aspect. The aspect matters because
// depth and stencil of one format can have different byte sizes.
const AspectInfo& GetCopyBlockInfo(const WGPUImageCopyTexture& texture_copy) {
    return TextureOf(texture_copy)->GetFormat().GetAspectInfo(texture_copy.aspect);
}

// The basic checks on one side of a copy. The other functions here that take a
// WGPUImageCopyTexture rely on them for a valid texture, mip level and aspect.
MaybeError ValidateImageCopyTexture(const DeviceBase* device,
                                    const WGPUImageCopyTexture& texture_copy,
                                    const WGPUExtent3D& copy_size) {
    const TextureBase* texture = TextureOf(texture_copy);
    VORN_TRY(device->ValidateObject(texture));
    // Has to precede the size query below, which needs an existing level. With three levels, 0 to
    // 2 are valid.
    VORN_INVALID_IF(texture_copy.mipLevel >= texture->GetNumMipLevels(),
                    "MipLevel (%u) is greater than the number of mip levels (%u) in %s.",
                    texture_copy.mipLevel, texture->GetNumMipLevels(), texture);
    // First makes sure that the value is a known aspect, and then that the format has it.
    // StencilOnly is a known aspect but fails on a colour format.
    VORN_TRY(ValidateTextureAspect(texture_copy.aspect));
    const Format& format = texture->GetFormat();
    VORN_INVALID_IF(SelectFormatAspects(format, texture_copy.aspect) == Aspect::None,
                    "%s format (%s) does not have the selected aspect (%s).", texture,
                    static_cast<wgpu::TextureFormat>(format.format),
                    static_cast<wgpu::TextureAspect>(texture_copy.aspect));
    // Multisampled and depth or stencil textures can be copied only as whole subresources. Origin
    // x and y must be 0 and width and height must match the level, while origin.z and the number
    // of layers stay free and are left to ValidateTextureCopyRange.
    if (texture->GetSampleCount() > 1 || format.HasDepthOrStencil()) {
        WGPUExtent3D subresource_size = texture->GetMipLevelPhysicalSize(texture_copy.mipLevel);
        VORN_INVALID_IF(
            texture_copy.origin.x != 0 || texture_copy.origin.y != 0 ||
                subresource_size.width != copy_size.width ||
                subresource_size.height != copy_size.height,
            "Copy origin (%s) and size (%s) does not cover the entire subresource (origin: "
            "[x: 0, y: 0], size: %s) of %s. The entire subresource must be copied when the "
            "format (%s) is a depth/stencil format or the sample count (%u) is > 1.",
            &texture_copy.origin, &copy_size, &subresource_size, texture,
            static_cast<wgpu::TextureFormat>(format.format), texture->GetSampleCount());
    }
    return {};
}

MaybeError ValidateTextureCopyRange(const DeviceBase* device,
                                    const WGPUImageCopyTexture& texture_copy,
                                    const WGPUExtent3D& copy_size) {
    const TextureBase* texture = TextureOf(texture_copy);
    // Physical sizes are whole blocks. With 4x4 blocks, a level that is 2 texels wide counts as 4,
    // so a copy of one full block fits.
    const WGPUExtent3D size = GetCopyPhysicalSize(texture, texture_copy.mipLevel);
    const WGPUOrigin3D& origin = texture_copy.origin;
    // The operands are 32-bit, so the sums are formed in 64 bits. An origin of 4294967295 plus a
    // width of 2 would otherwise wrap to 1 and seem to fit. A copy that ends exactly at the edge
    // passes.
    VORN_INVALID_IF(uint64_t{origin.x} + copy_size.width > size.width ||
                        uint64_t{origin.y} + copy_size.height > size.height ||
                        uint64_t{origin.z} + copy_size.depthOrArrayLayers > size.depthOrArrayLayers,
                    "Texture copy range (origin: %s, copySize: %s) touches outside of %s mip level "
                    "%u size (%s).",
                    &origin, &copy_size, texture, texture_copy.mipLevel, &size);
    // Blocks cannot be split, so origin and size must lie on the block grid. With 4x4 blocks an x
    // of 4 passes and 6 fails. A size of 0 passes, since it is a multiple of anything.
    if (texture->GetFormat().isCompressed) {
        const AspectInfo& block = GetCopyBlockInfo(texture_copy);
        VORN_INVALID_IF(origin.x % block.block.width != 0,
                        "Texture copy origin.x (%u) is not a multiple of compressed texture format "
                        "block width (%u).",
                        origin.x, block.block.width);
        VORN_INVALID_IF(origin.y % block.block.height != 0,
                        "Texture copy origin.y (%u) is not a multiple of compressed texture format "
                        "block height (%u).",
                        origin.y, block.block.height);
        VORN_INVALID_IF(copy_size.width % block.block.width != 0,
                        "copySize.width (%u) is not a multiple of compressed texture format block "
                        "width (%u).",
                        copy_size.width, block.block.width);
        VORN_INVALID_IF(copy_size.height % block.block.height != 0,
                        "copySize.height (%u) is not a multiple of compressed texture format block "
                        "height (%u).",
                        copy_size.height, block.block.height);
    }
    return {};
}

// Counts the bytes from the first to the last one touched, without padding after the last row or
// image. Example: 2x3 texels of 4 bytes, 2 images, 256 bytes per row and 4 rows per image. The
// first image takes 1024 bytes, two full rows of the second 512, and its last row 8, together
// 1544.
ResultOrError<uint64_t> ComputeRequiredBytesInCopy(const AspectInfo& block_info,
                                                   const WGPUExtent3D& copy_size,
                                                   uint32_t bytes_per_row,
                                                   uint32_t rows_per_image) {
    uint64_t images = copy_size.depthOrArrayLayers;
    // No images means no bytes. The early return also protects the division and the images - 1
    // below.
    if (images == 0) {
        return uint64_t{0};
    }
    // The product of two 32-bit values always fits in 64 bits, so the check against overflow is
    // needed only once the number of images comes in.
    uint64_t bytes_per_image = uint64_t{bytes_per_row} * rows_per_image;
    uint64_t max_bytes_per_image = std::numeric_limits<uint64_t>::max() / images;
    VORN_INVALID_IF(bytes_per_image > max_bytes_per_image,
                    "The number of bytes per image (%u) exceeds the maximum (%u) when copying %u "
                    "images.",
                    bytes_per_image, max_bytes_per_image, images);
    // The images before the last count in full. For a single image this is 0, so an undefined
    // rowsPerImage does not affect the result.
    uint64_t required = bytes_per_image * (images - 1);
    uint64_t height_in_blocks = copy_size.height / block_info.block.height;
    // Without rows the last image adds nothing, and height_in_blocks - 1 would wrap. With one row
    // the stride is multiplied by 0, so an undefined bytesPerRow is harmless there as well.
    if (height_in_blocks > 0) {
        uint64_t width_in_blocks = copy_size.width / block_info.block.width;
        uint64_t last_row = width_in_blocks * block_info.block.byteSize;
        uint64_t last_image = uint64_t{bytes_per_row} * (height_in_blocks - 1);
        // Strides that do not fit the copy can make the last image larger than the others.
        VORN_INVALID_IF(__builtin_add_overflow(required, last_row, &required) ||
                            __builtin_add_overflow(required, last_image, &required),
                        "The number of bytes per image (%u) exceeds the maximum (%u) when copying "
                        "%u images.",
                        bytes_per_image, max_bytes_per_image, images);
    }
    return required;
}

// Checks a data layout against the copy and the size of the data. The strides must still be as the
// caller gave them: if ResolveDefaultDataLayout ran first, missing strides could no longer be
// noticed here.
MaybeError ValidateLinearTextureData(const WGPUTextureDataLayout& layout,
                                     uint64_t byte_size,
                                     const AspectInfo& block_info,
                                     const WGPUExtent3D& copy_size) {
    uint32_t height_in_blocks = copy_size.height / block_info.block.height;
    uint32_t depth = copy_size.depthOrArrayLayers;
    // With more than one image both strides are needed to find where the next image starts. A
    // single image needs just bytesPerRow, and only if it has more than one row of blocks, which
    // the next check covers.
    VORN_INVALID_IF(depth > 1 && (layout.bytesPerRow == WGPU_COPY_STRIDE_UNDEFINED ||
                                  layout.rowsPerImage == WGPU_COPY_STRIDE_UNDEFINED),
                    "Copy depth (%u) is > 1, but bytesPerRow (%u) or rowsPerImage (%u) are not "
                    "specified.",
                    depth, layout.bytesPerRow, layout.rowsPerImage);
    VORN_INVALID_IF(
        depth <= 1 && height_in_blocks > 1 && layout.bytesPerRow == WGPU_COPY_STRIDE_UNDEFINED,
        "HeightInBlocks (%u) is > 1, but bytesPerRow is not specified.", height_in_blocks);
    // Widened before the multiplication so that a wide copy cannot wrap. A copy of 100 texels of 4
    // bytes needs 400 bytes, so a bytesPerRow of 256 is refused and 512 accepted.
    uint64_t row_bytes =
        uint64_t{copy_size.width / block_info.block.width} * block_info.block.byteSize;
    VORN_INVALID_IF(
        layout.bytesPerRow != WGPU_COPY_STRIDE_UNDEFINED && row_bytes > layout.bytesPerRow,
        "The byte size of each row (%u) is > bytesPerRow (%u).", row_bytes, layout.bytesPerRow);
    VORN_INVALID_IF(
        layout.rowsPerImage != WGPU_COPY_STRIDE_UNDEFINED && height_in_blocks > layout.rowsPerImage,
        "The height of each image in blocks (%u) is > rowsPerImage (%u).", height_in_blocks,
        layout.rowsPerImage);
    // Undefined strides can reach this call, but the checks above let them through only where they
    // are multiplied by zero or where there is no image at all.
    VORN_TRY_ASSIGN(
        uint64_t required,
        ComputeRequiredBytesInCopy(block_info, copy_size, layout.bytesPerRow, layout.rowsPerImage));
    // The offset is compared first so that the subtraction cannot wrap. An empty copy needs 0
    // bytes, but its offset must still lie within the data or exactly at its end.
    VORN_INVALID_IF(layout.offset > byte_size || required > byte_size - layout.offset,
                    "Required size for texture data layout (%u) exceeds the linear data size (%u) "
                    "with offset (%u).",
                    required, byte_size, layout.offset);
    return {};
}

// Fills in the strides the caller left undefined and keeps given ones. Later code can then
// multiply by them without testing for the marker.
void ResolveDefaultDataLayout(WGPUTextureDataLayout* layout,
                              const AspectInfo& block_info,
                              const WGPUExtent3D& copy_size) {
    if (layout->bytesPerRow == WGPU_COPY_STRIDE_UNDEFINED) {
        // Rounds the row up to the alignment: 400 bytes give (400 + 255) / 256 = 2, times 256 =
        // 512. A row of 256 bytes stays 256.
        uint32_t row_bytes = (copy_size.width / block_info.block.width) * block_info.block.byteSize;
        layout->bytesPerRow = (row_bytes + kTextureBytesPerRowAlignment - 1) /
                              kTextureBytesPerRowAlignment * kTextureBytesPerRowAlignment;
    }
    if (layout->rowsPerImage == WGPU_COPY_STRIDE_UNDEFINED) {
        // Counted in blocks, not texels: 16 texels with 4-texel blocks give 4 rows, so images
        // follow each other without gaps.
        layout->rowsPerImage = copy_size.height / block_info.block.height;
    }
}

// Copies to and from linear data handle one aspect at a time. An explicit choice maps directly to
// its Aspect; whether the format really has it is the concern of ValidateImageCopyTexture.
// Otherwise the format itself must have a single aspect.
ResultOrError<Aspect> SingleAspectUsedByImageCopyTexture(const WGPUImageCopyTexture& view) {
    switch (view.aspect) {
        case WGPUTextureAspect_StencilOnly:
            return Aspect::Stencil;
        case WGPUTextureAspect_DepthOnly:
            return Aspect::Depth;
        case WGPUTextureAspect_Plane0Only:
            return Aspect::Plane0;
        case WGPUTextureAspect_Plane1Only:
            return Aspect::Plane1;
        default:
            break;
    }
    const TextureBase* texture = TextureOf(view);
    const Format& format = texture->GetFormat();
    // std::popcount takes unsigned integers, so the enum's bits are cast first. A colour format
    // has one bit and passes, while a combined depth and stencil format has two and needs an
    // explicit aspect.
    uint8_t aspects = static_cast<uint8_t>(format.aspects);
    VORN_INVALID_IF(std::popcount(aspects) != 1,
                    "More than a single aspect (%s) is selected for multi-planar format (%s) in %s "
                    "<-> linear data copy.",
                    static_cast<wgpu::TextureAspect>(view.aspect),
                    static_cast<wgpu::TextureFormat>(format.format), texture);
    return format.aspects;
}

// Among depth aspects only that of Depth16Unorm can be written from linear data. Stencil and
// colour aspects pass through unchanged.
MaybeError ValidateLinearToDepthStencilCopyRestrictions(const WGPUImageCopyTexture& destination) {
    VORN_TRY_ASSIGN(Aspect aspect, SingleAspectUsedByImageCopyTexture(destination));
    const TextureBase* texture = TextureOf(destination);
    WGPUTextureFormat format = texture->GetFormat().format;
    VORN_INVALID_IF(aspect == Aspect::Depth && format != WGPUTextureFormat_Depth16Unorm,
                    "Cannot copy into the depth aspect of %s with format %s.", texture,
                    static_cast<wgpu::TextureFormat>(format));
    return {};
}

// Adds the check of the formats to the common rules, which callers with other format requirements
// can use on their own.
MaybeError ValidateTextureToTextureCopyRestrictions(const WGPUImageCopyTexture& source,
                                                    const WGPUImageCopyTexture& destination,
                                                    const WGPUExtent3D& copy_size) {
    const TextureBase* source_texture = TextureOf(source);
    const TextureBase* destination_texture = TextureOf(destination);
    VORN_INVALID_IF(
        !source_texture->GetFormat().CopyCompatibleWith(destination_texture->GetFormat()),
        "Source %s format (%s) and destination %s format (%s) are not copy compatible.",
        source_texture, static_cast<wgpu::TextureFormat>(source_texture->GetFormat().format),
        destination_texture,
        static_cast<wgpu::TextureFormat>(destination_texture->GetFormat().format));
    VORN_TRY(ValidateTextureToTextureCopyCommonRestrictions(source, destination, copy_size));
    return {};
}

// Tells whether [a, a + length) and [b, b + length) share an element. For length 2, starts 0 and 1
// intersect, as 0 + 1 >= 1; starts 0 and 2 merely touch and do not.
bool RangesIntersect(uint32_t a, uint32_t b, uint32_t length) {
    if (length == 0) {
        return false;
    }
    // Subtracting 1 from a length of 0 would wrap, hence the early return. The 64-bit type also
    // keeps a + last from wrapping for starts near the 32-bit limit.
    uint64_t last = uint64_t{length} - 1;
    return a + last >= b && b + last >= a;
}

MaybeError ValidateTextureToTextureCopyCommonRestrictions(const WGPUImageCopyTexture& source,
                                                          const WGPUImageCopyTexture& destination,
                                                          const WGPUExtent3D& copy_size) {
    const TextureBase* source_texture = TextureOf(source);
    const TextureBase* destination_texture = TextureOf(destination);
    VORN_INVALID_IF(
        source_texture->GetSampleCount() != destination_texture->GetSampleCount(),
        "Source %s sample count (%u) and destination %s sample count (%u) does not match.",
        source_texture, source_texture->GetSampleCount(), destination_texture,
        destination_texture->GetSampleCount());
    const Format& source_format = source_texture->GetFormat();
    // Texture copies take all aspects together. StencilOnly is refused on a format with depth and
    // stencil, but accepted on one that has stencil alone. The destination is held to the same
    // rule below.
    VORN_INVALID_IF(ConvertAspect(source) != source_format.aspects,
                    "Source %s aspect (%s) doesn't select all the aspects of the source format "
                    "(%s).",
                    source_texture, static_cast<wgpu::TextureAspect>(source.aspect),
                    static_cast<wgpu::TextureFormat>(source_format.format));
    const Format& destination_format = destination_texture->GetFormat();
    VORN_INVALID_IF(ConvertAspect(destination) != destination_format.aspects,
                    "Destination %s aspect (%s) doesn't select all the aspects of the destination "
                    "format (%s).",
                    destination_texture, static_cast<wgpu::TextureAspect>(destination.aspect),
                    static_cast<wgpu::TextureFormat>(destination_format.format));
    // Copies within one texture are allowed only where source and destination cannot overlap, and
    // the test for this depends on the dimension.
    if (source_texture == destination_texture) {
        switch (source_texture->GetDimension()) {
            case WGPUTextureDimension_1D:
                return VORN_VALIDATION_ERROR("Copy is from %s to itself.", source_texture);
            case WGPUTextureDimension_2D:
                // Different mip levels or separate layer ranges are fine: layers [0, 2) to [2, 4)
                // pass. The x and y ranges are not considered, so two separate rectangles in the
                // same layer are refused as well.
                VORN_INVALID_IF(
                    source.mipLevel == destination.mipLevel &&
                        RangesIntersect(source.origin.z, destination.origin.z,
                                        copy_size.depthOrArrayLayers),
                    "Copy source and destination are overlapping layer ranges ([%u, %u) and [%u, "
                    "%u)) of %s mip level %u",
                    source.origin.z, source.origin.z + copy_size.depthOrArrayLayers,
                    destination.origin.z, destination.origin.z + copy_size.depthOrArrayLayers,
                    source_texture, source.mipLevel);
                break;
            case WGPUTextureDimension_3D:
                // Stricter than for 2D: within one mip level the copy is refused even if the depth
                // ranges are apart.
                VORN_INVALID_IF(source.mipLevel == destination.mipLevel,
                                "Copy is from %s mip level %u to itself.", source_texture,
                                source.mipLevel);
                break;
            default:
                break;
        }
    }
    return {};
}

}  // namespace vorn::native
