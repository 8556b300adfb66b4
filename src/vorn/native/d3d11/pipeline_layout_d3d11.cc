// PipelineLayout: a Direct3D 11 pipeline layout: the register of every binding.

#include "vorn/native/d3d11/pipeline_layout_d3d11.h"

#include "vorn/native/bind_group_layout_internal.h"
#include "vorn/native/d3d11/device_d3d11.h"

namespace vorn::native::d3d11 {

// Collects the bindings of each bind group in use and has AssignBindingRegisters place them within
// the device's UAV slots. The work is done in the constructor, so a layout has its registers as
// soon as it exists.
ResultOrError<Ref<PipelineLayoutBase>> PipelineLayout::Create(
    Device* device,
    const WGPUPipelineLayoutDescriptor* descriptor) {
    return Ref<PipelineLayoutBase>(AcquireRef(new PipelineLayout(device, descriptor)));
}

PipelineLayout::PipelineLayout(Device* device, const WGPUPipelineLayoutDescriptor* descriptor)
    : PipelineLayoutBase(device, descriptor, Tracking::Tracked) {
    // Indexed by group number, with unused groups left empty rather than closed up: with groups 0
    // and 2 in use, groups[1] is an empty vector and group 2 keeps its index.
    std::array<std::vector<BindingInfo>, kMaxBindGroups> groups;
    for (uint32_t group = 0; group < kMaxBindGroups; ++group) {
        if (!GetBindGroupLayoutsMask()[group]) {
            continue;
        }
        const BindGroupLayoutInternalBase* layout = GetBindGroupLayout(group);
        for (BindingIndex index = 0; index < layout->GetBindingCount(); ++index) {
            groups[group].push_back(layout->GetBindingInfo(index));
        }
    }
    registers_ =
        AssignBindingRegisters(groups, GetBindGroupLayoutsMask(), device->GetUAVSlotCount());
}

PipelineLayout::~PipelineLayout() = default;

}  // namespace vorn::native::d3d11
