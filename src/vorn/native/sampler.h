// Samplers, shared by content through the device's sampler cache.

#ifndef SRC_VORN_NATIVE_SAMPLER_H_
#define SRC_VORN_NATIVE_SAMPLER_H_

#include "vorn/common/content_less_object_cache.h"
#include "vorn/native/cached_object.h"
#include "vorn/native/error.h"
#include "vorn/native/object_base.h"
#include "webgpu/webgpu.h"

namespace vorn::native {

/// Checks the chain, the LOD clamps, the anisotropy and its filters, then the enumerations.
MaybeError ValidateSamplerDescriptor(const DeviceBase* device,
                                     const WGPUSamplerDescriptor* descriptor);

/// What a null sampler descriptor stands for.
WGPUSamplerDescriptor DefaultSamplerDescriptor();

class SamplerBase : public ApiObjectBase,
                    public CachedObject,
                    public ContentLessObjectCacheable<SamplerBase> {
  public:
    enum class Tracking { Tracked, Untracked };

    /// A sampler of the descriptor; an untracked one only serves as a cache lookup. The null
    /// backend uses the class itself.
    SamplerBase(DeviceBase* device, const WGPUSamplerDescriptor* descriptor, Tracking tracking);
    static Ref<SamplerBase> MakeError(DeviceBase* device, const char* label);

    ObjectType GetType() const override;
    uint64_t ComputeContentHash() const override;
    static bool EqualForCache(const SamplerBase* a, const SamplerBase* b);

    /// A comparison sampler has a compare function.
    bool IsComparison() const;
    /// A filtering sampler has a Linear filter.
    bool IsFiltering() const;

  protected:
    SamplerBase(DeviceBase* device, ErrorTag tag, const char* label);
    ~SamplerBase() override;

    void DestroyImpl() override;

  private:
    WGPUAddressMode address_mode_u_ = WGPUAddressMode_ClampToEdge;
    WGPUAddressMode address_mode_v_ = WGPUAddressMode_ClampToEdge;
    WGPUAddressMode address_mode_w_ = WGPUAddressMode_ClampToEdge;
    WGPUFilterMode mag_filter_ = WGPUFilterMode_Nearest;
    WGPUFilterMode min_filter_ = WGPUFilterMode_Nearest;
    WGPUMipmapFilterMode mipmap_filter_ = WGPUMipmapFilterMode_Nearest;
    float lod_min_clamp_ = 0.0f;
    float lod_max_clamp_ = 32.0f;
    WGPUCompareFunction compare_ = WGPUCompareFunction_Undefined;
    uint16_t max_anisotropy_ = 1;
};

}  // namespace vorn::native

#endif  // SRC_VORN_NATIVE_SAMPLER_H_
