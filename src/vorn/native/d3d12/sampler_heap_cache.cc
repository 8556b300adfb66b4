// SamplerHeapCache: one block of sampler descriptors per distinct list of samplers, shared by the
// bind groups that use those samplers in that order.

#include "vorn/native/d3d12/sampler_heap_cache.h"

#include <cstdint>
#include <mutex>
#include <utility>

#include "vorn/native/d3d12/bind_group_d3d12.h"
#include "vorn/native/d3d12/bind_group_layout_d3d12.h"
#include "vorn/native/d3d12/device_d3d12.h"
#include "vorn/native/d3d12/sampler_d3d12.h"

namespace vorn::native::d3d12 {
namespace {

// Keeps sampler descriptors in two places: a staging block, written once when GetOrCreate first
// meets a list of samplers, and a span in the shader-visible heap, which EnsureShaderVisible fills
// again from that block whenever the old span is no longer current. A lookup builds a temporary
// key entry and searches by the samplers' addresses and their order. An entry with a block takes
// itself out of the cache when its last reference goes.
uint64_t HashPointer(const void* pointer) {
    uint64_t value = reinterpret_cast<uintptr_t>(pointer);
    // FNV-1a over eight bytes of the address, lowest first; a 32-bit pointer is widened with zero
    // bytes.
    uint64_t hash = 0xcbf29ce484222325ull;
    for (int byte = 0; byte < 8; ++byte) {
        hash ^= (value >> (8 * byte)) & 0xFF;
        hash *= 0x100000001b3ull;
    }
    return hash;
}

}  // namespace

SamplerHeapCacheEntry::SamplerHeapCacheEntry(std::vector<Sampler*> samplers)
    : samplers_(std::move(samplers)) {}

SamplerHeapCacheEntry::SamplerHeapCacheEntry(SamplerHeapCache* cache,
                                             LockedStagingDescriptorAllocator* allocator,
                                             std::vector<Sampler*> samplers,
                                             StagingDescriptorBlock block)
    : block_(block), samplers_(std::move(samplers)), allocator_(allocator), cache_(cache) {}

SamplerHeapCacheEntry::~SamplerHeapCacheEntry() {
    // A lookup key stops here: it has no block to give back and its cache_ is null.
    if (!block_.IsValid()) {
        return;
    }
    // Has to run while samplers_ is still intact, because the erase hashes and compares that list
    // to find this entry.
    cache_->RemoveCacheEntry(this);
    std::lock_guard<std::mutex> lock(allocator_->mutex);
    allocator_->allocator.Deallocate(&block_);
}

bool SamplerHeapCacheEntry::EnsureShaderVisible(Device* device,
                                                ShaderVisibleDescriptorAllocator* allocator) {
    {
        std::lock_guard<std::mutex> lock(allocator->mutex);
        // While the span is current, repeated calls neither allocate nor copy.
        if (allocator->IsSpanCurrent(span_)) {
            return true;
        }
    }
    D3D12_CPU_DESCRIPTOR_HANDLE cpu_handle;
    uint32_t count = static_cast<uint32_t>(samplers_.size());
    {
        std::lock_guard<std::mutex> lock(allocator->mutex);
        if (!allocator->AllocateShaderVisibleDescriptors(count, device->GetPendingCommandSerial(),
                                                         &cpu_handle, &span_)) {
            return false;
        }
    }
    // Direct3D 12 requires the source of a descriptor copy to lie in a heap that is not
    // shader-visible, so the staging block is kept for later copies as long as the entry lives.
    device->GetD3D12Device()->CopyDescriptorsSimple(count, cpu_handle, block_.GetBaseDescriptor(),
                                                    D3D12_DESCRIPTOR_HEAP_TYPE_SAMPLER);
    return true;
}

size_t SamplerHeapCacheEntry::HashFunc::operator()(const SamplerHeapCacheEntry* entry) const {
    uint64_t hash = 0;
    for (const Sampler* sampler : entry->samplers_) {
        // The running hash is shifted into each step, so the order of the samplers counts as well
        // as their set; an empty list hashes to 0.
        hash ^= HashPointer(sampler) + 0x9E3779B97F4A7C16ull + (hash << 6) + (hash >> 2);
    }
    return static_cast<size_t>(hash);
}

bool SamplerHeapCacheEntry::EqualityFunc::operator()(const SamplerHeapCacheEntry* a,
                                                     const SamplerHeapCacheEntry* b) const {
    return a->samplers_ == b->samplers_;
}

SamplerHeapCache::SamplerHeapCache(Device* device) : device_(device) {}

SamplerHeapCache::~SamplerHeapCache() = default;

ResultOrError<Ref<SamplerHeapCacheEntry>> SamplerHeapCache::GetOrCreate(
    const BindGroup* group,
    LockedStagingDescriptorAllocator* sampler_allocator) {
    const auto* layout = static_cast<const BindGroupLayout*>(group->GetLayout());
    std::vector<Sampler*> samplers;
    samplers.reserve(layout->GetSamplerDescriptorCount());
    // Starts past the dynamic buffers, which hold the lowest binding indexes and are never
    // samplers.
    for (BindingIndex index = layout->GetDynamicBufferCount(); index < layout->GetBindingCount();
         ++index) {
        if (layout->GetBindingInfo(index).bindingType == BindingInfoType::Sampler) {
            samplers.push_back(static_cast<Sampler*>(group->GetBindingAsSampler(index)));
        }
    }
    Ref<SamplerHeapCacheEntry> key = AcquireRef(new SamplerHeapCacheEntry(std::move(samplers)));
    auto found = cache_.find(key.Get());
    if (found != cache_.end()) {
        return Ref<SamplerHeapCacheEntry>(*found);
    }
    // Moves the list out of the key to save a copy. This must follow the lookup, since the key no
    // longer describes these samplers afterwards.
    samplers = key->TakeSamplers();
    StagingDescriptorBlock block;
    uint32_t descriptor_size = 0;
    {
        std::lock_guard<std::mutex> lock(sampler_allocator->mutex);
        // The block size is the allocator's, so the caller must pass one whose blocks hold at
        // least samplers.size() descriptors. A failure returns before anything is inserted.
        VORN_TRY_ASSIGN(block, sampler_allocator->allocator.AllocateCPUDescriptors());
        descriptor_size = sampler_allocator->allocator.GetDescriptorSize();
    }
    for (uint32_t index = 0; index < samplers.size(); ++index) {
        device_->GetD3D12Device()->CreateSampler(&samplers[index]->GetSamplerDescriptor(),
                                                 block.OffsetFrom(descriptor_size, index));
    }
    Ref<SamplerHeapCacheEntry> entry =
        AcquireRef(new SamplerHeapCacheEntry(this, sampler_allocator, std::move(samplers), block));
    cache_.insert(entry.Get());
    return entry;
}

void SamplerHeapCache::RemoveCacheEntry(SamplerHeapCacheEntry* entry) {
    cache_.erase(entry);
}

}  // namespace vorn::native::d3d12
