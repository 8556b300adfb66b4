// BindGroup: a bind group's CPU descriptors, written once, and their copies in the shader-visible
// heaps.

#ifndef SRC_VORN_NATIVE_D3D12_BIND_GROUP_D3D12_H_
#define SRC_VORN_NATIVE_D3D12_BIND_GROUP_D3D12_H_

#include <cstdint>
#include <vector>

#include "vorn/common/placement_allocated.h"
#include "vorn/native/bind_group.h"
#include "vorn/native/d3d12/sampler_heap_cache.h"
#include "vorn/native/d3d12/shader_visible_descriptor_allocator.h"
#include "vorn/native/d3d12/staging_descriptor_allocator.h"

namespace vorn::native::d3d12 {

class Device;

/// Lives in a block of its layout's slab, with its binding data right behind it.
class BindGroup final : public BindGroupBase, public PlacementAllocated {
  public:
    static ResultOrError<Ref<BindGroup>> Create(Device* device,
                                                const WGPUBindGroupDescriptor* descriptor);

    BindGroup(Device* device,
              const WGPUBindGroupDescriptor* descriptor,
              void* binding_data,
              uint32_t view_descriptor_size,
              StagingDescriptorBlock view_block);

    /// False when the views do not fit in the current shader-visible heap.
    bool EnsureViewsInShaderVisibleHeap(ShaderVisibleDescriptorAllocator* view_allocator);
    bool EnsureSamplersInShaderVisibleHeap(Device* device,
                                           ShaderVisibleDescriptorAllocator* sampler_allocator);
    D3D12_GPU_DESCRIPTOR_HANDLE GetViewTableStart() const { return view_span_.GetBaseDescriptor(); }
    D3D12_GPU_DESCRIPTOR_HANDLE GetSamplerTableStart() const;
    void AttachSamplerEntry(Ref<SamplerHeapCacheEntry> entry);
    SamplerHeapCacheEntry* GetSamplerEntryForTesting() const { return sampler_entry_.Get(); }
    D3D12_CPU_DESCRIPTOR_HANDLE GetViewBlockBaseForTesting() const {
        return view_block_.GetBaseDescriptor();
    }
    /// The bound sizes of the dynamic storage buffers, in binding-index order.
    const std::vector<uint32_t>& GetDynamicStorageBufferLengths() const {
        return dynamic_storage_buffer_lengths_;
    }

  protected:
    ~BindGroup() override;

    void DeleteThis() override;

  private:
    void DestroyImpl() override;

    Ref<SamplerHeapCacheEntry> sampler_entry_;
    ShaderVisibleDescriptorSpan view_span_;
    StagingDescriptorBlock view_block_;
    std::vector<uint32_t> dynamic_storage_buffer_lengths_;
};

}  // namespace vorn::native::d3d12

#endif  // SRC_VORN_NATIVE_D3D12_BIND_GROUP_D3D12_H_
