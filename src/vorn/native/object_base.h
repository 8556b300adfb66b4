// The bases of every frontend object: valid or error, tied to a device, labelled and tracked.

#ifndef SRC_VORN_NATIVE_OBJECT_BASE_H_
#define SRC_VORN_NATIVE_OBJECT_BASE_H_

#include <string>

#include "absl/strings/str_format.h"
#include "vorn/common/linked_list.h"
#include "vorn/common/ref_counted.h"
#include "vorn/native/object_type_autogen.h"

namespace vorn::native {

class ApiObjectList;
class DeviceBase;
class InstanceBase;

/// Whether an object is valid or an error object, kept in the payload bit of its count word.
class ErrorMonad : public RefCounted {
  public:
    struct ErrorTag {};
    static constexpr ErrorTag kError = {};

    ErrorMonad();
    explicit ErrorMonad(ErrorTag tag);

    bool IsError() const { return GetPayload() == 0; }

  protected:
    ~ErrorMonad() override;
};

/// An object of a device. Holding it keeps the device alive.
class ObjectBase : public ErrorMonad {
  public:
    explicit ObjectBase(DeviceBase* device);
    ObjectBase(DeviceBase* device, ErrorTag tag);

    DeviceBase* GetDevice() const { return device_.Get(); }
    InstanceBase* GetInstance() const;

  protected:
    ~ObjectBase() override;

  private:
    Ref<DeviceBase> device_;
};

/// An object that an application can hold: it has a kind, a label, and, for the kinds that track
/// their objects, a place in its device's list of live objects of that kind, through which the
/// device ends it when it is destroyed or lost. Ending an object (`Destroy`) releases its backend
/// resources once; its memory goes with its last reference.
class ApiObjectBase : public ObjectBase, public LinkNode<ApiObjectBase> {
  public:
    /// A null label is no label.
    ApiObjectBase(DeviceBase* device, const char* label);
    ApiObjectBase(DeviceBase* device, ErrorTag tag, const char* label = nullptr);
    explicit ApiObjectBase(DeviceBase* device);

    virtual ObjectType GetType() const = 0;
    /// The kind's name, then the label in double quotes when there is one.
    virtual void FormatLabel(absl::FormatSink* sink) const;

    const std::string& GetLabel() const { return label_; }
    void APISetLabel(const char* label);
    void SetLabel(std::string label);

    /// Whether the object is tracked and not ended.
    bool IsAlive() const;

    /// Ends the object: unlinks it and runs `DestroyImpl`, once. Nothing happens for an object
    /// that was never tracked or is already ended.
    void Destroy();

  protected:
    ~ApiObjectBase() override;

    void DeleteThis() override;
    /// The deletion of the last API reference, under the device mutex when there is one.
    void LockAndDeleteThis() override;

    /// The kind's list in its device. Kinds that are tracked in another object's list override it.
    virtual ApiObjectList* GetObjectTrackingList();

    /// Adds the object to its list; each tracked kind calls it from its constructor.
    void TrackInDevice();

    /// Releases the object's backend resources. Runs at most once, and never for an object that
    /// was never tracked.
    virtual void DestroyImpl() = 0;
    /// Names the backend's object; called after every label change.
    virtual void SetLabelImpl();

  private:
    friend class ApiObjectList;

    std::string label_;
};

}  // namespace vorn::native

#endif  // SRC_VORN_NATIVE_OBJECT_BASE_H_
