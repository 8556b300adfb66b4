// Shared fences: synchronisation objects imported from or exported to another API.

#include "vorn/native/shared_fence.h"

#include "vorn/native/device.h"

namespace vorn::native {

namespace {

// Exports the native details of a shared fence: APIExportInfo passes the result of ExportInfo to
// the device, and ExportInfo checks the object before it calls the backend's ExportInfoImpl, while
// error fences carry just a label and have nothing to export.
class ErrorSharedFence final : public SharedFenceBase {
  public:
    ErrorSharedFence(DeviceBase* device, const char* label)
        : SharedFenceBase(device, kError, label) {}

  private:
    // The object check of `ExportInfo` refuses an error fence first.
    MaybeError ExportInfoImpl(WGPUSharedFenceExportInfo* info) const override { return {}; }
};

}  // namespace

SharedFenceBase::SharedFenceBase(DeviceBase* device, const char* label)
    : ApiObjectBase(device, label) {
    // Only valid fences are tracked by the device; the error constructor below skips this.
    TrackInDevice();
}

SharedFenceBase::SharedFenceBase(DeviceBase* device, ErrorTag tag, const char* label)
    : ApiObjectBase(device, tag, label) {}

SharedFenceBase::~SharedFenceBase() = default;

Ref<SharedFenceBase> SharedFenceBase::MakeError(DeviceBase* device,
                                                const WGPUSharedFenceDescriptor* descriptor) {
    // A null descriptor gives an error fence with a null label.
    return AcquireRef(
        new ErrorSharedFence(device, descriptor != nullptr ? descriptor->label : nullptr));
}

ObjectType SharedFenceBase::GetType() const {
    return ObjectType::SharedFence;
}

void SharedFenceBase::DestroyImpl() {}

MaybeError SharedFenceBase::ExportInfo(WGPUSharedFenceExportInfo* info) const {
    // Written before the check, so a refused fence still leaves a defined type in `info`.
    info->type = WGPUSharedFenceType_Undefined;
    VORN_TRY(GetDevice()->ValidateObject(this));
    return ExportInfoImpl(info);
}

void SharedFenceBase::APIExportInfo(WGPUSharedFenceExportInfo* info) const {
    GetDevice()->ConsumedError(ExportInfo(info));
}

}  // namespace vorn::native
