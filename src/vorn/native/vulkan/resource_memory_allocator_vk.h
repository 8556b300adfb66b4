// ResourceMemoryAllocator: device memory for the buffers and textures of one Vulkan device.

#ifndef SRC_VORN_NATIVE_VULKAN_RESOURCE_MEMORY_ALLOCATOR_VK_H_
#define SRC_VORN_NATIVE_VULKAN_RESOURCE_MEMORY_ALLOCATOR_VK_H_

#include <cstdint>
#include <memory>
#include <vector>

#include "vorn/common/serial_queue.h"
#include "vorn/native/error.h"
#include "vorn/native/resource_memory_allocation.h"
#include "vorn/native/vulkan/vulkan_platform.h"

namespace vorn::native::vulkan {

class Device;

/// How a resource uses its memory, which decides the memory type and whether it may share a
/// block with others.
enum class MemoryKind : uint32_t {
    /// Transient attachments: lazily allocated memory first, then device-local.
    LazilyAllocated = 0,
    /// Buffers that are never mapped: device-local first.
    Linear = 1,
    /// Buffers mapped for reading: host-visible and coherent, host-cached first.
    ReadMappable = 2,
    /// Buffers mapped for writing only: host-visible and coherent.
    WriteMappable = 3,
    /// All other textures: device-local first.
    Opaque = 4,
};

/// The memory type of `types` (with their `heaps`) for the requirements and kind; -1 when none
/// qualifies.
int32_t FindMemoryTypeIndex(const std::vector<VkMemoryType>& types,
                            const std::vector<VkMemoryHeap>& heaps,
                            const VkMemoryRequirements& requirements,
                            MemoryKind kind);

/// Small resources that are never mapped share blocks of up to 8 MiB of each memory type,
/// handed out by a buddy system; everything else gets memory of its own, mapped once for its
/// whole life when its kind is mappable. Released pieces of blocks return to their buddy system
/// only once the GPU work that could still use them has completed.
class ResourceMemoryAllocator {
  public:
    /// Sizes from this on always get memory of their own.
    static constexpr uint64_t kMaxSizeForSubAllocation = 4ull * 1024 * 1024 - 1;
    static constexpr uint64_t kMaxBlockSize = 8ull * 1024 * 1024;

    explicit ResourceMemoryAllocator(Device* device);
    ~ResourceMemoryAllocator();

    ResultOrError<ResourceMemoryAllocation> Allocate(const VkMemoryRequirements& requirements,
                                                     MemoryKind kind,
                                                     bool force_disable_sub_allocation = false);
    /// Releases the allocation (a sub-allocation once the pending serial completes) and leaves
    /// it invalid, so a second release does nothing.
    void Deallocate(ResourceMemoryAllocation* allocation);
    void Tick(uint64_t completed_serial);
    /// Hands every pooled block back to Vulkan, through the fenced deleter.
    void DestroyPool();

    /// The memory type for the requirements and kind; -1 when none qualifies.
    int32_t SelectMemoryTypeIndex(const VkMemoryRequirements& requirements, MemoryKind kind) const;

  private:
    class SingleTypeAllocator;

    Device* device_;
    std::vector<std::unique_ptr<SingleTypeAllocator>> allocators_;
    SerialQueue<ResourceMemoryAllocation> sub_allocations_to_free_;
};

}  // namespace vorn::native::vulkan

#endif  // SRC_VORN_NATIVE_VULKAN_RESOURCE_MEMORY_ALLOCATOR_VK_H_
