// The validation rules shared by copies, writes, passes and submission.

#ifndef SRC_VORN_NATIVE_COMMAND_VALIDATION_H_
#define SRC_VORN_NATIVE_COMMAND_VALIDATION_H_

#include <cstdint>

#include "vorn/native/bind_group.h"
#include "vorn/native/error.h"
#include "vorn/native/features.h"
#include "vorn/native/format.h"
#include "vorn/native/subresource.h"
#include "webgpu/webgpu.h"

// The validation rules shared by the copies, the writes, the passes and submission. Each returns
// success or exactly one validation error, stops at its first failing check and checks in a fixed
// order, which decides the message a caller sees. Ranges are compared as offset <= size and
// length <= size - offset, never by forming a sum that could wrap.

namespace vorn::native {

class BufferBase;
class DeviceBase;
class QuerySetBase;
class TextureBase;
struct SyncScopeResourceUsage;

/// Which size of a buffer a range is compared with.
enum class BufferSizeKind {
    RequestedSize,
    AllocatedSize,
};

// --- Usage rules ---------------------------------------------------------------------------------

/// The buffer's usage without the internal bits shares a bit with `usage`.
MaybeError ValidateCanUseAs(const BufferBase* buffer, WGPUBufferUsage usage);
MaybeError ValidateCanUseAs(const TextureBase* texture,
                            WGPUTextureUsage usage,
                            UsageValidationMode mode);

/// No resource is written and otherwise used inside the scope.
MaybeError ValidateSyncScopeResourceUsage(const SyncScopeResourceUsage& usage);
/// A timestamp write of `query_index` into the query set, with the feature that allows it.
MaybeError ValidateTimestampQuery(const DeviceBase* device,
                                  const QuerySetBase* query_set,
                                  uint32_t query_index,
                                  Feature required_feature);
MaybeError ValidatePassTimestampWrites(const DeviceBase* device,
                                       const QuerySetBase* query_set,
                                       uint32_t beginning_of_pass_write_index,
                                       uint32_t end_of_pass_write_index);

// --- Buffer ranges -------------------------------------------------------------------------------

MaybeError ValidateCopySizeFitsInBuffer(const BufferBase* buffer,
                                        uint64_t offset,
                                        uint64_t size,
                                        BufferSizeKind kind = BufferSizeKind::RequestedSize);
MaybeError ValidateWriteBuffer(const DeviceBase* device,
                               const BufferBase* buffer,
                               uint64_t buffer_offset,
                               uint64_t size);

// --- Copies between buffers, textures and linear data --------------------------------------------

MaybeError ValidateImageCopyBuffer(const DeviceBase* device,
                                   const WGPUImageCopyBuffer& image_copy_buffer);
MaybeError ValidateImageCopyTexture(const DeviceBase* device,
                                    const WGPUImageCopyTexture& texture_copy,
                                    const WGPUExtent3D& copy_size);
MaybeError ValidateTextureCopyRange(const DeviceBase* device,
                                    const WGPUImageCopyTexture& texture_copy,
                                    const WGPUExtent3D& copy_size);
MaybeError ValidateLinearTextureData(const WGPUTextureDataLayout& layout,
                                     uint64_t byte_size,
                                     const AspectInfo& block_info,
                                     const WGPUExtent3D& copy_size);
/// The bytes that a copy of `copy_size` with these strides touches.
ResultOrError<uint64_t> ComputeRequiredBytesInCopy(const AspectInfo& block_info,
                                                   const WGPUExtent3D& copy_size,
                                                   uint32_t bytes_per_row,
                                                   uint32_t rows_per_image);
/// Fills undefined strides: the row's byte size rounded up to 256, the height in blocks.
void ResolveDefaultDataLayout(WGPUTextureDataLayout* layout,
                              const AspectInfo& block_info,
                              const WGPUExtent3D& copy_size);
/// The one aspect that a copy between the texture and linear data touches.
ResultOrError<Aspect> SingleAspectUsedByImageCopyTexture(const WGPUImageCopyTexture& view);
MaybeError ValidateLinearToDepthStencilCopyRestrictions(const WGPUImageCopyTexture& destination);
MaybeError ValidateTextureToTextureCopyRestrictions(const WGPUImageCopyTexture& source,
                                                    const WGPUImageCopyTexture& destination,
                                                    const WGPUExtent3D& copy_size);
MaybeError ValidateTextureToTextureCopyCommonRestrictions(const WGPUImageCopyTexture& source,
                                                          const WGPUImageCopyTexture& destination,
                                                          const WGPUExtent3D& copy_size);
/// Whether the ranges [a, a + length) and [b, b + length) share an element.
bool RangesIntersect(uint32_t a, uint32_t b, uint32_t length);

/// The aspects of the texture's format that the copy's aspect selects.
Aspect ConvertAspect(const WGPUImageCopyTexture& texture_copy);
/// The block of the selected aspect of the copy's texture.
const AspectInfo& GetCopyBlockInfo(const WGPUImageCopyTexture& texture_copy);

}  // namespace vorn::native

#endif  // SRC_VORN_NATIVE_COMMAND_VALIDATION_H_
