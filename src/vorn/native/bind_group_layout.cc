// Bind group layouts as the application holds them: a shared content and a compatibility token.

#include "vorn/native/bind_group_layout.h"

#include <utility>

#include "vorn/native/bind_group_layout_internal.h"
#include "vorn/native/device.h"

namespace vorn::native {

// Wraps a shared internal layout in an object of its own, with its own label and compatibility
// token, so several such objects can hold the same content. Bind groups reach the bindings through
// the internal layout. Error layouts receive neither content nor token and are not tracked in the
// device here.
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

// Nothing is dropped on destruction, so a group that still refers to this layout can go on reading
// its content.
void BindGroupLayoutBase::DestroyImpl() {}

}  // namespace vorn::native
