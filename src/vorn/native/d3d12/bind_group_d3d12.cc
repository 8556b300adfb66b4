// BindGroup: a bind group's CPU descriptors, written once, and their copies in the shader-visible
// heaps.

#include "vorn/native/d3d12/bind_group_d3d12.h"

#include <mutex>
#include <utility>

#include "vorn/native/bind_group_layout.h"
#include "vorn/native/bind_group_layout_internal.h"
#include "vorn/native/d3d12/bind_group_layout_d3d12.h"
#include "vorn/native/d3d12/buffer_d3d12.h"
#include "vorn/native/d3d12/device_d3d12.h"
#include "vorn/native/d3d12/texture_d3d12.h"
#include "vorn/native/d3d12/texture_view_d3d12.h"

namespace vorn::native::d3d12 {

// Builds a bind group's descriptors in CPU-only staging memory at creation and copies them to a
// shader-visible heap when a command list needs them. Create hands over to the layout, which
// supplies the storage and the staging block and then calls the constructor to fill one slot for
// each non-dynamic texture or buffer. Later the Ensure methods put views and samplers into the
// current heaps, and the table starts are meaningful after those calls succeed. Teardown runs the
// other way: DestroyImpl returns the staging block, and DeleteThis returns the storage to the
// layout.
ResultOrError<Ref<BindGroup>> BindGroup::Create(Device* device,
                                                const WGPUBindGroupDescriptor* descriptor) {
    // The descriptor names the API-level layout; the descriptor offsets, allocators and slab
    // belong to the internal layout behind it, so the cast to the Direct3D 12 type is made on that
    // one.
    auto* layout = static_cast<BindGroupLayout*>(
        reinterpret_cast<BindGroupLayoutBase*>(descriptor->layout)->GetInternalBindGroupLayout());
    return layout->AllocateBindGroup(device, descriptor);
}

// Writes the staging descriptors once. When the layout has no view descriptors, view_block is
// empty and view_descriptor_size is 0; that is harmless because every non-dynamic binding is then
// a sampler and the loop skips it before computing a handle.
BindGroup::BindGroup(Device* device,
                     const WGPUBindGroupDescriptor* descriptor,
                     void* binding_data,
                     uint32_t view_descriptor_size,
                     StagingDescriptorBlock view_block)
    : BindGroupBase(device, descriptor, binding_data), view_block_(view_block) {
    const auto* layout = static_cast<const BindGroupLayout*>(GetLayout());
    ID3D12Device* native = device->GetD3D12Device();
    uint32_t dynamic_count = layout->GetDynamicBufferCount();
    // Dynamic buffers hold the lowest binding indices and are bound as root descriptors, so they
    // have no slot. Their entry in the offsets table stays 0, and including them here would write
    // over the descriptor in slot 0.
    for (BindingIndex index = dynamic_count; index < layout->GetBindingCount(); ++index) {
        const BindingInfo& info = layout->GetBindingInfo(index);
        // Samplers go through the sampler heap cache.
        if (info.bindingType == BindingInfoType::Sampler) {
            continue;
        }
        // The offset counts descriptors, not bytes, so the heap's descriptor size is needed to
        // scale it: with a size of 32, offset 3 lies 96 bytes past the block's base.
        D3D12_CPU_DESCRIPTOR_HANDLE handle =
            view_block_.OffsetFrom(view_descriptor_size, layout->GetDescriptorOffsets()[index]);
        if (info.bindingType == BindingInfoType::Texture ||
            info.bindingType == BindingInfoType::StorageTexture) {
            auto* view = static_cast<TextureView*>(GetBindingAsTextureView(index));
            ID3D12Resource* resource = view->GetD3D12Texture()->GetD3D12Resource();
            // A destroyed texture has no resource; a submit that uses the group is refused.
            if (resource == nullptr) {
                // The slot is left unwritten but still counted, so the other bindings keep the
                // offsets that the layout gave them.
                continue;
            }
            // This choice between UAV and SRV must match RangeTypeOf in the layout, since the root
            // signature's ranges declare the kind of descriptor expected in each slot.
            if (info.bindingType == BindingInfoType::StorageTexture &&
                info.storageTexture.access != WGPUStorageTextureAccess_ReadOnly) {
                D3D12_UNORDERED_ACCESS_VIEW_DESC desc = view->GetUnorderedAccessViewDesc();
                native->CreateUnorderedAccessView(resource, nullptr, &desc, handle);
            } else {
                native->CreateShaderResourceView(resource, &view->GetShaderResourceViewDesc(),
                                                 handle);
            }
            continue;
        }
        if (info.bindingType != BindingInfoType::Buffer) {
            continue;
        }
        BufferBinding binding = GetBindingAsBufferBinding(index);
        auto* buffer = static_cast<Buffer*>(binding.buffer);
        ID3D12Resource* resource = buffer->GetD3D12Resource();
        // A destroyed buffer has no resource; a submit that uses the group is refused.
        if (resource == nullptr) {
            continue;
        }
        switch (info.buffer.type) {
            case WGPUBufferBindingType_Uniform: {
                D3D12_CONSTANT_BUFFER_VIEW_DESC desc = {};
                desc.BufferLocation = resource->GetGPUVirtualAddress() + binding.offset;
                // Direct3D 12 requires a constant buffer view's size to be a multiple of 256, so
                // it is rounded up: 20 becomes 256, 256 stays 256 and 300 becomes 512.
                desc.SizeInBytes = (static_cast<uint32_t>(binding.size) + 255) & ~255u;
                native->CreateConstantBufferView(&desc, handle);
                break;
            }
            case WGPUBufferBindingType_ReadOnlyStorage: {
                D3D12_SHADER_RESOURCE_VIEW_DESC desc = {};
                desc.Format = DXGI_FORMAT_R32_TYPELESS;
                desc.ViewDimension = D3D12_SRV_DIMENSION_BUFFER;
                desc.Shader4ComponentMapping = D3D12_DEFAULT_SHADER_4_COMPONENT_MAPPING;
                // A raw view counts in 4-byte elements, so byte values are divided by 4: offset
                // 256 and size 64 give first element 64 and 16 elements.
                desc.Buffer.FirstElement = binding.offset / 4;
                desc.Buffer.NumElements = static_cast<UINT>(binding.size / 4);
                desc.Buffer.StructureByteStride = 0;
                desc.Buffer.Flags = D3D12_BUFFER_SRV_FLAG_RAW;
                native->CreateShaderResourceView(resource, &desc, handle);
                break;
            }
            // Every buffer type other than uniform and read-only storage is writable here, the
            // same split as in RangeTypeOf. The view is raw, with the same 4-byte units as the
            // read-only case.
            default: {
                D3D12_UNORDERED_ACCESS_VIEW_DESC desc = {};
                desc.Format = DXGI_FORMAT_R32_TYPELESS;
                desc.ViewDimension = D3D12_UAV_DIMENSION_BUFFER;
                desc.Buffer.FirstElement = binding.offset / 4;
                desc.Buffer.NumElements = static_cast<UINT>(binding.size / 4);
                desc.Buffer.StructureByteStride = 0;
                desc.Buffer.CounterOffsetInBytes = 0;
                desc.Buffer.Flags = D3D12_BUFFER_UAV_FLAG_RAW;
                native->CreateUnorderedAccessView(resource, nullptr, &desc, handle);
                break;
            }
        }
    }
    dynamic_storage_buffer_lengths_.reserve(
        layout->GetBindingCountInfo().dynamicStorageBufferCount);
    // Only storage buffers add a length, so a position in this list is not a binding index. With
    // dynamic bindings uniform, storage, storage, the list holds the sizes of bindings 1 and 2 at
    // positions 0 and 1.
    for (BindingIndex index = 0; index < dynamic_count; ++index) {
        if (layout->IsStorageBufferBinding(index)) {
            dynamic_storage_buffer_lengths_.push_back(
                static_cast<uint32_t>(GetBindingAsBufferBinding(index).size));
        }
    }
}

BindGroup::~BindGroup() = default;

// Reuses the group's span while the allocator still counts it as current; otherwise takes a new
// span and copies the staging block into it. On false nothing is copied, and
// RootBindingTracker::Apply switches to another heap and calls again.
bool BindGroup::EnsureViewsInShaderVisibleHeap(ShaderVisibleDescriptorAllocator* view_allocator) {
    const auto* layout = static_cast<const BindGroupLayout*>(GetLayout());
    uint32_t count = layout->GetViewDescriptorCount();
    if (count == 0) {
        return true;
    }
    {
        std::lock_guard<std::mutex> lock(view_allocator->mutex);
        if (view_allocator->IsSpanCurrent(view_span_)) {
            return true;
        }
    }
    D3D12_CPU_DESCRIPTOR_HANDLE cpu_handle;
    auto* device = static_cast<Device*>(GetDevice());
    {
        std::lock_guard<std::mutex> lock(view_allocator->mutex);
        if (!view_allocator->AllocateShaderVisibleDescriptors(
                count, device->GetPendingCommandSerial(), &cpu_handle, &view_span_)) {
            return false;
        }
    }
    // The staging block and the new span are both contiguous, so one call copies all slots in
    // order. The source has to be the staging copy, because Direct3D 12 does not allow copying
    // from a shader-visible heap.
    device->GetD3D12Device()->CopyDescriptorsSimple(
        count, cpu_handle, view_block_.GetBaseDescriptor(), D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV);
    return true;
}

bool BindGroup::EnsureSamplersInShaderVisibleHeap(
    Device* device,
    ShaderVisibleDescriptorAllocator* sampler_allocator) {
    // The entry stays null for a layout without samplers, and there is then nothing to place.
    if (sampler_entry_ == nullptr) {
        return true;
    }
    return sampler_entry_->EnsureShaderVisible(device, sampler_allocator);
}

D3D12_GPU_DESCRIPTOR_HANDLE BindGroup::GetSamplerTableStart() const {
    return sampler_entry_ != nullptr ? sampler_entry_->GetTableStart()
                                     : D3D12_GPU_DESCRIPTOR_HANDLE{0};
}

// Called after construction, because the cache lookup in AllocateBindGroup takes the finished
// group as its argument.
void BindGroup::AttachSamplerEntry(Ref<SamplerHeapCacheEntry> entry) {
    sampler_entry_ = std::move(entry);
}

void BindGroup::DestroyImpl() {
    BindGroupBase::DestroyImpl();
    // Runs for groups without views too; ReleaseViewBlock ignores a block that is not valid.
    static_cast<BindGroupLayout*>(GetLayout())->ReleaseViewBlock(&view_block_);
}

void BindGroup::DeleteThis() {
    // The layout owns the group's storage, so it must outlive the group's destruction.
    Ref<BindGroupLayout> layout(static_cast<BindGroupLayout*>(GetLayout()));
    // Taken before the base call, after which the object must not be touched. The group was
    // constructed at the very start of its block, so this address is the one the slab allocator
    // handed out.
    void* storage = this;
    BindGroupBase::DeleteThis();
    layout->FreeBindGroupStorage(storage);
}

}  // namespace vorn::native::d3d12
