// The trackers that collect the resource usages of synchronization scopes, passes and bundles.

#ifndef SRC_VORN_NATIVE_PASS_RESOURCE_USAGE_TRACKER_H_
#define SRC_VORN_NATIVE_PASS_RESOURCE_USAGE_TRACKER_H_

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "vorn/native/pass_resource_usage.h"
#include "webgpu/webgpu.h"

namespace vorn::native {

class BindGroupBase;
class TextureViewBase;

namespace detail {

/// Objects of one kind with a value each, in insertion order, found in constant time; sorted by
/// address when taken out. Scopes usually hold few objects, which a short scan finds; an index
/// is built once there are more.
template <typename K, typename V>
class ObjectValueMap {
  public:
    /// The object's value, inserted as `initial` when it is new.
    V& FindOrInsert(K* key, V initial) {
        if (index_.empty()) {
            for (auto& entry : entries_) {
                if (entry.first == key) {
                    return entry.second;
                }
            }
            if (entries_.size() < kLinearLimit) {
                return entries_.emplace_back(key, std::move(initial)).second;
            }
            for (size_t i = 0; i < entries_.size(); ++i) {
                index_.emplace(entries_[i].first, i);
            }
        }
        auto [position, inserted] = index_.emplace(key, entries_.size());
        if (inserted) {
            entries_.emplace_back(key, std::move(initial));
        }
        return entries_[position->second].second;
    }
    const V* Find(const K* key) const {
        if (index_.empty()) {
            for (const auto& entry : entries_) {
                if (entry.first == key) {
                    return &entry.second;
                }
            }
            return nullptr;
        }
        auto found = index_.find(const_cast<K*>(key));
        return found != index_.end() ? &entries_[found->second].second : nullptr;
    }
    bool Empty() const { return entries_.empty(); }
    /// The entries in ascending key address; the map is empty afterwards.
    std::vector<std::pair<K*, V>> TakeSorted() {
        std::vector<std::pair<K*, V>> entries = std::move(entries_);
        entries_.clear();
        index_.clear();
        std::sort(entries.begin(), entries.end(),
                  [](const auto& a, const auto& b) { return a.first < b.first; });
        return entries;
    }
    template <typename F>
    void ForEach(F&& f) const {
        for (const auto& entry : entries_) {
            f(entry.first, entry.second);
        }
    }

  private:
    static constexpr size_t kLinearLimit = 8;

    std::vector<std::pair<K*, V>> entries_;
    std::unordered_map<K*, size_t> index_;
};

/// Distinct objects; sorted by address when taken out.
template <typename K>
class ObjectSet {
  public:
    void Insert(K* key) {
        if (set_.insert(key).second) {
            entries_.push_back(key);
        }
    }
    bool Contains(const K* key) const { return set_.count(const_cast<K*>(key)) != 0; }
    std::vector<K*> TakeSorted() {
        std::vector<K*> entries = std::move(entries_);
        entries_.clear();
        set_.clear();
        std::sort(entries.begin(), entries.end());
        return entries;
    }

  private:
    std::vector<K*> entries_;
    std::unordered_set<K*> set_;
};

}  // namespace detail

/// The usages of one synchronization scope.
class SyncScopeUsageTracker {
  public:
    SyncScopeUsageTracker();
    ~SyncScopeUsageTracker();
    SyncScopeUsageTracker(SyncScopeUsageTracker&&);
    SyncScopeUsageTracker& operator=(SyncScopeUsageTracker&&);

    void BufferUsedAs(BufferBase* buffer, WGPUBufferUsageFlags usage);
    /// Merges the usage into every subresource of the view; a second attachment usage of a
    /// subresource adds the reuse marker.
    void TextureViewUsedAs(TextureViewBase* view, WGPUTextureUsageFlags usage);
    /// Every binding and external texture of the group with its binding's usage. A group already
    /// added changes nothing, since groups never change.
    void AddBindGroup(BindGroupBase* group);
    /// Ors a bundle's usages of the texture into this scope's.
    void AddRenderBundleTextureUsage(TextureBase* texture,
                                     const TextureSubresourceUsage& texture_usage);
    SyncScopeResourceUsage AcquireSyncScopeUsage();

  private:
    TextureSubresourceUsage& TextureUsageOf(TextureBase* texture);

    detail::ObjectValueMap<BufferBase, WGPUBufferUsageFlags> buffer_usages_;
    detail::ObjectValueMap<TextureBase, TextureSubresourceUsage> texture_usages_;
    detail::ObjectSet<ExternalTextureBase> external_textures_;
    std::unordered_set<BindGroupBase*> added_bind_groups_;
};

/// A query set's bits: written in this pass.
using QueryAvailabilityMap = detail::ObjectValueMap<QuerySetBase, std::vector<bool>>;

/// A render pass or a render bundle, one scope, with the queries it writes.
class RenderPassResourceUsageTracker : public SyncScopeUsageTracker {
  public:
    RenderPassResourceUsageTracker();
    ~RenderPassResourceUsageTracker();
    RenderPassResourceUsageTracker(RenderPassResourceUsageTracker&&);
    RenderPassResourceUsageTracker& operator=(RenderPassResourceUsageTracker&&);

    void TrackQueryAvailability(QuerySetBase* query_set, uint32_t query_index);
    const QueryAvailabilityMap& GetQueryAvailabilityMap() const { return query_availability_; }
    RenderPassResourceUsage AcquireResourceUsage();

  private:
    QueryAvailabilityMap query_availability_;
};

/// A compute pass: one scope per dispatch, and everything the pass references.
class ComputePassResourceUsageTracker {
  public:
    ComputePassResourceUsageTracker();
    ~ComputePassResourceUsageTracker();

    void AddDispatch(SyncScopeResourceUsage scope);
    void AddReferencedBuffer(BufferBase* buffer);
    /// The group's buffers, sampled textures and external textures.
    void AddResourcesReferencedByBindGroup(BindGroupBase* group);
    ComputePassResourceUsage AcquireResourceUsage();

  private:
    std::vector<SyncScopeResourceUsage> dispatch_usages_;
    detail::ObjectSet<BufferBase> referenced_buffers_;
    detail::ObjectSet<TextureBase> referenced_textures_;
    detail::ObjectSet<ExternalTextureBase> referenced_external_textures_;
    std::unordered_set<BindGroupBase*> added_bind_groups_;
};

}  // namespace vorn::native

#endif  // SRC_VORN_NATIVE_PASS_RESOURCE_USAGE_TRACKER_H_
