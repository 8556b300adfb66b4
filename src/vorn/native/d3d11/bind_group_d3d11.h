// BindGroup: a Direct3D 11 bind group, only the frontend's record of its bindings; the tracker
// binds them view by view.

#ifndef SRC_VORN_NATIVE_D3D11_BIND_GROUP_D3D11_H_
#define SRC_VORN_NATIVE_D3D11_BIND_GROUP_D3D11_H_

#include "vorn/common/placement_allocated.h"
#include "vorn/native/bind_group.h"

namespace vorn::native::d3d11 {

class Device;

/// Lives in a block of its layout's slab, with its binding data right behind it; the block goes
/// back to the slab once the group's destructor has run.
class BindGroup final : public BindGroupBase, public PlacementAllocated {
  public:
    static Ref<BindGroup> Create(Device* device, const WGPUBindGroupDescriptor* descriptor);

    BindGroup(Device* device, const WGPUBindGroupDescriptor* descriptor, void* binding_data);

  protected:
    ~BindGroup() override;

    void DeleteThis() override;
};

}  // namespace vorn::native::d3d11

#endif  // SRC_VORN_NATIVE_D3D11_BIND_GROUP_D3D11_H_
