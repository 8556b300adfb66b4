// The bases of every frontend object: valid or error, tied to a device, labelled and tracked.

#include "vorn/native/object_base.h"

#include <utility>

#include "vorn/native/api_object_list.h"
#include "vorn/native/device.h"
#include "vorn/native/formatters.h"

namespace vorn::native {

ErrorMonad::ErrorMonad() : RefCounted(1) {}

ErrorMonad::ErrorMonad(ErrorTag tag) : RefCounted(0) {}

ErrorMonad::~ErrorMonad() = default;

ObjectBase::ObjectBase(DeviceBase* device) : device_(device) {}

ObjectBase::ObjectBase(DeviceBase* device, ErrorTag tag) : ErrorMonad(tag), device_(device) {}

ObjectBase::~ObjectBase() = default;

InstanceBase* ObjectBase::GetInstance() const {
    return device_ != nullptr ? device_->GetInstance() : nullptr;
}

ApiObjectBase::ApiObjectBase(DeviceBase* device, const char* label) : ObjectBase(device) {
    if (label != nullptr) {
        label_ = label;
    }
}

ApiObjectBase::ApiObjectBase(DeviceBase* device, ErrorTag tag, const char* label)
    : ObjectBase(device, tag) {
    if (label != nullptr) {
        label_ = label;
    }
}

ApiObjectBase::ApiObjectBase(DeviceBase* device) : ObjectBase(device) {}

ApiObjectBase::~ApiObjectBase() = default;

void ApiObjectBase::FormatLabel(absl::FormatSink* sink) const {
    AppendObjectLabelForm(sink, GetType(), label_);
}

void ApiObjectBase::APISetLabel(const char* label) {
    // A null label clears the label, as it stands for no label everywhere else.
    SetLabel(label != nullptr ? std::string(label) : std::string());
}

void ApiObjectBase::SetLabel(std::string label) {
    label_ = std::move(label);
    SetLabelImpl();
}

void ApiObjectBase::SetLabelImpl() {}

bool ApiObjectBase::IsAlive() const {
    return IsInList();
}

ApiObjectList* ApiObjectBase::GetObjectTrackingList() {
    return GetDevice()->GetObjectTrackingList(GetType());
}

void ApiObjectBase::TrackInDevice() {
    GetObjectTrackingList()->Track(this);
}

void ApiObjectBase::Destroy() {
    // Error objects are never tracked and may have no list at all.
    if (IsError()) {
        return;
    }
    // The list's lock is taken even to find out whether the object is still linked: another
    // object unlinking next to this one writes this object's links under that lock.
    if (GetObjectTrackingList()->Untrack(this)) {
        DestroyImpl();
    }
}

void ApiObjectBase::DeleteThis() {
    Destroy();
    RefCounted::DeleteThis();
}

void ApiObjectBase::LockAndDeleteThis() {
    // The holder keeps the mutex alive if deleting this object drops the last reference to the
    // device.
    Mutex::ScopedLockForDeletion lock = GetDevice()->GetScopedLockForDeletion();
    DeleteThis();
}

}  // namespace vorn::native
