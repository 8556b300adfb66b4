// What render pass encoders and render bundle encoders share: draws and the state they use.

#ifndef SRC_VORN_NATIVE_RENDER_ENCODER_BASE_H_
#define SRC_VORN_NATIVE_RENDER_ENCODER_BASE_H_

#include <cstddef>
#include <cstdint>

#include "vorn/native/programmable_encoder.h"
#include "webgpu/webgpu.h"

namespace vorn::native {

class BindGroupBase;
class BufferBase;
class RenderPipelineBase;

class RenderEncoderBase : public ProgrammableEncoder {
  public:
    void APIDraw(uint32_t vertex_count,
                 uint32_t instance_count,
                 uint32_t first_vertex,
                 uint32_t first_instance);
    void APIDrawIndexed(uint32_t index_count,
                        uint32_t instance_count,
                        uint32_t first_index,
                        int32_t base_vertex,
                        uint32_t first_instance);
    void APIDrawIndirect(BufferBase* indirect_buffer, uint64_t indirect_offset);
    void APIDrawIndexedIndirect(BufferBase* indirect_buffer, uint64_t indirect_offset);
    void APISetBindGroup(uint32_t group_index,
                         BindGroupBase* group,
                         size_t dynamic_offset_count,
                         const uint32_t* dynamic_offsets);
    void APISetIndexBuffer(BufferBase* buffer,
                           WGPUIndexFormat format,
                           uint64_t offset,
                           uint64_t size);
    void APISetPipeline(RenderPipelineBase* pipeline);
    void APISetVertexBuffer(uint32_t slot, BufferBase* buffer, uint64_t offset, uint64_t size);

  protected:
    RenderEncoderBase(DeviceBase* device, const char* label);
    RenderEncoderBase(DeviceBase* device, ErrorTag tag, const char* label);
    ~RenderEncoderBase() override;
};

}  // namespace vorn::native

#endif  // SRC_VORN_NATIVE_RENDER_ENCODER_BASE_H_
