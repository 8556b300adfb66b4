// The bind groups and pipeline layouts of a command buffer's recording, applied to the root.

#ifndef SRC_VORN_NATIVE_D3D12_BIND_GROUP_STATE_D3D12_H_
#define SRC_VORN_NATIVE_D3D12_BIND_GROUP_STATE_D3D12_H_

#include <array>
#include <bitset>
#include <cstdint>
#include <vector>

#include "vorn/common/constants.h"
#include "vorn/native/error.h"
#include "vorn/platform/d3d_headers/d3d_headers.h"

namespace vorn::native {
class BindGroupBase;
class PipelineBase;
}  // namespace vorn::native

namespace vorn::native::d3d12 {

class CommandRecordingContext;
class DescriptorHeapBinding;
class Device;
class PipelineLayout;
class ShaderVisibleDescriptorAllocator;

/// One kind's (compute or graphics) groups, offsets and layout. Groups are never inherited
/// across layouts: a new layout applies every group it has again.
class RootBindingTracker {
  public:
    RootBindingTracker(Device* device, DescriptorHeapBinding* binding, bool in_compute);

    void OnSetPipeline(PipelineBase* pipeline);
    void OnSetBindGroup(uint32_t index,
                        BindGroupBase* group,
                        uint32_t dynamic_offset_count,
                        const uint32_t* dynamic_offsets);
    /// Before every draw or dispatch; records nothing when nothing changed.
    MaybeError Apply(CommandRecordingContext* context);
    void ResetSamplerTables() { bound_sampler_tables_.fill({0}); }
    const PipelineLayout* GetCurrentLayout() const { return current_layout_; }

  private:
    using GroupMask = std::bitset<kMaxBindGroups>;

    void ApplyGroupToRoot(ID3D12GraphicsCommandList* list, uint32_t index);

    GroupMask dirty_groups_;
    GroupMask dirty_or_dynamic_groups_;
    GroupMask group_layouts_mask_;
    std::array<BindGroupBase*, kMaxBindGroups> bound_groups_ = {};
    std::array<std::vector<uint64_t>, kMaxBindGroups> dynamic_offsets_;
    const PipelineLayout* current_layout_ = nullptr;
    const PipelineLayout* last_applied_layout_ = nullptr;
    Device* device_;
    DescriptorHeapBinding* binding_;
    bool in_compute_;
    std::array<D3D12_GPU_DESCRIPTOR_HANDLE, kMaxBindGroups> bound_sampler_tables_ = {};
    ShaderVisibleDescriptorAllocator* view_allocator_;
    ShaderVisibleDescriptorAllocator* sampler_allocator_;
};

/// The two shader-visible heaps bound to the list, and both kinds' trackers.
class DescriptorHeapBinding {
  public:
    explicit DescriptorHeapBinding(Device* device);

    /// Sets the current heaps on the list; both trackers set their sampler tables again.
    void BindHeaps(ID3D12GraphicsCommandList* list);
    RootBindingTracker* GetComputeTracker() { return &compute_; }
    RootBindingTracker* GetGraphicsTracker() { return &graphics_; }

  private:
    Device* device_;
    RootBindingTracker compute_;
    RootBindingTracker graphics_;
};

}  // namespace vorn::native::d3d12

#endif  // SRC_VORN_NATIVE_D3D12_BIND_GROUP_STATE_D3D12_H_
