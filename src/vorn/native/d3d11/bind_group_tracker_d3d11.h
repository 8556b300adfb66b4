// BindGroupTracker: binds the bind groups of one pass on the immediate context, view by view, at
// the registers of the pipeline layout, and unbinds them when the pass ends.

#ifndef SRC_VORN_NATIVE_D3D11_BIND_GROUP_TRACKER_D3D11_H_
#define SRC_VORN_NATIVE_D3D11_BIND_GROUP_TRACKER_D3D11_H_

#include <cstdint>

#include "vorn/native/d3d11/bind_group_dirty_state_d3d11.h"
#include "vorn/native/error.h"
#include "webgpu/webgpu.h"

namespace vorn::native {
class PipelineBase;
}  // namespace vorn::native

namespace vorn::native::d3d11 {

class CommandRecordingContext;
class PipelineLayout;

/// The first constant and the constant count of a uniform binding, in 16-byte constants: the
/// count rounds up to a multiple of 16 constants.
struct ConstantBufferRange {
    uint32_t firstConstant;
    uint32_t constantCount;
};
ConstantBufferRange UniformBindingRange(uint64_t offset, uint64_t size);

class BindGroupTracker {
  public:
    BindGroupTracker(CommandRecordingContext* context, bool is_render_pass);
    ~BindGroupTracker();
    BindGroupTracker(const BindGroupTracker&) = delete;
    BindGroupTracker& operator=(const BindGroupTracker&) = delete;

    void OnSetPipeline(PipelineBase* pipeline);
    void OnSetBindGroup(uint32_t index,
                        BindGroupBase* group,
                        uint32_t dynamic_offset_count,
                        const uint32_t* dynamic_offsets);
    /// Binds what changed before a draw or dispatch.
    MaybeError Apply();

  private:
    MaybeError ApplyBindGroup(uint32_t index);
    void UnapplyBindGroup(uint32_t index);

    BindGroupDirtyState state_;
    PipelineLayout* pipeline_layout_ = nullptr;
    PipelineLayout* last_applied_layout_ = nullptr;
    CommandRecordingContext* context_;
    bool is_render_pass_;
    WGPUShaderStageFlags visible_stages_;
};

}  // namespace vorn::native::d3d11

#endif  // SRC_VORN_NATIVE_D3D11_BIND_GROUP_TRACKER_D3D11_H_
