// BindGroup: a Direct3D 11 bind group, only the frontend's record of its bindings; the tracker
// binds them view by view.

#include "vorn/native/d3d11/bind_group_d3d11.h"

#include "vorn/native/bind_group_layout.h"
#include "vorn/native/d3d11/bind_group_layout_d3d11.h"
#include "vorn/native/d3d11/device_d3d11.h"

namespace vorn::native::d3d11 {

Ref<BindGroup> BindGroup::Create(Device* device, const WGPUBindGroupDescriptor* descriptor) {
    auto* layout = static_cast<BindGroupLayout*>(
        reinterpret_cast<BindGroupLayoutBase*>(descriptor->layout)->GetInternalBindGroupLayout());
    return layout->AllocateBindGroup(device, descriptor);
}

BindGroup::BindGroup(Device* device, const WGPUBindGroupDescriptor* descriptor, void* binding_data)
    : BindGroupBase(device, descriptor, binding_data) {}

BindGroup::~BindGroup() = default;

void BindGroup::DeleteThis() {
    // The layout owns the block, so it outlives the group's destruction; the block goes back only
    // once the destructor has finished, so no other group is built into it meanwhile.
    Ref<BindGroupLayout> layout(static_cast<BindGroupLayout*>(GetLayout()));
    void* storage = this;
    BindGroupBase::DeleteThis();
    layout->DeallocateBindGroup(storage);
}

}  // namespace vorn::native::d3d11
