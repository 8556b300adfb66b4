// DescriptorSetAllocator: descriptor sets of one layout, from pools made for that layout.

#ifndef SRC_VORN_NATIVE_VULKAN_DESCRIPTOR_SET_ALLOCATOR_VK_H_
#define SRC_VORN_NATIVE_VULKAN_DESCRIPTOR_SET_ALLOCATOR_VK_H_

#include <cstdint>
#include <map>
#include <vector>

#include "vorn/common/serial_queue.h"
#include "vorn/native/error.h"
#include "vorn/native/object_base.h"
#include "vorn/native/vulkan/vulkan_platform.h"

namespace vorn::native::vulkan {

class BindGroupLayout;

/// A set handed out by the allocator: empty when `set` is null.
struct DescriptorSetAllocation {
    VkDescriptorSet set = VK_NULL_HANDLE;
    uint32_t poolIndex = 0;
    uint16_t setIndex = 0;
};

/// Pools sized for exactly one layout, with every set of a pool allocated at once when the pool
/// is made. A released set returns to its pool's free list once the GPU work that could use it
/// has completed; sets are never freed one by one.
class DescriptorSetAllocator : public ObjectBase {
  public:
    /// The descriptors one pool holds, shared among its sets.
    static constexpr uint32_t kMaxDescriptorsPerPool = 512;

    /// `descriptor_counts`: the layout's descriptors of each type.
    static Ref<DescriptorSetAllocator> Create(
        BindGroupLayout* layout,
        const std::map<VkDescriptorType, uint32_t>& descriptor_counts);

    ResultOrError<DescriptorSetAllocation> Allocate();
    /// Releases the set under the device's pending serial and empties the record.
    void Deallocate(DescriptorSetAllocation* allocation);
    void RecycleCompletedSets(uint64_t completed_serial);

    uint32_t GetMaxSetsPerPoolForTesting() const { return max_sets_; }
    const std::vector<VkDescriptorPoolSize>& GetPoolSizesForTesting() const { return pool_sizes_; }

  protected:
    ~DescriptorSetAllocator() override;

  private:
    DescriptorSetAllocator(BindGroupLayout* layout,
                           const std::map<VkDescriptorType, uint32_t>& descriptor_counts);

    MaybeError AllocateDescriptorPool();

    struct Pool {
        VkDescriptorPool pool = VK_NULL_HANDLE;
        std::vector<VkDescriptorSet> sets;
        std::vector<uint16_t> freeSetIndices;
    };
    struct PendingRelease {
        uint32_t poolIndex;
        uint16_t setIndex;
    };

    BindGroupLayout* layout_;
    std::vector<VkDescriptorPoolSize> pool_sizes_;
    uint32_t max_sets_ = 0;
    std::vector<uint32_t> available_pools_;
    std::vector<Pool> pools_;
    SerialQueue<PendingRelease> pending_releases_;
    uint64_t last_announced_serial_ = 0;
};

}  // namespace vorn::native::vulkan

#endif  // SRC_VORN_NATIVE_VULKAN_DESCRIPTOR_SET_ALLOCATOR_VK_H_
