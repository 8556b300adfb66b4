// Shared fences: synchronisation objects imported from or exported to another API.

#ifndef SRC_VORN_NATIVE_SHARED_FENCE_H_
#define SRC_VORN_NATIVE_SHARED_FENCE_H_

#include "vorn/native/error.h"
#include "vorn/native/object_base.h"
#include "webgpu/webgpu.h"

namespace vorn::native {

class SharedFenceBase : public ApiObjectBase {
  public:
    static Ref<SharedFenceBase> MakeError(DeviceBase* device,
                                          const WGPUSharedFenceDescriptor* descriptor);

    ObjectType GetType() const override;

    /// Sets the type to Undefined, then lets the backend describe a valid fence.
    MaybeError ExportInfo(WGPUSharedFenceExportInfo* info) const;
    void APIExportInfo(WGPUSharedFenceExportInfo* info) const;

  protected:
    /// A valid fence; backends construct theirs with it.
    SharedFenceBase(DeviceBase* device, const char* label);
    SharedFenceBase(DeviceBase* device, ErrorTag tag, const char* label);
    ~SharedFenceBase() override;

    void DestroyImpl() override;
    /// Fills the fence's type and its native handle structures.
    virtual MaybeError ExportInfoImpl(WGPUSharedFenceExportInfo* info) const = 0;
};

}  // namespace vorn::native

#endif  // SRC_VORN_NATIVE_SHARED_FENCE_H_
