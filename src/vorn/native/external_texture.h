// External textures; only error ones exist until their validation does.

#ifndef SRC_VORN_NATIVE_EXTERNAL_TEXTURE_H_
#define SRC_VORN_NATIVE_EXTERNAL_TEXTURE_H_

#include "vorn/native/error.h"
#include "vorn/native/object_base.h"

// External textures. Until their own validation exists every creation fails, so only error external
// textures exist.

namespace vorn::native {

class ExternalTextureBase : public ApiObjectBase {
  public:
    static Ref<ExternalTextureBase> MakeError(DeviceBase* device);

    ObjectType GetType() const override;
    MaybeError ValidateCanUseInSubmitNow() const;

    void APIDestroy();
    void APIExpire();
    void APIRefresh();

  protected:
    explicit ExternalTextureBase(DeviceBase* device, ErrorTag tag);
    ~ExternalTextureBase() override;

    void DestroyImpl() override;
};

}  // namespace vorn::native

#endif  // SRC_VORN_NATIVE_EXTERNAL_TEXTURE_H_
