// The content of a bind group layout, shared by every layout object with equal entries.

#ifndef SRC_VORN_NATIVE_BIND_GROUP_LAYOUT_INTERNAL_H_
#define SRC_VORN_NATIVE_BIND_GROUP_LAYOUT_INTERNAL_H_

#include <vector>

#include "vorn/common/content_less_object_cache.h"
#include "vorn/native/cached_object.h"
#include "vorn/native/object_base.h"
#include "webgpu/webgpu.h"

namespace vorn::native {

/// One entry of a layout, as the content the cache compares.
struct BindingInfo {
    uint32_t binding;
    WGPUShaderStageFlags visibility;
    WGPUBufferBindingLayout buffer;
    WGPUSamplerBindingLayout sampler;
    WGPUTextureBindingLayout texture;
    WGPUStorageTextureBindingLayout storageTexture;
};

class BindGroupLayoutInternalBase : public ApiObjectBase,
                                    public CachedObject,
                                    public ContentLessObjectCacheable<BindGroupLayoutInternalBase> {
  public:
    enum class Tracking { Tracked, Untracked };

    /// An untracked layout only serves as a cache lookup; backends derive their layouts from the
    /// tracked form.
    BindGroupLayoutInternalBase(DeviceBase* device,
                                const WGPUBindGroupLayoutDescriptor* descriptor,
                                Tracking tracking);

    ObjectType GetType() const override;
    uint64_t ComputeContentHash() const override;
    static bool EqualForCache(const BindGroupLayoutInternalBase* a,
                              const BindGroupLayoutInternalBase* b);

    const std::vector<BindingInfo>& GetBindings() const { return bindings_; }

  protected:
    ~BindGroupLayoutInternalBase() override;

    void DestroyImpl() override;

  private:
    // Sorted by binding number.
    std::vector<BindingInfo> bindings_;
};

}  // namespace vorn::native

#endif  // SRC_VORN_NATIVE_BIND_GROUP_LAYOUT_INTERNAL_H_
