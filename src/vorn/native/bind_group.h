// Bind groups: their layout, until binding validation exists.

#ifndef SRC_VORN_NATIVE_BIND_GROUP_H_
#define SRC_VORN_NATIVE_BIND_GROUP_H_

#include "vorn/native/error.h"
#include "vorn/native/object_base.h"
#include "webgpu/webgpu.h"

// Bind groups. The frontend here holds the layout; binding validation comes with bind groups' own
// rules.

namespace vorn::native {

class BindGroupLayoutBase;

/// Checks that the layout is a valid object of the device and the chain is empty.
MaybeError ValidateBindGroupDescriptor(DeviceBase* device,
                                       const WGPUBindGroupDescriptor* descriptor);

class BindGroupBase : public ApiObjectBase {
  public:
    static Ref<BindGroupBase> MakeError(DeviceBase* device, const char* label);

    ObjectType GetType() const override;
    BindGroupLayoutBase* GetLayout() const { return layout_.Get(); }

  protected:
    BindGroupBase(DeviceBase* device, const WGPUBindGroupDescriptor* descriptor);
    BindGroupBase(DeviceBase* device, ErrorTag tag, const char* label);
    ~BindGroupBase() override;

    void DestroyImpl() override;

  private:
    Ref<BindGroupLayoutBase> layout_;
};

}  // namespace vorn::native

#endif  // SRC_VORN_NATIVE_BIND_GROUP_H_
