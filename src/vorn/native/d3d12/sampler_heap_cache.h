// SamplerHeapCache: one block of sampler descriptors per distinct list of samplers, shared by the
// bind groups that use those samplers in that order.

#ifndef SRC_VORN_NATIVE_D3D12_SAMPLER_HEAP_CACHE_H_
#define SRC_VORN_NATIVE_D3D12_SAMPLER_HEAP_CACHE_H_

#include <cstddef>
#include <unordered_set>
#include <vector>

#include "vorn/common/ref_counted.h"
#include "vorn/native/d3d12/shader_visible_descriptor_allocator.h"
#include "vorn/native/d3d12/staging_descriptor_allocator.h"
#include "vorn/native/error.h"

namespace vorn::native::d3d12 {

// Declares a cache that does not own what it finds: the map holds bare pointers, while callers
// hold the counted references that keep entries alive. Each entry with a block points back to its
// cache and its staging allocator, and its destructor uses both, so both must outlive it. The same
// entry class also serves as the search key.
class BindGroup;
class Device;
class Sampler;
class SamplerHeapCache;

class SamplerHeapCacheEntry final : public RefCounted {
  public:
    /// A lookup key: no block, no cache.
    explicit SamplerHeapCacheEntry(std::vector<Sampler*> samplers);
    SamplerHeapCacheEntry(SamplerHeapCache* cache,
                          LockedStagingDescriptorAllocator* allocator,
                          std::vector<Sampler*> samplers,
                          StagingDescriptorBlock block);

    /// False when the samplers do not fit in the current shader-visible heap.
    bool EnsureShaderVisible(Device* device, ShaderVisibleDescriptorAllocator* allocator);
    // Meaningful only after EnsureShaderVisible has returned true, and only while that span stays
    // current.
    D3D12_GPU_DESCRIPTOR_HANDLE GetTableStart() const { return span_.GetBaseDescriptor(); }
    const std::vector<Sampler*>& GetSamplers() const { return samplers_; }
    // Leaves this entry's list moved from, so calling it on an entry in the cache would break the
    // entry's hash and its later removal.
    std::vector<Sampler*> TakeSamplers() { return std::move(samplers_); }

    struct HashFunc {
        size_t operator()(const SamplerHeapCacheEntry* entry) const;
    };
    struct EqualityFunc {
        bool operator()(const SamplerHeapCacheEntry* a, const SamplerHeapCacheEntry* b) const;
    };

  protected:
    ~SamplerHeapCacheEntry() override;

  private:
    // Staging copy of the descriptors; its validity also tells a cached entry from a lookup key.
    StagingDescriptorBlock block_;
    ShaderVisibleDescriptorSpan span_;
    // Bare pointers in binding order. Hash and equality use the addresses, not the sampler
    // descriptions.
    std::vector<Sampler*> samplers_;
    LockedStagingDescriptorAllocator* allocator_ = nullptr;
    SamplerHeapCache* cache_ = nullptr;
};

class SamplerHeapCache {
  public:
    explicit SamplerHeapCache(Device* device);
    ~SamplerHeapCache();

    ResultOrError<Ref<SamplerHeapCacheEntry>> GetOrCreate(
        const BindGroup* group,
        LockedStagingDescriptorAllocator* sampler_allocator);
    void RemoveCacheEntry(SamplerHeapCacheEntry* entry);
    size_t GetEntryCountForTesting() const { return cache_.size(); }

  private:
    Device* device_;
    // Hashes and compares the lists behind the pointers, so a temporary key can find a different
    // entry object with an equal list.
    std::unordered_set<SamplerHeapCacheEntry*,
                       SamplerHeapCacheEntry::HashFunc,
                       SamplerHeapCacheEntry::EqualityFunc>
        cache_;
};

}  // namespace vorn::native::d3d12

#endif  // SRC_VORN_NATIVE_D3D12_SAMPLER_HEAP_CACHE_H_
