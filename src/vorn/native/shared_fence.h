// Shared fences imported from another API.

#ifndef SRC_VORN_NATIVE_SHARED_FENCE_H_
#define SRC_VORN_NATIVE_SHARED_FENCE_H_

#include "vorn/native/object_base.h"
#include "webgpu/webgpu.h"

// Shared fences imported from another API. No backend of this build imports any, so only error
// objects exist.

namespace vorn::native {

class SharedFenceBase : public ApiObjectBase {
  public:
    static Ref<SharedFenceBase> MakeError(DeviceBase* device,
                                          const WGPUSharedFenceDescriptor* descriptor);

    ObjectType GetType() const override;

    void APIExportInfo(WGPUSharedFenceExportInfo* info) const;

  protected:
    SharedFenceBase(DeviceBase* device, ErrorTag tag, const char* label);
    ~SharedFenceBase() override;

    void DestroyImpl() override;
};

}  // namespace vorn::native

#endif  // SRC_VORN_NATIVE_SHARED_FENCE_H_
