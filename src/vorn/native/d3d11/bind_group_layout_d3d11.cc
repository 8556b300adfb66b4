// BindGroupLayout: a Direct3D 11 bind group layout, the slab its bind groups are carved from.

#include "vorn/native/d3d11/bind_group_layout_d3d11.h"

#include <algorithm>
#include <new>

#include "vorn/native/d3d11/bind_group_d3d11.h"
#include "vorn/native/d3d11/device_d3d11.h"

namespace vorn::native::d3d11 {
namespace {

constexpr size_t kSlabBytes = 4096;

// A group's block holds the object and, right behind it, its binding data.
uint32_t BlockSize(size_t binding_data_size) {
    return static_cast<uint32_t>(sizeof(BindGroup) + binding_data_size);
}

}  // namespace

Ref<BindGroupLayout> BindGroupLayout::Create(Device* device,
                                             const WGPUBindGroupLayoutDescriptor* descriptor) {
    return AcquireRef(new BindGroupLayout(device, descriptor));
}

// A block larger than a slab still gets slabs of one block.
BindGroupLayout::BindGroupLayout(Device* device, const WGPUBindGroupLayoutDescriptor* descriptor)
    : BindGroupLayoutInternalBase(device, descriptor, Tracking::Tracked),
      bind_group_allocator_(std::max<size_t>(1, kSlabBytes / BlockSize(GetBindingDataSize())),
                            BlockSize(GetBindingDataSize()),
                            alignof(BindGroup)) {}

BindGroupLayout::~BindGroupLayout() = default;

Ref<BindGroup> BindGroupLayout::AllocateBindGroup(Device* device,
                                                  const WGPUBindGroupDescriptor* descriptor) {
    void* storage = nullptr;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        storage = bind_group_allocator_.Allocate();
    }
    void* binding_data = static_cast<uint8_t*>(storage) + sizeof(BindGroup);
    return AcquireRef(new (storage) BindGroup(device, descriptor, binding_data));
}

void BindGroupLayout::DeallocateBindGroup(void* storage) {
    std::lock_guard<std::mutex> lock(mutex_);
    bind_group_allocator_.Deallocate(storage);
}

}  // namespace vorn::native::d3d11
