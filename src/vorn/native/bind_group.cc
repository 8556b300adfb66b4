// Bind groups: their layout, until binding validation exists.

#include "vorn/native/bind_group.h"

#include "vorn/native/bind_group_layout.h"
#include "vorn/native/chain_utils_autogen.h"
#include "vorn/native/device.h"

namespace vorn::native {

MaybeError ValidateBindGroupDescriptor(DeviceBase* device,
                                       const WGPUBindGroupDescriptor* descriptor) {
    VORN_TRY(ValidateAndUnpackChain(descriptor));
    VORN_TRY(
        device->ValidateObject(reinterpret_cast<const BindGroupLayoutBase*>(descriptor->layout)));
    return {};
}

BindGroupBase::BindGroupBase(DeviceBase* device, const WGPUBindGroupDescriptor* descriptor)
    : ApiObjectBase(device, descriptor->label),
      layout_(reinterpret_cast<BindGroupLayoutBase*>(descriptor->layout)) {
    TrackInDevice();
}

BindGroupBase::BindGroupBase(DeviceBase* device, ErrorTag tag, const char* label)
    : ApiObjectBase(device, tag, label) {}

BindGroupBase::~BindGroupBase() = default;

Ref<BindGroupBase> BindGroupBase::MakeError(DeviceBase* device, const char* label) {
    return AcquireRef(new BindGroupBase(device, kError, label));
}

ObjectType BindGroupBase::GetType() const {
    return ObjectType::BindGroup;
}

void BindGroupBase::DestroyImpl() {}

}  // namespace vorn::native
