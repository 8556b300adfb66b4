// BindGroupLayout: the Direct3D 12 form of a bind group layout: shader registers, descriptor
// places and ranges, and the memory of its bind groups.

#include "vorn/native/d3d12/bind_group_layout_d3d12.h"

#include <algorithm>

#include "vorn/native/d3d12/bind_group_d3d12.h"
#include "vorn/native/d3d12/device_d3d12.h"
#include "vorn/native/d3d12/staging_descriptor_allocator.h"

namespace vorn::native::d3d12 {
namespace {

// Turns a bind group layout into shader registers, descriptor offsets and root signature ranges,
// and serves as the allocator for its groups. The constructor walks the bindings once, filling the
// tables and totals, and then asks the device for staging allocators that suit those totals.
// AllocateBindGroup gathers a staging block, slab storage and, where needed, a sampler entry.
// ReleaseViewBlock and FreeBindGroupStorage take the first two back when a group ends. The staging
// allocator and the slab are each used under their own mutex.
constexpr size_t kBindGroupSlabBytes = 4096;

// Picks the range kind for a binding. The BindGroup constructor makes the same choice when it
// writes descriptors, so a change here needs the matching change there.
D3D12_DESCRIPTOR_RANGE_TYPE RangeTypeOf(const BindingInfo& info) {
    switch (info.bindingType) {
        case BindingInfoType::Buffer:
            switch (info.buffer.type) {
                case WGPUBufferBindingType_Uniform:
                    return D3D12_DESCRIPTOR_RANGE_TYPE_CBV;
                case WGPUBufferBindingType_ReadOnlyStorage:
                    return D3D12_DESCRIPTOR_RANGE_TYPE_SRV;
                default:
                    return D3D12_DESCRIPTOR_RANGE_TYPE_UAV;
            }
        case BindingInfoType::Sampler:
            return D3D12_DESCRIPTOR_RANGE_TYPE_SAMPLER;
        case BindingInfoType::StorageTexture:
            return info.storageTexture.access == WGPUStorageTextureAccess_ReadOnly
                       ? D3D12_DESCRIPTOR_RANGE_TYPE_SRV
                       : D3D12_DESCRIPTOR_RANGE_TYPE_UAV;
        case BindingInfoType::Texture:
        case BindingInfoType::ExternalTexture:
        default:
            return D3D12_DESCRIPTOR_RANGE_TYPE_SRV;
    }
}

D3D12_DESCRIPTOR_RANGE_FLAGS RangeFlagsOf(const BindingInfo& info) {
    switch (info.bindingType) {
        case BindingInfoType::Buffer:
            // Volatile data lets buffer contents change after the table is set. The descriptors
            // themselves are static, but the flag keeps the bounds checks that a driver could
            // otherwise drop for static buffer descriptors.
            return D3D12_DESCRIPTOR_RANGE_FLAG_DATA_VOLATILE |
                   D3D12_DESCRIPTOR_RANGE_FLAG_DESCRIPTORS_STATIC_KEEPING_BUFFER_BOUNDS_CHECKS;
        case BindingInfoType::Sampler:
            // Samplers refer to no data, and Direct3D 12 rejects the data flags on sampler ranges.
            return D3D12_DESCRIPTOR_RANGE_FLAG_NONE;
        default:
            return D3D12_DESCRIPTOR_RANGE_FLAG_DATA_VOLATILE;
    }
}

// One block holds the group object and its binding data right after it, which is how
// AllocateBindGroup finds the data pointer.
uint32_t BindGroupBlockSize(size_t binding_data_size) {
    return static_cast<uint32_t>(sizeof(BindGroup) + binding_data_size);
}

}  // namespace

Ref<BindGroupLayout> BindGroupLayout::Create(Device* device,
                                             const WGPUBindGroupLayoutDescriptor* descriptor) {
    return AcquireRef(new BindGroupLayout(device, descriptor));
}

// A group larger than a slab still gets one block per slab.
BindGroupLayout::BindGroupLayout(Device* device, const WGPUBindGroupLayoutDescriptor* descriptor)
    : BindGroupLayoutInternalBase(device, descriptor, Tracking::TrackedByBackend),
      bind_group_allocator_(
          std::max<size_t>(kBindGroupSlabBytes / BindGroupBlockSize(GetBindingDataSize()), 1),
          BindGroupBlockSize(GetBindingDataSize()),
          8) {
    BindingIndex count = GetBindingCount();
    descriptor_offsets_.assign(count, 0);
    shader_registers_.assign(count, 0);
    uint32_t dynamic_count = GetDynamicBufferCount();
    for (BindingIndex index = 0; index < count; ++index) {
        const BindingInfo& info = GetBindingInfo(index);
        shader_registers_[index] = info.binding;
        // Dynamic buffers become root descriptors, so they keep their register but take no table
        // slot and no range.
        if (index < dynamic_count) {
            continue;
        }
        D3D12_DESCRIPTOR_RANGE_TYPE type = RangeTypeOf(info);
        bool is_sampler = type == D3D12_DESCRIPTOR_RANGE_TYPE_SAMPLER;
        // Views and samplers must live in separate heaps, so each has its own count and its
        // offsets start at 0. Bindings texture, sampler, texture get offsets 0, 0 and 1.
        uint32_t& counter = is_sampler ? sampler_descriptor_count_ : view_descriptor_count_;
        descriptor_offsets_[index] = counter++;

        D3D12_DESCRIPTOR_RANGE1 range = {};
        range.RangeType = type;
        range.NumDescriptors = 1;
        range.BaseShaderRegister = shader_registers_[index];
        range.RegisterSpace = kRegisterSpacePlaceholder;
        range.Flags = RangeFlagsOf(info);
        // Appending places each range straight after the one before it. Offsets are handed out in
        // this same loop, so table order and staging block order agree.
        range.OffsetInDescriptorsFromTableStart = D3D12_DESCRIPTOR_RANGE_OFFSET_APPEND;
        std::vector<D3D12_DESCRIPTOR_RANGE1>& ranges = is_sampler ? sampler_ranges_ : view_ranges_;
        // Only lists of two or more ranges grow their last range; a first range stays alone.
        if (ranges.size() >= 2) {
            // With four textures at registers 0 to 3, the first two each get a range, and the next
            // two extend the second, giving one range of 1 descriptor and one of 3.
            D3D12_DESCRIPTOR_RANGE1& last = ranges.back();
            if (last.RangeType == range.RangeType &&
                last.BaseShaderRegister + last.NumDescriptors == range.BaseShaderRegister) {
                ++last.NumDescriptors;
                continue;
            }
        }
        ranges.push_back(range);
    }
    // The allocators are chosen by descriptor count, so this has to follow the loop that settles
    // both totals.
    view_allocator_ = device->GetViewStagingDescriptorAllocator(view_descriptor_count_);
    sampler_allocator_ = device->GetSamplerStagingDescriptorAllocator(sampler_descriptor_count_);
    // Last: an allocation that fails ends the construction, and the device must not keep it.
    TrackInDevice();
}

BindGroupLayout::~BindGroupLayout() = default;

ResultOrError<Ref<BindGroup>> BindGroupLayout::AllocateBindGroup(
    Device* device,
    const WGPUBindGroupDescriptor* descriptor) {
    StagingDescriptorBlock view_block;
    uint32_t view_descriptor_size = 0;
    if (view_descriptor_count_ != 0) {
        if (view_allocator_ == nullptr) {
            return VORN_INTERNAL_ERROR("No staging descriptor allocator for %u views.",
                                       view_descriptor_count_);
        }
        // Held to the end of this block only. ReleaseViewBlock locks the same mutex, so the
        // failure path below would deadlock if the lock were still held.
        std::lock_guard<std::mutex> lock(view_allocator_->mutex);
        VORN_TRY_ASSIGN(view_block, view_allocator_->allocator.AllocateCPUDescriptors());
        view_descriptor_size = view_allocator_->allocator.GetDescriptorSize();
    }
    void* storage = nullptr;
    {
        std::lock_guard<std::mutex> lock(bind_group_allocator_mutex_);
        storage = bind_group_allocator_.Allocate();
    }
    if (storage == nullptr) {
        // No group exists yet to own the staging block, so it is given back by hand.
        ReleaseViewBlock(&view_block);
        return VORN_OUT_OF_MEMORY_ERROR("Out of memory for a bind group.");
    }
    void* binding_data = static_cast<uint8_t*>(storage) + sizeof(BindGroup);
    Ref<BindGroup> group = AcquireRef(new (storage) BindGroup(device, descriptor, binding_data,
                                                              view_descriptor_size, view_block));
    // Samplers come last because the cache needs a constructed group. The group already holds its
    // storage and view block by now, so an early return just drops its reference.
    if (sampler_descriptor_count_ != 0) {
        if (sampler_allocator_ == nullptr) {
            return VORN_INTERNAL_ERROR("No staging descriptor allocator for %u samplers.",
                                       sampler_descriptor_count_);
        }
        VORN_TRY_ASSIGN(
            Ref<SamplerHeapCacheEntry> entry,
            device->GetSamplerHeapCache()->GetOrCreate(group.Get(), sampler_allocator_));
        group->AttachSamplerEntry(std::move(entry));
    }
    return group;
}

void BindGroupLayout::ReleaseViewBlock(StagingDescriptorBlock* view_block) {
    // A group without views carries a default block that was never allocated, and the check lets
    // callers skip that distinction.
    if (view_block->IsValid() && view_allocator_ != nullptr) {
        std::lock_guard<std::mutex> lock(view_allocator_->mutex);
        view_allocator_->allocator.Deallocate(view_block);
    }
}

void BindGroupLayout::FreeBindGroupStorage(void* storage) {
    std::lock_guard<std::mutex> lock(bind_group_allocator_mutex_);
    bind_group_allocator_.Deallocate(storage);
}

}  // namespace vorn::native::d3d12
