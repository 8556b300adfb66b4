// Bind group layouts as the application holds them: a shared content and a compatibility token.

#include "vorn/native/bind_group_layout.h"

#include <set>
#include <utility>

#include "vorn/native/bind_group_layout_internal.h"
#include "vorn/native/chain_utils_autogen.h"
#include "vorn/native/device.h"
#include "vorn/native/validation_utils_autogen.h"

namespace vorn::native {

MaybeError ValidateBindGroupLayoutDescriptor(const DeviceBase* device,
                                             const WGPUBindGroupLayoutDescriptor* descriptor,
                                             bool allow_internal_binding) {
    VORN_TRY(ValidateAndUnpackChain(descriptor));
    std::set<uint32_t> bindings;
    for (size_t i = 0; i < descriptor->entryCount; ++i) {
        const WGPUBindGroupLayoutEntry& entry = descriptor->entries[i];
        VORN_TRY(ValidateAndUnpackChain(&entry));
        VORN_TRY(ValidateShaderStage(entry.visibility));
        VORN_INVALID_IF(!bindings.insert(entry.binding).second,
                        "Binding number (%u) is specified more than once.", entry.binding);
        VORN_TRY(ValidateBufferBindingType(entry.buffer.type));
        VORN_TRY(ValidateSamplerBindingType(entry.sampler.type));
        VORN_TRY(ValidateTextureSampleType(entry.texture.sampleType));
        VORN_TRY(ValidateTextureViewDimension(entry.texture.viewDimension));
        VORN_TRY(ValidateStorageTextureAccess(entry.storageTexture.access));
        VORN_TRY(ValidateTextureFormat(entry.storageTexture.format));
        VORN_TRY(ValidateTextureViewDimension(entry.storageTexture.viewDimension));
    }
    return {};
}

BindGroupLayoutBase::BindGroupLayoutBase(DeviceBase* device,
                                         const char* label,
                                         Ref<BindGroupLayoutInternalBase> internal_layout,
                                         uint64_t pipeline_compatibility_token)
    : ApiObjectBase(device, label),
      internal_layout_(std::move(internal_layout)),
      pipeline_compatibility_token_(pipeline_compatibility_token) {
    TrackInDevice();
}

BindGroupLayoutBase::BindGroupLayoutBase(DeviceBase* device, ErrorTag tag, const char* label)
    : ApiObjectBase(device, tag, label) {}

BindGroupLayoutBase::~BindGroupLayoutBase() = default;

Ref<BindGroupLayoutBase> BindGroupLayoutBase::MakeError(DeviceBase* device, const char* label) {
    return AcquireRef(new BindGroupLayoutBase(device, kError, label));
}

ObjectType BindGroupLayoutBase::GetType() const {
    return ObjectType::BindGroupLayout;
}

void BindGroupLayoutBase::DestroyImpl() {}

}  // namespace vorn::native
