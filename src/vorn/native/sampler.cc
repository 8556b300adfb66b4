// Samplers, shared by content through the device's sampler cache.

#include "vorn/native/sampler.h"

#include <cmath>

#include "vorn/native/device.h"
#include "vorn/native/enum_formatters_autogen.h"
#include "vorn/native/object_content_hasher.h"
#include "vorn/native/validation_utils_autogen.h"

namespace vorn::native {

// Returns at the first rule broken, so a descriptor with several faults reports only one, and
// later checks may rely on earlier ones. It reads the descriptor without changing it. The
// SamplerBase constructor repeats none of these checks and copies the values as they come.
MaybeError ValidateSamplerDescriptor(const DeviceBase* device,
                                     const WGPUSamplerDescriptor* descriptor) {
    (void)device;
    VORN_INVALID_IF(descriptor->nextInChain != nullptr, "nextInChain must be nullptr");
    float min = descriptor->lodMinClamp;
    float max = descriptor->lodMaxClamp;
    // NaN has to be refused first: every ordered comparison with NaN is false, so it would pass
    // both range checks below.
    VORN_INVALID_IF(std::isnan(min) || std::isnan(max), "LOD clamp bounds [%f, %f] contain a NaN.",
                    min, max);
    VORN_INVALID_IF(min < 0 || max < 0,
                    "LOD clamp bounds [%f, %f] contain contain a negative number.", min, max);
    // Equal bounds are accepted and pin the level of detail: 2 and 2 pass, while 4 and 2 are
    // refused.
    VORN_INVALID_IF(min > max, "LOD min clamp (%f) is larger than the max clamp (%f).", min, max);
    float anisotropy = descriptor->maxAnisotropy;
    VORN_INVALID_IF(descriptor->maxAnisotropy == 0, "Max anisotropy (%f) is less than 1.",
                    anisotropy);
    // A value of 1 means no anisotropy and leaves the filters free. From 2 upwards all three must
    // be Linear, so a single Nearest, even the mipmap filter alone, is refused.
    if (descriptor->maxAnisotropy > 1) {
        VORN_INVALID_IF(descriptor->minFilter != WGPUFilterMode_Linear ||
                            descriptor->magFilter != WGPUFilterMode_Linear ||
                            descriptor->mipmapFilter != WGPUMipmapFilterMode_Linear,
                        "One of minFilter (%s), magFilter (%s) or mipmapFilter (%s) is not %s "
                        "while using anisotropic filter (maxAnisotropy is %f)",
                        static_cast<wgpu::FilterMode>(descriptor->minFilter),
                        static_cast<wgpu::FilterMode>(descriptor->magFilter),
                        static_cast<wgpu::MipmapFilterMode>(descriptor->mipmapFilter),
                        wgpu::FilterMode::Linear, anisotropy);
    }
    VORN_TRY(ValidateFilterMode(descriptor->minFilter));
    VORN_TRY(ValidateFilterMode(descriptor->magFilter));
    VORN_TRY(ValidateMipmapFilterMode(descriptor->mipmapFilter));
    VORN_TRY(ValidateAddressMode(descriptor->addressModeU));
    VORN_TRY(ValidateAddressMode(descriptor->addressModeV));
    VORN_TRY(ValidateAddressMode(descriptor->addressModeW));
    // Undefined is the valid way to ask for no comparison, so only other values go through the
    // enumeration check.
    if (descriptor->compare != WGPUCompareFunction_Undefined) {
        VORN_TRY(ValidateCompareFunction(descriptor->compare));
    }
    return {};
}

// The result passes ValidateSamplerDescriptor: no chain, clamps 0 to 32, and an anisotropy of 1,
// which skips the filter rule. The member initializers in the header hold the same values, so a
// change to one belongs in both.
WGPUSamplerDescriptor DefaultSamplerDescriptor() {
    WGPUSamplerDescriptor descriptor = {};
    descriptor.addressModeU = WGPUAddressMode_ClampToEdge;
    descriptor.addressModeV = WGPUAddressMode_ClampToEdge;
    descriptor.addressModeW = WGPUAddressMode_ClampToEdge;
    descriptor.magFilter = WGPUFilterMode_Nearest;
    descriptor.minFilter = WGPUFilterMode_Nearest;
    descriptor.mipmapFilter = WGPUMipmapFilterMode_Nearest;
    descriptor.lodMinClamp = 0.0f;
    descriptor.lodMaxClamp = 32.0f;
    descriptor.compare = WGPUCompareFunction_Undefined;
    // Has to be set explicitly, since the 0 left by the zero initialization is refused by
    // validation.
    descriptor.maxAnisotropy = 1;
    return descriptor;
}

SamplerBase::SamplerBase(DeviceBase* device,
                         const WGPUSamplerDescriptor* descriptor,
                         Tracking tracking)
    : ApiObjectBase(device, descriptor->label),
      address_mode_u_(descriptor->addressModeU),
      address_mode_v_(descriptor->addressModeV),
      address_mode_w_(descriptor->addressModeW),
      mag_filter_(descriptor->magFilter),
      min_filter_(descriptor->minFilter),
      mipmap_filter_(descriptor->mipmapFilter),
      lod_min_clamp_(descriptor->lodMinClamp),
      lod_max_clamp_(descriptor->lodMaxClamp),
      compare_(descriptor->compare),
      max_anisotropy_(descriptor->maxAnisotropy) {
    // An untracked sampler has the same content, so it can be hashed and compared, but it is not
    // registered with the device here.
    if (tracking == Tracking::Tracked) {
        TrackInDevice();
    }
}

// Sets no sampler state, so an error sampler keeps the header's initial values and is neither
// comparison nor filtering.
SamplerBase::SamplerBase(DeviceBase* device, ErrorTag tag, const char* label)
    : ApiObjectBase(device, tag, label) {}

SamplerBase::~SamplerBase() = default;

Ref<SamplerBase> SamplerBase::MakeError(DeviceBase* device, const char* label) {
    return AcquireRef(new SamplerBase(device, kError, label));
}

ObjectType SamplerBase::GetType() const {
    return ObjectType::Sampler;
}

void SamplerBase::DestroyImpl() {
    Uncache();
}

// Records the same ten fields that EqualForCache compares. A new field that affects sampling must
// go into both: samplers that compare equal need equal hashes to be found in the cache.
uint64_t SamplerBase::ComputeContentHash() const {
    ObjectContentHasher hasher;
    hasher.Record(address_mode_u_);
    hasher.Record(address_mode_v_);
    hasher.Record(address_mode_w_);
    hasher.Record(mag_filter_);
    hasher.Record(min_filter_);
    hasher.Record(mipmap_filter_);
    hasher.Record(lod_min_clamp_);
    hasher.Record(lod_max_clamp_);
    hasher.Record(compare_);
    hasher.Record(max_anisotropy_);
    return hasher.GetContentHash();
}

bool SamplerBase::IsComparison() const {
    return compare_ != WGPUCompareFunction_Undefined;
}

// One Linear filter is enough: Nearest for min and mag with Linear for mipmap still gives true.
bool SamplerBase::IsFiltering() const {
    return min_filter_ == WGPUFilterMode_Linear || mag_filter_ == WGPUFilterMode_Linear ||
           mipmap_filter_ == WGPUMipmapFilterMode_Linear;
}

// The label takes no part, so samplers that differ only in label count as the same.
bool SamplerBase::EqualForCache(const SamplerBase* a, const SamplerBase* b) {
    return a->address_mode_u_ == b->address_mode_u_ && a->address_mode_v_ == b->address_mode_v_ &&
           a->address_mode_w_ == b->address_mode_w_ && a->mag_filter_ == b->mag_filter_ &&
           a->min_filter_ == b->min_filter_ && a->mipmap_filter_ == b->mipmap_filter_ &&
           a->lod_min_clamp_ == b->lod_min_clamp_ && a->lod_max_clamp_ == b->lod_max_clamp_ &&
           a->compare_ == b->compare_ && a->max_anisotropy_ == b->max_anisotropy_;
}

}  // namespace vorn::native
