// Reference counting with a second count of the references that the application holds.

#ifndef SRC_VORN_NATIVE_REF_COUNTED_WITH_EXTERNAL_COUNT_H_
#define SRC_VORN_NATIVE_REF_COUNTED_WITH_EXTERNAL_COUNT_H_

#include "vorn/common/ref_counted.h"

namespace vorn::native {

/// The base of the instance and the device, which act when the application drops its last
/// reference even though the implementation may still hold some. Every external reference is
/// also an ordinary one; a new object holds one of each.
class RefCountedWithExternalCount : public RefCounted {
  public:
    RefCountedWithExternalCount();

    /// Adds an external and an ordinary reference.
    void APIReference();
    /// Drops an external reference, calls `OnLastExternalRelease` when it was the last one, then
    /// drops an ordinary reference as the API's release does.
    void APIRelease();

    uint64_t GetExternalRefCount() const { return external_count_.GetCount(); }

  protected:
    ~RefCountedWithExternalCount() override;

    virtual void OnLastExternalRelease() {}

  private:
    RefCount external_count_;
};

}  // namespace vorn::native

#endif  // SRC_VORN_NATIVE_REF_COUNTED_WITH_EXTERNAL_COUNT_H_
