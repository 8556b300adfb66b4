// ResourceAllocatorManager: the memory of every buffer and texture, placed in shared heaps or
// committed, held until the work that used it has completed.

#include "vorn/native/d3d12/resource_allocator_manager.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "vorn/native/d3d/d3d_error.h"
#include "vorn/native/d3d/dxgi_format.h"
#include "vorn/native/d3d12/device_d3d12.h"
#include "vorn/native/d3d12/physical_device_d3d12.h"
#include "vorn/native/toggles.h"

namespace vorn::native::d3d12 {
namespace {

// Hands out D3D12 memory for buffers and textures and takes it back once the GPU is done with it.
// AllocateMemory adjusts the descriptor, tries to place the resource in a block of a shared heap,
// and falls back to a committed resource when no block is offered. Each heap category has its own
// chain: a buddy allocator over a pool over a HeapAllocator, which makes the actual heaps.
// Deallocate only queues memory under the pending serial, and Tick returns it when that serial has
// completed. CategoryFor picks the chain both when allocating and when freeing, so both calls must
// reach the same answer.
constexpr uint64_t kMaxHeapSize = 32ull * 1024 * 1024 * 1024;  // 32 GiB
constexpr uint64_t kMinHeapSize = 4ull * 1024 * 1024;          // 4 MiB
// GetResourceAllocationInfo reports a descriptor it can't accept with a size of all one bits, not
// with an HRESULT, so callers must compare against this value.
constexpr uint64_t kInvalidSize = std::numeric_limits<uint64_t>::max();

D3D12_HEAP_TYPE HeapTypeOf(ResourceHeapCategory category) {
    switch (category) {
        case ResourceHeapCategory::ReadbackAny:
        case ResourceHeapCategory::ReadbackBuffers:
            return D3D12_HEAP_TYPE_READBACK;
        case ResourceHeapCategory::UploadAny:
        case ResourceHeapCategory::UploadBuffers:
            return D3D12_HEAP_TYPE_UPLOAD;
        default:
            return D3D12_HEAP_TYPE_DEFAULT;
    }
}

// Resource heap tier 1 does not let buffers, plain textures and attachment textures share a heap,
// so each of those categories restricts its heaps to one kind. The "Any" categories take the
// default branch and are only chosen on tier 2 and above.
D3D12_HEAP_FLAGS HeapFlagsOf(ResourceHeapCategory category) {
    switch (category) {
        case ResourceHeapCategory::ReadbackBuffers:
        case ResourceHeapCategory::UploadBuffers:
        case ResourceHeapCategory::DefaultBuffers:
            return D3D12_HEAP_FLAG_ALLOW_ONLY_BUFFERS;
        case ResourceHeapCategory::DefaultPlainTextures:
            return D3D12_HEAP_FLAG_ALLOW_ONLY_NON_RT_DS_TEXTURES;
        case ResourceHeapCategory::DefaultAttachmentTextures:
            return D3D12_HEAP_FLAG_ALLOW_ONLY_RT_DS_TEXTURES;
        default:
            return D3D12_HEAP_FLAG_ALLOW_ALL_BUFFERS_AND_TEXTURES;
    }
}

bool IsDepthFormat(DXGI_FORMAT format) {
    return format == DXGI_FORMAT_D16_UNORM || format == DXGI_FORMAT_D24_UNORM_S8_UINT ||
           format == DXGI_FORMAT_D32_FLOAT || format == DXGI_FORMAT_D32_FLOAT_S8X24_UINT;
}

// Rounds up by division, so the alignment need not be a power of two, but it must not be zero. For
// example, 1025 aligned to 4 gives 1028.
uint64_t AlignUp(uint64_t value, uint64_t alignment) {
    return (value + alignment - 1) / alignment * alignment;
}

}  // namespace

// Chooses the category by arithmetic on the heap type, so it depends on the order of both enums:
// DEFAULT is 1, UPLOAD is 2 and READBACK is 3. The result indexes the allocator arrays, so
// reordering ResourceHeapCategory would send resources to heaps of the wrong type.
ResourceHeapCategory CategoryFor(D3D12_RESOURCE_DIMENSION dimension,
                                 D3D12_HEAP_TYPE heap_type,
                                 D3D12_RESOURCE_FLAGS flags,
                                 uint32_t resource_heap_tier) {
    uint32_t type = static_cast<uint32_t>(heap_type);
    if (resource_heap_tier >= 2) {
        // DEFAULT gives 3 - 1 = 2, DefaultAny; UPLOAD gives 1, UploadAny; READBACK gives 0,
        // ReadbackAny.
        return static_cast<ResourceHeapCategory>(3 - type);
    }
    if (dimension == D3D12_RESOURCE_DIMENSION_BUFFER) {
        // The same mapping moved up by three: DEFAULT gives 6 - 1 = 5, DefaultBuffers, and
        // READBACK gives 3, ReadbackBuffers.
        return static_cast<ResourceHeapCategory>(6 - type);
    }
    if ((flags & (D3D12_RESOURCE_FLAG_ALLOW_DEPTH_STENCIL |
                  D3D12_RESOURCE_FLAG_ALLOW_RENDER_TARGET)) != 0) {
        return ResourceHeapCategory::DefaultAttachmentTextures;
    }
    return ResourceHeapCategory::DefaultPlainTextures;
}

// Estimates the texture's size in 64 KiB tiles and in linear rows, and turns any shortfall of the
// linear size into whole layers. With 1025 x 1025 texels of 4 bytes, 2 layers, one mip and one
// sample, the tiled size is 9 x 17 tiles, or 10027008 bytes, and the linear size is 8454144. The
// gap of 1572864 is less than one layer of 4227072, so the result is 1.
uint32_t ExtraArrayLayersForTiledLayout(const D3D12_RESOURCE_DESC& desc, uint32_t bytes_per_block) {
    // A tile is 65536 bytes whatever the format; only its shape changes. At 4 bytes per block it
    // has 128 rows of 512 bytes.
    uint32_t tile_rows = bytes_per_block == 1 ? 256 : (bytes_per_block <= 4 ? 128 : 64);
    uint32_t tile_width_bytes = 65536 / tile_rows;
    uint32_t width = static_cast<uint32_t>(desc.Width);
    uint32_t height = desc.Height;
    uint32_t array_layers = desc.DepthOrArraySize;
    uint32_t mip_levels = desc.MipLevels;
    uint32_t layers = desc.SampleDesc.Count * array_layers;
    if (layers < 2) {
        return 0;
    }
    // Level 1 and the stack of smaller levels are counted side by side below level 0, so only the
    // taller of the two adds height. A height of 16 with 5 mips gives level 1 = 8 and rest = 4 + 2
    // + 1 = 7, so the chain is 16 + 8 = 24 rows.
    uint32_t level1 = mip_levels >= 2 ? std::max(height >> 1, 1u) : 0;
    uint32_t rest = 0;
    for (uint32_t level = 2; level < mip_levels; ++level) {
        rest += std::max(height >> level, 1u);
    }
    uint32_t chain_height = static_cast<uint32_t>(AlignUp(height + std::max(level1, rest), 4));
    uint32_t row_bytes = width * bytes_per_block;
    uint32_t tile_columns = (row_bytes + tile_width_bytes - 1) / tile_width_bytes;
    uint32_t tile_row_count = (chain_height * layers + tile_rows - 1) / tile_rows;
    uint64_t tiled_size = uint64_t{tile_columns * tile_row_count} * 65536;
    uint64_t linear_size = AlignUp(uint64_t{chain_height} * row_bytes, 16384) * layers;
    // Both sizes are compared after scaling by 1/256 and rounding up to 4096, so a small gap can
    // vanish. For 300 x 300 texels of 4 bytes and 2 layers, 983040 tiled and 720896 linear bytes
    // both become 4096, and no layer is added.
    uint64_t tiled_figure = AlignUp(tiled_size / 256, 4096);
    uint64_t linear_figure = AlignUp(linear_size / 256, 4096);
    if (linear_figure >= tiled_figure) {
        return 0;
    }
    // Getting here means linear_size is below tiled_size, so the subtraction can't wrap. A layer's
    // share includes all its samples, and the division rounds up so that a partial layer still
    // counts as one.
    uint64_t layer_size = linear_size / array_layers;
    return static_cast<uint32_t>((tiled_size - linear_size + layer_size - 1) / layer_size);
}

// --- Heap allocator ------------------------------------------------------------------------------

HeapAllocator::HeapAllocator(Device* device,
                             D3D12_HEAP_TYPE heap_type,
                             D3D12_HEAP_FLAGS heap_flags,
                             MemorySegment segment)
    : device_(device), heap_type_(heap_type), heap_flags_(heap_flags), segment_(segment) {}

HeapAllocator::~HeapAllocator() = default;

// Creates a heap and registers it with the residency manager. The returned object owns the heap,
// and the LRU is given only a raw pointer to it.
ResultOrError<std::unique_ptr<ResourceHeapBase>> HeapAllocator::AllocateResourceHeap(
    uint64_t size) {
    D3D12_HEAP_DESC desc = {};
    desc.SizeInBytes = size;
    desc.Properties.Type = heap_type_;
    desc.Properties.CPUPageProperty = D3D12_CPU_PAGE_PROPERTY_UNKNOWN;
    desc.Properties.MemoryPoolPreference = D3D12_MEMORY_POOL_UNKNOWN;
    // A heap's alignment must cover the strictest resource placed in it. Multisampled textures
    // need 4 MiB by default, so heaps use that unless the toggle lowers such textures to 64 KiB;
    // CreatePlacedResource tests the same toggle and the two must agree.
    desc.Alignment = device_->IsToggleEnabled(Toggle::D3D12Use64KBAlignedMSAATexture)
                         ? D3D12_DEFAULT_RESOURCE_PLACEMENT_ALIGNMENT
                         : D3D12_DEFAULT_MSAA_RESOURCE_PLACEMENT_ALIGNMENT;
    desc.Flags = heap_flags_;
    // Room in the segment's budget is made before the heap exists, because a new heap counts
    // against that budget as soon as it is created.
    VORN_TRY(device_->GetResidencyManager()->EnsureCanAllocate(size, segment_));
    ComPtr<ID3D12Heap> heap;
    VORN_TRY(d3d::CheckOutOfMemoryHRESULTImpl(
        device_->GetD3D12Device()->CreateHeap(&desc, IID_PPV_ARGS(&heap)),
        "ID3D12Device::CreateHeap"));
    auto result = std::make_unique<Heap>(ComPtr<ID3D12Pageable>(heap), segment_, size);
    device_->GetResidencyManager()->AppendToLRU(result.get());
    return std::unique_ptr<ResourceHeapBase>(std::move(result));
}

// The wrapper is destroyed on return, while the device keeps a reference to the D3D12 heap itself,
// so commands still in flight don't lose their memory.
void HeapAllocator::DeallocateResourceHeap(std::unique_ptr<ResourceHeapBase> heap) {
    auto* d3d12_heap = static_cast<Heap*>(heap.get());
    device_->KeepUntilCompleted(ComPtr<IUnknown>(d3d12_heap->GetD3D12Pageable()));
}

// --- Manager -------------------------------------------------------------------------------------

ResourceAllocatorManager::ResourceAllocatorManager(Device* device) : device_(device) {
    // With the toggle off the device is treated as tier 1, whatever it reports. The value must
    // stay fixed afterwards, since Tick recomputes categories from it.
    resource_heap_tier_ = device->IsToggleEnabled(Toggle::UseD3D12ResourceHeapTier2)
                              ? device->GetDeviceInfo().resourceHeapTier
                              : 1;
    D3D12_HEAP_FLAGS extra = device->IsToggleEnabled(Toggle::D3D12CreateNotZeroedHeap)
                                 ? D3D12_HEAP_FLAG_CREATE_NOT_ZEROED
                                 : D3D12_HEAP_FLAG_NONE;
    // Builds all eight chains, though a given tier uses only some of them. Each layer holds a raw
    // pointer to the one below, so the lower layers must outlive the upper ones; the member order
    // in the class ensures this on destruction.
    for (uint32_t index = 0; index < kResourceHeapCategoryCount; ++index) {
        auto category = static_cast<ResourceHeapCategory>(index);
        D3D12_HEAP_TYPE type = HeapTypeOf(category);
        heap_allocators_[index] = std::make_unique<HeapAllocator>(
            device, type, HeapFlagsOf(category) | extra, GetMemorySegment(type));
        pooled_heap_allocators_[index] =
            std::make_unique<PooledResourceMemoryAllocator>(heap_allocators_[index].get());
        sub_allocators_[index] = std::make_unique<BuddyMemoryAllocator>(
            kMaxHeapSize, kMinHeapSize, pooled_heap_allocators_[index].get());
    }
}

// Ticking with the largest serial frees every queued allocation regardless of GPU progress, so the
// caller must have finished the device's work first. It runs before the pools are emptied because
// freeing blocks can hand heaps back to them.
ResourceAllocatorManager::~ResourceAllocatorManager() {
    Tick(std::numeric_limits<ExecutionSerial>::max());
    for (auto& pool : pooled_heap_allocators_) {
        pool->DestroyPool();
    }
}

// With unified memory there is a single segment to budget. Otherwise pool L1 is the adapter's own
// video memory and L0 is system memory, so on a discrete GPU upload and readback heaps are
// NonLocal.
MemorySegment ResourceAllocatorManager::GetMemorySegment(D3D12_HEAP_TYPE heap_type) const {
    if (device_->GetDeviceInfo().isUma) {
        return MemorySegment::Local;
    }
    D3D12_HEAP_PROPERTIES properties =
        device_->GetD3D12Device()->GetCustomHeapProperties(0, heap_type);
    return properties.MemoryPoolPreference == D3D12_MEMORY_POOL_L1 ? MemorySegment::Local
                                                                   : MemorySegment::NonLocal;
}

// An error from the placed path ends the allocation at once; only an Invalid result, meaning no
// block was offered, leads on to a committed resource. If that is Invalid too, the caller gets an
// out-of-memory error.
ResultOrError<ResourceHeapAllocation> ResourceAllocatorManager::AllocateMemory(
    D3D12_HEAP_TYPE heap_type,
    const D3D12_RESOURCE_DESC& descriptor,
    D3D12_RESOURCE_STATES initial_state,
    uint32_t bytes_per_block,
    bool force_committed) {
    D3D12_CLEAR_VALUE zero = {};
    zero.Format = descriptor.Format;
    bool depth_skipped =
        device_->IsToggleEnabled(Toggle::D3D12DontSetClearValueOnDepthTextureCreation) &&
        IsDepthFormat(descriptor.Format);
    const D3D12_CLEAR_VALUE* clear_value = nullptr;
    // D3D12 accepts an optimized clear value only for render targets and depth-stencil textures,
    // and its format can't be typeless. In all other cases the pointer must stay null or creation
    // fails.
    if (!depth_skipped && !d3d::IsTypelessDXGIFormat(descriptor.Format) &&
        descriptor.Dimension != D3D12_RESOURCE_DIMENSION_BUFFER &&
        (descriptor.Flags & (D3D12_RESOURCE_FLAG_ALLOW_RENDER_TARGET |
                             D3D12_RESOURCE_FLAG_ALLOW_DEPTH_STENCIL)) != 0) {
        clear_value = &zero;
    }

    D3D12_RESOURCE_DESC copy = descriptor;
    if (device_->IsToggleEnabled(Toggle::D3D12AllocateExtraMemoryFor2DArrayColorTexture) &&
        copy.Dimension == D3D12_RESOURCE_DIMENSION_TEXTURE2D && bytes_per_block != 0 &&
        copy.DepthOrArraySize >= 2) {
        // The layers are really added to the resource, so its GetDesc reports more than was asked
        // for: the 1025 x 1025 texture with 2 layers is created with 3.
        copy.DepthOrArraySize = static_cast<UINT16>(
            copy.DepthOrArraySize + ExtraArrayLayersForTiledLayout(copy, bytes_per_block));
    }

    if (!force_committed && !device_->IsToggleEnabled(Toggle::DisableResourceSuballocation)) {
        VORN_TRY_ASSIGN(ResourceHeapAllocation placed,
                        CreatePlacedResource(heap_type, copy, clear_value, initial_state));
        if (placed.GetInfo().method != AllocationMethod::Invalid) {
            return placed;
        }
    }
    VORN_TRY_ASSIGN(ResourceHeapAllocation committed,
                    CreateCommittedResource(heap_type, copy, clear_value, initial_state));
    if (committed.GetInfo().method != AllocationMethod::Invalid) {
        return committed;
    }
    return VORN_OUT_OF_MEMORY_ERROR("Allocation failed");
}

// Returns an Invalid allocation, not an error, when the sub-allocator has no block to give, which
// lets AllocateMemory try a committed resource.
ResultOrError<ResourceHeapAllocation> ResourceAllocatorManager::CreatePlacedResource(
    D3D12_HEAP_TYPE heap_type,
    const D3D12_RESOURCE_DESC& descriptor,
    const D3D12_CLEAR_VALUE* clear_value,
    D3D12_RESOURCE_STATES initial_state) {
    uint32_t category = static_cast<uint32_t>(
        CategoryFor(descriptor.Dimension, heap_type, descriptor.Flags, resource_heap_tier_));
    D3D12_RESOURCE_DESC copy = descriptor;
    // Asks for the smallest alignment first, 4 KiB for single-sampled textures, so small ones pack
    // tightly. Buffers keep alignment 0, and an alignment set by the caller is left alone.
    if (copy.Dimension != D3D12_RESOURCE_DIMENSION_BUFFER && copy.Alignment == 0) {
        if (copy.SampleDesc.Count >= 2) {
            copy.Alignment = device_->IsToggleEnabled(Toggle::D3D12Use64KBAlignedMSAATexture)
                                 ? D3D12_DEFAULT_RESOURCE_PLACEMENT_ALIGNMENT
                                 : D3D12_DEFAULT_MSAA_RESOURCE_PLACEMENT_ALIGNMENT;
        } else {
            copy.Alignment = D3D12_SMALL_RESOURCE_PLACEMENT_ALIGNMENT;
        }
    }
    ID3D12Device* native = device_->GetD3D12Device();
    D3D12_RESOURCE_ALLOCATION_INFO info = native->GetResourceAllocationInfo(0, 1, &copy);
    // D3D12 refuses the small alignment for textures that are too large or are attachments, by an
    // invalid size or a different alignment. Setting 0 and asking again yields the default, and
    // `copy` must carry it because it is also used to create the resource.
    if (info.SizeInBytes == kInvalidSize ||
        (copy.Alignment != 0 && copy.Alignment != info.Alignment)) {
        copy.Alignment = 0;
        info = native->GetResourceAllocationInfo(0, 1, &copy);
    }
    if (info.SizeInBytes == 0 || info.SizeInBytes == kInvalidSize) {
        return VORN_OUT_OF_MEMORY_ERROR("Resource allocation size (%u) was invalid.",
                                        info.SizeInBytes);
    }
    BuddyMemoryAllocator* sub_allocator = sub_allocators_[category].get();
    VORN_TRY_ASSIGN(ResourceMemoryAllocation block,
                    sub_allocator->Allocate(info.SizeInBytes, info.Alignment));
    if (block.GetInfo().method == AllocationMethod::Invalid) {
        return ResourceHeapAllocation();
    }
    auto* heap = static_cast<Heap*>(block.GetResourceHeap());
    ResidencyManager* residency = device_->GetResidencyManager();
    // The lock keeps the heap resident while a resource is placed in it. If locking fails, the
    // block has to be given back by hand, since nothing else would return it.
    MaybeError locked = residency->LockAllocation(heap);
    if (locked.IsError()) {
        sub_allocator->Deallocate(block);
        return locked.TakeError();
    }
    ComPtr<ID3D12Resource> resource;
    HRESULT result =
        native->CreatePlacedResource(heap->GetD3D12Heap(), block.GetOffset(), &copy, initial_state,
                                     clear_value, IID_PPV_ARGS(&resource));
    // The heap goes back into the LRU and the block back to the sub-allocator whatever the
    // result, so that a failure leaves neither locked nor lost.
    residency->UnlockAllocation(heap);
    if (FAILED(result)) {
        sub_allocator->Deallocate(block);
    }
    VORN_TRY(d3d::CheckOutOfMemoryHRESULTImpl(result, "ID3D12Device::CreatePlacedResource"));
    return ResourceHeapAllocation(block.GetInfo(), block.GetOffset(), std::move(resource), heap);
}

// Creates a resource with its own implicit heap. Sizes above 32 GiB give an Invalid allocation,
// which AllocateMemory turns into an out-of-memory error.
ResultOrError<ResourceHeapAllocation> ResourceAllocatorManager::CreateCommittedResource(
    D3D12_HEAP_TYPE heap_type,
    const D3D12_RESOURCE_DESC& descriptor,
    const D3D12_CLEAR_VALUE* clear_value,
    D3D12_RESOURCE_STATES initial_state) {
    ID3D12Device* native = device_->GetD3D12Device();
    D3D12_RESOURCE_ALLOCATION_INFO info = native->GetResourceAllocationInfo(0, 1, &descriptor);
    if (info.SizeInBytes == 0 || info.SizeInBytes == kInvalidSize) {
        return VORN_OUT_OF_MEMORY_ERROR("Resource allocation size was invalid.");
    }
    if (info.SizeInBytes > kMaxHeapSize) {
        return ResourceHeapAllocation();
    }
    MemorySegment segment = GetMemorySegment(heap_type);
    VORN_TRY(device_->GetResidencyManager()->EnsureCanAllocate(info.SizeInBytes, segment));

    D3D12_HEAP_PROPERTIES properties = {};
    properties.Type = heap_type;
    properties.CPUPageProperty = D3D12_CPU_PAGE_PROPERTY_UNKNOWN;
    properties.MemoryPoolPreference = D3D12_MEMORY_POOL_UNKNOWN;
    D3D12_RESOURCE_DESC copy = descriptor;
    if (copy.SampleDesc.Count > 1 &&
        device_->IsToggleEnabled(Toggle::D3D12Use64KBAlignedMSAATexture)) {
        copy.Alignment = D3D12_DEFAULT_RESOURCE_PLACEMENT_ALIGNMENT;
    }
    D3D12_HEAP_FLAGS flags = D3D12_HEAP_FLAG_NONE;
    // Skipping the zero fill saves time at creation. The second toggle withholds the flag from
    // committed textures only; buffers still get it.
    if (device_->IsToggleEnabled(Toggle::D3D12CreateNotZeroedHeap) &&
        (!device_->IsToggleEnabled(
             Toggle::D3D12DontUseNotZeroedHeapFlagOnTexturesAsCommitedResources) ||
         copy.Dimension == D3D12_RESOURCE_DIMENSION_BUFFER)) {
        flags = D3D12_HEAP_FLAG_CREATE_NOT_ZEROED;
    }
    ComPtr<ID3D12Resource> resource;
    VORN_TRY(d3d::CheckOutOfMemoryHRESULTImpl(
        native->CreateCommittedResource(&properties, flags, &copy, initial_state, clear_value,
                                        IID_PPV_ARGS(&resource)),
        "ID3D12Device::CreateCommittedResource"));
    // Residency is tracked per heap, so the resource itself is wrapped as the pageable object. The
    // allocation carries this Heap as a raw pointer, and ownership is taken up again in Deallocate
    // for the Direct method.
    auto* heap = new Heap(ComPtr<ID3D12Pageable>(resource), segment, info.SizeInBytes);
    device_->GetResidencyManager()->AppendToLRU(heap);
    AllocationInfo allocation_info;
    allocation_info.method = AllocationMethod::Direct;
    return ResourceHeapAllocation(allocation_info, 0, std::move(resource), heap);
}

// Invalidating the caller's allocation makes a second call return early, which keeps a Direct heap
// from being owned and deleted twice.
void ResourceAllocatorManager::Deallocate(ResourceHeapAllocation& allocation) {
    if (allocation.GetInfo().method == AllocationMethod::Invalid) {
        return;
    }
    ExecutionSerial pending = device_->GetPendingCommandSerial();
    allocations_to_delete_.Enqueue(allocation, pending);
    if (allocation.GetInfo().method == AllocationMethod::Direct) {
        heaps_to_delete_.Enqueue(std::unique_ptr<ResourceHeapBase>(allocation.GetResourceHeap()),
                                 pending);
    }
    allocation.Invalidate();
}

// Relies on the queue being in rising serial order, so the loop can stop at the first group still
// in use. Direct allocations need no block returned; dropping their entries from both queues
// releases the resource and its Heap.
void ResourceAllocatorManager::Tick(ExecutionSerial completed) {
    for (const auto& group : allocations_to_delete_) {
        if (group.serial > completed) {
            break;
        }
        for (const ResourceHeapAllocation& allocation : group.values) {
            if (allocation.GetInfo().method != AllocationMethod::SubAllocated) {
                continue;
            }
            ID3D12Resource* resource = allocation.GetD3D12Resource();
            // The category is not stored with the allocation, so it is worked out again from the
            // live resource. This must happen before RemoveUpTo drops the queue's reference to it.
            D3D12_HEAP_PROPERTIES properties = {};
            resource->GetHeapProperties(&properties, nullptr);
            D3D12_RESOURCE_DESC desc = resource->GetDesc();
            uint32_t category = static_cast<uint32_t>(
                CategoryFor(desc.Dimension, properties.Type, desc.Flags, resource_heap_tier_));
            sub_allocators_[category]->Deallocate(allocation);
        }
    }
    allocations_to_delete_.RemoveUpTo(completed);
    heaps_to_delete_.RemoveUpTo(completed);
}

// Counts one category only, so the caller must pass the one CategoryFor gives for the tier in use:
// a default-heap buffer is under DefaultBuffers on tier 1 but DefaultAny on tier 2.
uint64_t ResourceAllocatorManager::CountPlacedHeapsInUseForTesting(
    ResourceHeapCategory category) const {
    return sub_allocators_[static_cast<uint32_t>(category)]->CountHeapsInUse();
}

uint64_t ResourceAllocatorManager::GetPoolSizeForTesting(ResourceHeapCategory category) const {
    return pooled_heap_allocators_[static_cast<uint32_t>(category)]->GetPoolSizeForTesting();
}

}  // namespace vorn::native::d3d12
