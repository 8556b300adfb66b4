// BindGroupLayout: the Direct3D 12 form of a bind group layout.

#include "vorn/native/d3d12/bind_group_layout_d3d12.h"

#include "vorn/native/d3d12/device_d3d12.h"

namespace vorn::native::d3d12 {

Ref<BindGroupLayout> BindGroupLayout::Create(Device* device,
                                             const WGPUBindGroupLayoutDescriptor* descriptor) {
    return AcquireRef(new BindGroupLayout(device, descriptor));
}

BindGroupLayout::BindGroupLayout(Device* device, const WGPUBindGroupLayoutDescriptor* descriptor)
    : BindGroupLayoutInternalBase(device, descriptor, Tracking::Tracked) {}

}  // namespace vorn::native::d3d12
