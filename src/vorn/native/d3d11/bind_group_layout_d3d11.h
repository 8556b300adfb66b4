// BindGroupLayout: a Direct3D 11 bind group layout, the slab its bind groups are carved from.

#ifndef SRC_VORN_NATIVE_D3D11_BIND_GROUP_LAYOUT_D3D11_H_
#define SRC_VORN_NATIVE_D3D11_BIND_GROUP_LAYOUT_D3D11_H_

#include <mutex>

#include "vorn/common/slab_allocator.h"
#include "vorn/native/bind_group_layout_internal.h"

namespace vorn::native::d3d11 {

class BindGroup;
class Device;

class BindGroupLayout final : public BindGroupLayoutInternalBase {
  public:
    static Ref<BindGroupLayout> Create(Device* device,
                                       const WGPUBindGroupLayoutDescriptor* descriptor);

    Ref<BindGroup> AllocateBindGroup(Device* device, const WGPUBindGroupDescriptor* descriptor);
    /// Takes back the block of a group whose destructor has run.
    void DeallocateBindGroup(void* storage);

  protected:
    ~BindGroupLayout() override;

  private:
    BindGroupLayout(Device* device, const WGPUBindGroupLayoutDescriptor* descriptor);

    std::mutex mutex_;
    SlabAllocator bind_group_allocator_;
};

}  // namespace vorn::native::d3d11

#endif  // SRC_VORN_NATIVE_D3D11_BIND_GROUP_LAYOUT_D3D11_H_
