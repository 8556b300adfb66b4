// BindGroupLayout: the Direct3D 12 form of a bind group layout.

#ifndef SRC_VORN_NATIVE_D3D12_BIND_GROUP_LAYOUT_D3D12_H_
#define SRC_VORN_NATIVE_D3D12_BIND_GROUP_LAYOUT_D3D12_H_

#include "vorn/native/bind_group_layout_internal.h"

namespace vorn::native::d3d12 {

class Device;

/// For now the frontend's layout alone: its descriptor ranges come with bind groups.
class BindGroupLayout final : public BindGroupLayoutInternalBase {
  public:
    static Ref<BindGroupLayout> Create(Device* device,
                                       const WGPUBindGroupLayoutDescriptor* descriptor);

  private:
    BindGroupLayout(Device* device, const WGPUBindGroupLayoutDescriptor* descriptor);
};

}  // namespace vorn::native::d3d12

#endif  // SRC_VORN_NATIVE_D3D12_BIND_GROUP_LAYOUT_D3D12_H_
