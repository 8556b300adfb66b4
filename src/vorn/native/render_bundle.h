// Render bundles: recorded draws that render passes replay.

#ifndef SRC_VORN_NATIVE_RENDER_BUNDLE_H_
#define SRC_VORN_NATIVE_RENDER_BUNDLE_H_

#include "vorn/native/object_base.h"

namespace vorn::native {

class RenderBundleBase : public ApiObjectBase {
  public:
    static Ref<RenderBundleBase> MakeError(DeviceBase* device, const char* label);

    ObjectType GetType() const override;

  protected:
    RenderBundleBase(DeviceBase* device, ErrorTag tag, const char* label);
    ~RenderBundleBase() override;

    void DestroyImpl() override;
};

}  // namespace vorn::native

#endif  // SRC_VORN_NATIVE_RENDER_BUNDLE_H_
