// Shared fences imported from another API.

#include "vorn/native/shared_fence.h"

#include "vorn/native/device.h"

namespace vorn::native {

SharedFenceBase::SharedFenceBase(DeviceBase* device, ErrorTag tag, const char* label)
    : ApiObjectBase(device, tag, label) {}

SharedFenceBase::~SharedFenceBase() = default;

Ref<SharedFenceBase> SharedFenceBase::MakeError(DeviceBase* device,
                                                const WGPUSharedFenceDescriptor* descriptor) {
    return AcquireRef(
        new SharedFenceBase(device, kError, descriptor != nullptr ? descriptor->label : nullptr));
}

ObjectType SharedFenceBase::GetType() const {
    return ObjectType::SharedFence;
}

void SharedFenceBase::DestroyImpl() {}

void SharedFenceBase::APIExportInfo(WGPUSharedFenceExportInfo* info) const {
    GetDevice()->ConsumedError(GetDevice()->ValidateObject(this));
}

}  // namespace vorn::native
