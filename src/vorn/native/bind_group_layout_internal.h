// The content of a bind group layout, shared by every layout object with equal entries: its
// bindings in their dense order, their counts and the expansion of external textures.

#ifndef SRC_VORN_NATIVE_BIND_GROUP_LAYOUT_INTERNAL_H_
#define SRC_VORN_NATIVE_BIND_GROUP_LAYOUT_INTERNAL_H_

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "vorn/common/content_less_object_cache.h"
#include "vorn/native/binding_counts.h"
#include "vorn/native/binding_info.h"
#include "vorn/native/cached_object.h"
#include "vorn/native/error.h"
#include "vorn/native/object_base.h"
#include "webgpu/webgpu.h"

namespace vorn::native {

/// Checks a descriptor: binding numbers, each entry's one member, and the counts against the
/// device's limits. Internal binding types pass only when `allow_internal_binding`.
MaybeError ValidateBindGroupLayoutDescriptor(const DeviceBase* device,
                                             const WGPUBindGroupLayoutDescriptor* descriptor,
                                             bool allow_internal_binding);

/// Where the data of one bind group lives inside its block of `GetBindingDataSize` bytes.
struct BindingDataPointers {
    struct BufferBindingData {
        uint64_t offset;
        uint64_t size;
    };
    BufferBindingData* bufferData = nullptr;
    uint32_t bufferDataCount = 0;
    Ref<ObjectBase>* bindings = nullptr;
    uint32_t bindingCount = 0;
    uint64_t* unverifiedBufferSizes = nullptr;
    uint32_t unverifiedBufferSizeCount = 0;
};

class BindGroupLayoutInternalBase : public ApiObjectBase,
                                    public CachedObject,
                                    public ContentLessObjectCacheable<BindGroupLayoutInternalBase> {
  public:
    /// Tracked: linked in the device's list at the end of this constructor. TrackedByBackend: a
    /// backend's layout whose own construction allocates, which links itself (TrackInDevice) as
    /// the last step of that construction, so that one whose construction fails is never linked
    /// and its unwinding touches no list.
    enum class Tracking { Tracked, TrackedByBackend, Untracked };
    using BindingMap = std::map<BindingNumber, BindingIndex>;
    using ExternalTextureBindingExpansionMap =
        std::map<BindingNumber, ExternalTextureBindingExpansion>;

    /// An untracked layout only serves as a cache lookup; backends derive their layouts from the
    /// tracked form. The descriptor passed validation.
    BindGroupLayoutInternalBase(DeviceBase* device,
                                const WGPUBindGroupLayoutDescriptor* descriptor,
                                Tracking tracking);

    ObjectType GetType() const override;
    uint64_t ComputeContentHash() const override;
    static bool EqualForCache(const BindGroupLayoutInternalBase* a,
                              const BindGroupLayoutInternalBase* b);

    const BindingInfo& GetBindingInfo(BindingIndex index) const { return binding_info_[index]; }
    BindingIndex GetBindingCount() const { return static_cast<BindingIndex>(binding_info_.size()); }
    const BindingMap& GetBindingMap() const { return binding_map_; }
    /// The number is in the layout.
    BindingIndex GetBindingIndex(BindingNumber binding) const;
    uint32_t GetBufferCount() const { return binding_counts_.bufferCount; }
    uint32_t GetUnverifiedBufferCount() const { return binding_counts_.unverifiedBufferCount; }
    uint32_t GetDynamicBufferCount() const;
    const BindingCounts& GetBindingCountInfo() const { return binding_counts_; }
    const ExternalTextureBindingExpansionMap& GetExternalTextureBindingExpansionMap() const {
        return external_texture_binding_expansion_map_;
    }
    uint32_t GetUnexpandedBindingCount() const { return unexpanded_binding_count_; }
    bool IsStorageBufferBinding(BindingIndex index) const;

    /// 16 bytes per buffer, 8 per binding and 8 per unverified buffer size.
    size_t GetBindingDataSize() const;
    BindingDataPointers ComputeBindingDataPointers(void* data_start) const;
    /// "[{ binding: 0, ... }, ...]" in ascending binding numbers.
    std::string EntriesToString() const;

  protected:
    ~BindGroupLayoutInternalBase() override;

    void DestroyImpl() override;

  private:
    BindingCounts binding_counts_;
    std::vector<BindingInfo> binding_info_;
    BindingMap binding_map_;
    ExternalTextureBindingExpansionMap external_texture_binding_expansion_map_;
    uint32_t unexpanded_binding_count_ = 0;
};

}  // namespace vorn::native

#endif  // SRC_VORN_NATIVE_BIND_GROUP_LAYOUT_INTERNAL_H_
