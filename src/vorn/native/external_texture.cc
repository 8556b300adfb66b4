// External textures; only error ones exist until their validation does.

#include "vorn/native/external_texture.h"

#include "vorn/native/device.h"
#include "vorn/native/formatters.h"

namespace vorn::native {

ExternalTextureBase::ExternalTextureBase(DeviceBase* device, ErrorTag tag)
    : ApiObjectBase(device, tag) {}

ExternalTextureBase::~ExternalTextureBase() = default;

Ref<ExternalTextureBase> ExternalTextureBase::MakeError(DeviceBase* device) {
    return AcquireRef(new ExternalTextureBase(device, kError));
}

ObjectType ExternalTextureBase::GetType() const {
    return ObjectType::ExternalTexture;
}

MaybeError ExternalTextureBase::ValidateCanUseInSubmitNow() const {
    VORN_INVALID_IF(IsError(), "%s is invalid.", this);
    return {};
}

void ExternalTextureBase::DestroyImpl() {}

void ExternalTextureBase::APIDestroy() {
    Destroy();
}

void ExternalTextureBase::APIExpire() {
    if (GetDevice()->ConsumedError(GetDevice()->ValidateObject(this))) {
        return;
    }
}

void ExternalTextureBase::APIRefresh() {
    if (GetDevice()->ConsumedError(GetDevice()->ValidateObject(this))) {
        return;
    }
}

}  // namespace vorn::native
