// Command encoders, which finish into command buffers.

#ifndef SRC_VORN_NATIVE_COMMAND_ENCODER_H_
#define SRC_VORN_NATIVE_COMMAND_ENCODER_H_

#include <cstdint>

#include "vorn/native/error.h"
#include "vorn/native/object_base.h"
#include "webgpu/webgpu.h"

// Command encoders. Encoding comes with the command encoding subsystem; until then an encoder
// finishes into an empty command buffer, and the operations that would record work report that they
// are not implemented.

namespace vorn::native {

class BufferBase;
class CommandBufferBase;
class ComputePassEncoder;
class QuerySetBase;
class RenderPassEncoder;

/// Checks the chain.
MaybeError ValidateCommandEncoderDescriptor(const DeviceBase* device,
                                            const WGPUCommandEncoderDescriptor* descriptor);

class CommandEncoder : public ApiObjectBase {
  public:
    static Ref<CommandEncoder> Create(DeviceBase* device,
                                      const WGPUCommandEncoderDescriptor* descriptor);
    static Ref<CommandEncoder> MakeError(DeviceBase* device, const char* label);

    ObjectType GetType() const override;

    ComputePassEncoder* APIBeginComputePass(const WGPUComputePassDescriptor* descriptor);
    RenderPassEncoder* APIBeginRenderPass(const WGPURenderPassDescriptor* descriptor);
    void APIClearBuffer(BufferBase* buffer, uint64_t offset, uint64_t size);
    void APICopyBufferToBuffer(BufferBase* source,
                               uint64_t source_offset,
                               BufferBase* destination,
                               uint64_t destination_offset,
                               uint64_t size);
    void APICopyBufferToTexture(const WGPUImageCopyBuffer* source,
                                const WGPUImageCopyTexture* destination,
                                const WGPUExtent3D* copy_size);
    void APICopyTextureToBuffer(const WGPUImageCopyTexture* source,
                                const WGPUImageCopyBuffer* destination,
                                const WGPUExtent3D* copy_size);
    void APICopyTextureToTexture(const WGPUImageCopyTexture* source,
                                 const WGPUImageCopyTexture* destination,
                                 const WGPUExtent3D* copy_size);
    CommandBufferBase* APIFinish(const WGPUCommandBufferDescriptor* descriptor);
    void APIInjectValidationError(const char* message);
    void APIInsertDebugMarker(const char* marker_label);
    void APIPopDebugGroup();
    void APIPushDebugGroup(const char* group_label);
    void APIResolveQuerySet(QuerySetBase* query_set,
                            uint32_t first_query,
                            uint32_t query_count,
                            BufferBase* destination,
                            uint64_t destination_offset);
    void APIWriteBuffer(BufferBase* buffer,
                        uint64_t buffer_offset,
                        const uint8_t* data,
                        uint64_t size);
    void APIWriteTimestamp(QuerySetBase* query_set, uint32_t query_index);

  protected:
    CommandEncoder(DeviceBase* device, const WGPUCommandEncoderDescriptor* descriptor);
    CommandEncoder(DeviceBase* device, ErrorTag tag, const char* label);
    ~CommandEncoder() override;

    void DestroyImpl() override;

  private:
    void ReportNotImplemented(const char* entry_point);
};

}  // namespace vorn::native

#endif  // SRC_VORN_NATIVE_COMMAND_ENCODER_H_
