// ResourceMemoryAllocator: device memory for the buffers and textures of one Vulkan device.

#include "vorn/native/vulkan/resource_memory_allocator_vk.h"

#include <algorithm>
#include <utility>

#include "vorn/common/math.h"
#include "vorn/native/buddy_memory_allocator.h"
#include "vorn/native/pooled_resource_memory_allocator.h"
#include "vorn/native/resource_heap_allocator.h"
#include "vorn/native/toggles.h"
#include "vorn/native/vulkan/device_vk.h"
#include "vorn/native/vulkan/fenced_deleter_vk.h"
#include "vorn/native/vulkan/resource_heap_vk.h"
#include "vorn/native/vulkan/vulkan_error.h"

namespace vorn::native::vulkan {

namespace {

// Picks a memory type for a resource's requirements and kind, then provides the memory: a piece of
// a shared block for small unmapped resources, or a VkDeviceMemory of its own. Allocate goes to
// the SingleTypeAllocator at the chosen index, whose buddy system sits on a pool that sits on
// AllocateResourceHeap. Deallocate sends a dedicated heap to the fenced deleter at once but queues
// a sub-allocation under the pending serial. Tick then returns the queued pieces to their buddy
// systems, so shared memory is reused only if Tick keeps being called with completed serials.
bool IsMappable(MemoryKind kind) {
    return kind == MemoryKind::ReadMappable || kind == MemoryKind::WriteMappable;
}

// Whether a qualifying memory type replaces the best one so far: the first rule under which the
// two differ decides, and on equal heaps the lower index stays.
bool IsBetterMemoryType(MemoryKind kind,
                        VkMemoryPropertyFlags candidate,
                        VkDeviceSize candidate_heap_size,
                        VkMemoryPropertyFlags best,
                        VkDeviceSize best_heap_size) {
    auto differs = [&](VkMemoryPropertyFlags flag) { return (candidate & flag) != (best & flag); };
    auto has = [&](VkMemoryPropertyFlags flag) { return (candidate & flag) != 0; };
    // When both types have the flag, or neither has it, the rule is silent and the next one is
    // asked.
    if (kind == MemoryKind::LazilyAllocated && differs(VK_MEMORY_PROPERTY_LAZILY_ALLOCATED_BIT)) {
        return has(VK_MEMORY_PROPERTY_LAZILY_ALLOCATED_BIT);
    }
    // Mappable kinds skip this rule, so a device-local type gets no advantage over a plain
    // host-visible one for them.
    if (!IsMappable(kind) && differs(VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT)) {
        return has(VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT);
    }
    // The CPU reads uncached memory slowly, so for reading the cached type wins even from a
    // smaller heap.
    if (kind == MemoryKind::ReadMappable && differs(VK_MEMORY_PROPERTY_HOST_CACHED_BIT)) {
        return has(VK_MEMORY_PROPERTY_HOST_CACHED_BIT);
    }
    // For WriteMappable this is the only rule that is ever reached.
    return candidate_heap_size > best_heap_size;
}

}  // namespace

/// The memory of one type: dedicated heaps, and blocks for a buddy system with a pool of the
/// blocks it gave back.
class ResourceMemoryAllocator::SingleTypeAllocator : public ResourceHeapAllocator {
  public:
    // A 6 GiB heap gives a 4 GiB buddy system in 8 MiB blocks, and a 5 MiB heap gives a 4 MiB
    // system that is a single block. Dedicated heaps are checked against the full heap size
    // instead.
    SingleTypeAllocator(Device* device, size_t memory_type_index, VkDeviceSize memory_heap_size)
        : device_(device),
          memory_type_index_(memory_type_index),
          memory_heap_size_(memory_heap_size),
          pooled_allocator_(this),
          buddy_system_(
              // The largest power of two that fits the heap, in blocks of at most 8 MiB.
              uint64_t{1} << Log2(memory_heap_size),
              std::min(uint64_t{1} << Log2(memory_heap_size), kMaxBlockSize),
              &pooled_allocator_) {}
    ~SingleTypeAllocator() override = default;

    ResultOrError<ResourceMemoryAllocation> AllocateMemory(uint64_t size, uint64_t alignment) {
        return buddy_system_.Allocate(size, alignment);
    }
    void DeallocateMemory(const ResourceMemoryAllocation& allocation) {
        buddy_system_.Deallocate(allocation);
    }
    void DestroyPool() { pooled_allocator_.DestroyPool(); }

    ResultOrError<std::unique_ptr<ResourceHeapBase>> AllocateResourceHeap(uint64_t size) override {
        // Vulkan does not allow an allocation larger than its heap, so the size is refused before
        // the driver is asked.
        if (size > memory_heap_size_) {
            return VORN_OUT_OF_MEMORY_ERROR("Allocation size too large");
        }
        VkMemoryAllocateInfo info = {};
        info.sType = VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO;
        info.allocationSize = size;
        info.memoryTypeIndex = static_cast<uint32_t>(memory_type_index_);
        VkDeviceMemory memory = VK_NULL_HANDLE;
        VORN_CHECK_VK_OOM_THEN_SUCCESS(
            device_->GetFunctions().AllocateMemory(device_->GetVkDevice(), &info, nullptr, &memory),
            "vkAllocateMemory");
        return std::unique_ptr<ResourceHeapBase>(new ResourceHeap(memory, memory_type_index_));
    }

    // The heap object dies when this returns, while its VkDeviceMemory lives on in the deleter
    // until the GPU is done with it.
    void DeallocateResourceHeap(std::unique_ptr<ResourceHeapBase> heap) override {
        device_->GetFencedDeleter()->DeleteWhenUnused(
            static_cast<ResourceHeap*>(heap.get())->GetMemory());
    }

  private:
    Device* device_;
    size_t memory_type_index_;
    VkDeviceSize memory_heap_size_;
    // Declared before the buddy system, which holds a pointer to it: the pool is built first and
    // destroyed last.
    PooledResourceMemoryAllocator pooled_allocator_;
    BuddyMemoryAllocator buddy_system_;
};

ResourceMemoryAllocator::ResourceMemoryAllocator(Device* device) : device_(device) {
    const VulkanDeviceInfo& info = device->GetDeviceInfo();
    // One allocator is pushed per memory type, in order, so a position in allocators_ is the
    // Vulkan type index. Allocate and Tick both rely on that.
    for (size_t index = 0; index < info.memoryTypes.size(); ++index) {
        VkDeviceSize heap_size = info.memoryHeaps[info.memoryTypes[index].heapIndex].size;
        allocators_.push_back(std::make_unique<SingleTypeAllocator>(device, index, heap_size));
    }
}

// Defined here because destroying the vector needs the complete SingleTypeAllocator, which the
// header only declares.
ResourceMemoryAllocator::~ResourceMemoryAllocator() = default;

int32_t FindMemoryTypeIndex(const std::vector<VkMemoryType>& types,
                            const std::vector<VkMemoryHeap>& heaps,
                            const VkMemoryRequirements& requirements,
                            MemoryKind kind) {
    auto flags_of = [&](int32_t index) { return types[index].propertyFlags; };
    auto heap_size_of = [&](int32_t index) { return heaps[types[index].heapIndex].size; };
    constexpr VkMemoryPropertyFlags kHostVisibleCoherent =
        VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT;
    int32_t best = -1;
    for (int32_t index = 0; index < static_cast<int32_t>(types.size()); ++index) {
        // Bit i of the mask allows type i: 0x14 allows types 2 and 4.
        if ((requirements.memoryTypeBits & (1u << index)) == 0) {
            continue;
        }
        // Both flags are required, not just one of them. Coherent memory lets the CPU and GPU see
        // each other's writes without explicit flushes or invalidations.
        if (IsMappable(kind) && (flags_of(index) & kHostVisibleCoherent) != kHostVisibleCoherent) {
            continue;
        }
        if (best == -1 || IsBetterMemoryType(kind, flags_of(index), heap_size_of(index),
                                             flags_of(best), heap_size_of(best))) {
            best = index;
        }
    }
    return best;
}

int32_t ResourceMemoryAllocator::SelectMemoryTypeIndex(const VkMemoryRequirements& requirements,
                                                       MemoryKind kind) const {
    const VulkanDeviceInfo& info = device_->GetDeviceInfo();
    return FindMemoryTypeIndex(info.memoryTypes, info.memoryHeaps, requirements, kind);
}

ResultOrError<ResourceMemoryAllocation> ResourceMemoryAllocator::Allocate(
    const VkMemoryRequirements& requirements,
    MemoryKind kind,
    bool force_disable_sub_allocation) {
    int32_t memory_type = SelectMemoryTypeIndex(requirements, kind);
    if (memory_type < 0) {
        return VORN_INTERNAL_ERROR("No memory type suits the resource.");
    }
    SingleTypeAllocator* allocator = allocators_[memory_type].get();
    bool mappable = IsMappable(kind);

    // A VkDeviceMemory can be mapped only once at a time, so mappable resources never share a
    // block and each can keep its own mapping.
    if (!mappable && !force_disable_sub_allocation &&
        requirements.size <= kMaxSizeForSubAllocation &&
        !device_->IsToggleEnabled(Toggle::DisableResourceSuballocation)) {
        // Neighbouring linear and optimal resources in a block must not share a granule.
        uint64_t alignment =
            std::max(requirements.alignment,
                     device_->GetDeviceInfo().properties.limits.bufferImageGranularity);
        // With a required alignment of 256 and a granularity of 1024, the piece is aligned to
        // 1024.
        VORN_TRY_ASSIGN(ResourceMemoryAllocation sub_allocation,
                        allocator->AllocateMemory(requirements.size, alignment));
        // An Invalid result is not an error: the buddy system had nothing to give, and the
        // resource falls through to memory of its own.
        if (sub_allocation.GetInfo().method != AllocationMethod::Invalid) {
            return sub_allocation;
        }
    }

    // The resource will start at offset 0 of this heap, so the required alignment needs no further
    // handling.
    VORN_TRY_ASSIGN(std::unique_ptr<ResourceHeapBase> heap,
                    allocator->AllocateResourceHeap(requirements.size));
    VkDeviceMemory memory = static_cast<ResourceHeap*>(heap.get())->GetMemory();
    void* mapped = nullptr;
    if (mappable) {
        // The error is kept instead of returned at once, because destroying the heap object would
        // not free its memory; the heap goes to the deleter first.
        MaybeError mapping =
            CheckVkSuccessImpl(device_->GetFunctions().MapMemory(device_->GetVkDevice(), memory, 0,
                                                                 requirements.size, 0, &mapped),
                               "vkMapMemory");
        if (mapping.IsError()) {
            allocator->DeallocateResourceHeap(std::move(heap));
            VORN_TRY(std::move(mapping));
        }
    }
    AllocationInfo info;
    info.method = AllocationMethod::Direct;
    // Ownership of the heap passes to the allocation as a raw pointer, which Deallocate wraps in a
    // unique_ptr again.
    return ResourceMemoryAllocation(info, 0, heap.release(), static_cast<uint8_t*>(mapped));
}

void ResourceMemoryAllocator::Deallocate(ResourceMemoryAllocation* allocation) {
    switch (allocation->GetInfo().method) {
        case AllocationMethod::Invalid:
            break;
        case AllocationMethod::SubAllocated:
            // The piece is queued while it still names its heap and offset, which Tick needs; the
            // Invalidate after the switch wipes them from the caller's object.
            sub_allocations_to_free_.Enqueue(*allocation, device_->GetPendingCommandSerial());
            break;
        default: {
            // A dedicated allocation owns its heap.
            std::unique_ptr<ResourceHeap> heap(
                static_cast<ResourceHeap*>(allocation->GetResourceHeap()));
            // Drops the allocation's pointer before the unique_ptr deletes the heap object at the
            // end of this branch.
            allocation->Invalidate();
            device_->GetFencedDeleter()->DeleteWhenUnused(heap->GetMemory());
            break;
        }
    }
    allocation->Invalidate();
}

void ResourceMemoryAllocator::Tick(uint64_t completed_serial) {
    sub_allocations_to_free_.ReleaseUpTo(
        completed_serial, [this](const ResourceMemoryAllocation& allocation) {
            // The queue mixes pieces of all memory types, so the heap itself tells which buddy
            // system a piece goes back to.
            size_t memory_type =
                static_cast<ResourceHeap*>(allocation.GetResourceHeap())->GetMemoryType();
            allocators_[memory_type]->DeallocateMemory(allocation);
        });
}

void ResourceMemoryAllocator::DestroyPool() {
    for (std::unique_ptr<SingleTypeAllocator>& allocator : allocators_) {
        allocator->DestroyPool();
    }
}

}  // namespace vorn::native::vulkan
