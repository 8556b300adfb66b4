// DescriptorSetAllocator: descriptor sets of one layout, from pools made for that layout.

#include "vorn/native/vulkan/descriptor_set_allocator_vk.h"

#include <algorithm>

#include "vorn/native/vulkan/bind_group_layout_vk.h"
#include "vorn/native/vulkan/device_vk.h"
#include "vorn/native/vulkan/fenced_deleter_vk.h"
#include "vorn/native/vulkan/vulkan_error.h"

namespace vorn::native::vulkan {

// Hands out descriptor sets from pools whose sets are all allocated when the pool is made.
// Allocate takes an index from the pool at the back of available_pools_ and makes a pool when none
// is listed. Deallocate queues the pair of pool and set index under the pending serial, and
// RecycleCompletedSets puts it back once that serial has completed. A pool is listed in
// available_pools_ exactly while its freeSetIndices is not empty, and the methods that change
// either list keep the two in step.
Ref<DescriptorSetAllocator> DescriptorSetAllocator::Create(
    BindGroupLayout* layout,
    const std::map<VkDescriptorType, uint32_t>& descriptor_counts) {
    return AcquireRef(new DescriptorSetAllocator(layout, descriptor_counts));
}

DescriptorSetAllocator::DescriptorSetAllocator(
    BindGroupLayout* layout,
    const std::map<VkDescriptorType, uint32_t>& descriptor_counts)
    : ObjectBase(layout->GetDevice()), layout_(layout) {
    uint32_t total = 0;
    for (const auto& [type, count] : descriptor_counts) {
        pool_sizes_.push_back({type, count});
        total += count;
    }
    if (total == 0) {
        // Vulkan allows no pool without descriptors.
        pool_sizes_.push_back({VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, 1});
        // The sets use no descriptors, so the single entry is not scaled by the set count.
        // Returning here also keeps the zero total away from the division below.
        max_sets_ = kMaxDescriptorsPerPool;
        return;
    }
    // A layout with more descriptors than one pool's budget still gets pools of one set.
    max_sets_ = std::max(kMaxDescriptorsPerPool / total, 1u);
    // Until here the counts are those of one set. With 3 uniform buffers and 2 samplers the total
    // is 5, max_sets_ is 512 / 5 = 102, and the pool asks for 306 and 204 descriptors.
    for (VkDescriptorPoolSize& size : pool_sizes_) {
        size.descriptorCount *= max_sets_;
    }
}

DescriptorSetAllocator::~DescriptorSetAllocator() {
    // The device releases every allocator before its deleter ends.
    FencedDeleter* deleter = static_cast<Device*>(GetDevice())->GetFencedDeleter();
    if (deleter == nullptr) {
        return;
    }
    // Destroying a pool frees its sets, so the pools alone are queued.
    for (const Pool& pool : pools_) {
        if (pool.pool != VK_NULL_HANDLE) {
            deleter->DeleteWhenUnused(pool.pool);
        }
    }
}

ResultOrError<DescriptorSetAllocation> DescriptorSetAllocator::Allocate() {
    if (available_pools_.empty()) {
        VORN_TRY(AllocateDescriptorPool());
    }
    uint32_t pool_index = available_pools_.back();
    Pool& pool = pools_[pool_index];
    uint16_t set_index = pool.freeSetIndices.back();
    pool.freeSetIndices.pop_back();
    if (pool.freeSetIndices.empty()) {
        available_pools_.pop_back();
    }
    return DescriptorSetAllocation{pool.sets[set_index], pool_index, set_index};
}

void DescriptorSetAllocator::Deallocate(DescriptorSetAllocation* allocation) {
    Device* device = static_cast<Device*>(GetDevice());
    uint64_t serial = device->GetPendingCommandSerial();
    pending_releases_.Enqueue({allocation->poolIndex, allocation->setIndex}, serial);
    // One announcement covers every release under the same serial: three sets released under
    // serial 7 queue the allocator once, and the first release under 8 queues it again.
    if (serial != last_announced_serial_) {
        device->EnqueueDeferredDeallocation(this);
        last_announced_serial_ = serial;
    }
    *allocation = {};
}

void DescriptorSetAllocator::RecycleCompletedSets(uint64_t completed_serial) {
    pending_releases_.ReleaseUpTo(completed_serial, [this](const PendingRelease& release) {
        Pool& pool = pools_[release.poolIndex];
        // An empty free list means that Allocate took the pool off available_pools_. The test has
        // to come before the push below, after which the list is no longer empty.
        if (pool.freeSetIndices.empty()) {
            available_pools_.push_back(release.poolIndex);
        }
        pool.freeSetIndices.push_back(release.setIndex);
    });
}

MaybeError DescriptorSetAllocator::AllocateDescriptorPool() {
    Device* device = static_cast<Device*>(GetDevice());
    const VulkanFunctions& fn = device->GetFunctions();

    VkDescriptorPoolCreateInfo pool_info = {};
    pool_info.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO;
    pool_info.maxSets = max_sets_;
    pool_info.poolSizeCount = static_cast<uint32_t>(pool_sizes_.size());
    pool_info.pPoolSizes = pool_sizes_.data();
    VkDescriptorPool pool = VK_NULL_HANDLE;
    VORN_CHECK_VK_SUCCESS(
        fn.CreateDescriptorPool(device->GetVkDevice(), &pool_info, nullptr, &pool),
        "CreateDescriptorPool");

    // Vulkan reads one layout for each set, so the same handle is repeated max_sets_ times.
    std::vector<VkDescriptorSetLayout> layouts(max_sets_, layout_->GetHandle());
    VkDescriptorSetAllocateInfo allocate_info = {};
    allocate_info.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO;
    allocate_info.descriptorPool = pool;
    allocate_info.descriptorSetCount = max_sets_;
    allocate_info.pSetLayouts = layouts.data();
    std::vector<VkDescriptorSet> sets(max_sets_, VK_NULL_HANDLE);
    MaybeError allocated = CheckVkSuccessImpl(
        fn.AllocateDescriptorSets(device->GetVkDevice(), &allocate_info, sets.data()),
        "AllocateDescriptorSets");
    if (allocated.IsError()) {
        // No set of the pool was handed out, so it can go at once.
        fn.DestroyDescriptorPool(device->GetVkDevice(), pool, nullptr);
        VORN_TRY(std::move(allocated));
    }

    Pool record;
    record.pool = pool;
    record.sets = std::move(sets);
    record.freeSetIndices.resize(max_sets_);
    // max_sets_ is at most 512, so each index fits in 16 bits.
    for (uint32_t index = 0; index < max_sets_; ++index) {
        record.freeSetIndices[index] = static_cast<uint16_t>(index);
    }
    // The size before the push is the index that the new pool is about to get.
    available_pools_.push_back(static_cast<uint32_t>(pools_.size()));
    pools_.push_back(std::move(record));
    return {};
}

}  // namespace vorn::native::vulkan
