// BindGroupLayout: the Direct3D 12 form of a bind group layout: shader registers, descriptor
// places and ranges, and the memory of its bind groups.

#ifndef SRC_VORN_NATIVE_D3D12_BIND_GROUP_LAYOUT_D3D12_H_
#define SRC_VORN_NATIVE_D3D12_BIND_GROUP_LAYOUT_D3D12_H_

#include <cstdint>
#include <mutex>
#include <vector>

#include "vorn/common/slab_allocator.h"
#include "vorn/native/bind_group_layout_internal.h"
#include "vorn/platform/d3d_headers/d3d_headers.h"

namespace vorn::native::d3d12 {

// Declares the layout that both describes its groups' descriptors and owns the memory they live
// in. The tables are filled in the constructor and only read afterwards, while the allocators keep
// changing as groups come and go. Each successful allocation is later matched by a view block
// release and a storage release.
class BindGroup;
class Device;
class StagingDescriptorBlock;
struct LockedStagingDescriptorAllocator;

/// The register space that the root signature replaces with the group's index.
inline constexpr uint32_t kRegisterSpacePlaceholder = 0xFFFFFFF0;

class BindGroupLayout final : public BindGroupLayoutInternalBase {
  public:
    static Ref<BindGroupLayout> Create(Device* device,
                                       const WGPUBindGroupLayoutDescriptor* descriptor);

    ResultOrError<Ref<BindGroup>> AllocateBindGroup(Device* device,
                                                    const WGPUBindGroupDescriptor* descriptor);
    // Takes the view allocator's mutex, so the caller must not hold it.
    void ReleaseViewBlock(StagingDescriptorBlock* view_block);
    // The group in the storage must already be destroyed, since the block can be handed out again
    // at once.
    void FreeBindGroupStorage(void* storage);

    /// A non-dynamic binding's descriptor index in its group's view or sampler block.
    const std::vector<uint32_t>& GetDescriptorOffsets() const { return descriptor_offsets_; }
    uint32_t GetShaderRegister(BindingIndex index) const { return shader_registers_[index]; }
    uint32_t GetViewDescriptorCount() const { return view_descriptor_count_; }
    uint32_t GetSamplerDescriptorCount() const { return sampler_descriptor_count_; }
    const std::vector<D3D12_DESCRIPTOR_RANGE1>& GetViewDescriptorRanges() const {
        return view_ranges_;
    }
    const std::vector<D3D12_DESCRIPTOR_RANGE1>& GetSamplerDescriptorRanges() const {
        return sampler_ranges_;
    }
    LockedStagingDescriptorAllocator* GetSamplerStagingAllocator() const {
        return sampler_allocator_;
    }

  protected:
    ~BindGroupLayout() override;

  private:
    BindGroupLayout(Device* device, const WGPUBindGroupLayoutDescriptor* descriptor);

    // Indexed by binding. Entries of dynamic buffers stay 0 and mean nothing.
    std::vector<uint32_t> descriptor_offsets_;
    std::vector<uint32_t> shader_registers_;
    uint32_t view_descriptor_count_ = 0;
    uint32_t sampler_descriptor_count_ = 0;
    // Ranges in table order, with neighbouring registers of one type merged in part, so there can
    // be fewer ranges than descriptors.
    std::vector<D3D12_DESCRIPTOR_RANGE1> view_ranges_;
    std::vector<D3D12_DESCRIPTOR_RANGE1> sampler_ranges_;
    // Guards bind_group_allocator_, the slab shared by all groups of this layout.
    std::mutex bind_group_allocator_mutex_;
    SlabAllocator bind_group_allocator_;
    LockedStagingDescriptorAllocator* sampler_allocator_ = nullptr;
    LockedStagingDescriptorAllocator* view_allocator_ = nullptr;
};

}  // namespace vorn::native::d3d12

#endif  // SRC_VORN_NATIVE_D3D12_BIND_GROUP_LAYOUT_D3D12_H_
