// ResourceHeap: one VkDeviceMemory and the memory type it came from.

#ifndef SRC_VORN_NATIVE_VULKAN_RESOURCE_HEAP_VK_H_
#define SRC_VORN_NATIVE_VULKAN_RESOURCE_HEAP_VK_H_

#include <cstddef>

#include "vorn/native/resource_heap.h"
#include "vorn/native/vulkan/vulkan_platform.h"

namespace vorn::native::vulkan {

/// Destroying the heap frees nothing: whoever drops a heap hands its memory to the fenced
/// deleter first.
class ResourceHeap : public ResourceHeapBase {
  public:
    ResourceHeap(VkDeviceMemory memory, size_t memory_type)
        : memory_(memory), memory_type_(memory_type) {}

    VkDeviceMemory GetMemory() const { return memory_; }
    size_t GetMemoryType() const { return memory_type_; }

  private:
    VkDeviceMemory memory_;
    size_t memory_type_;
};

}  // namespace vorn::native::vulkan

#endif  // SRC_VORN_NATIVE_VULKAN_RESOURCE_HEAP_VK_H_
