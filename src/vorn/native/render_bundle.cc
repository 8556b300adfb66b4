// Render bundles: recorded draws that render passes replay.

#include "vorn/native/render_bundle.h"

namespace vorn::native {

RenderBundleBase::RenderBundleBase(DeviceBase* device, ErrorTag tag, const char* label)
    : ApiObjectBase(device, tag, label) {}

RenderBundleBase::~RenderBundleBase() = default;

Ref<RenderBundleBase> RenderBundleBase::MakeError(DeviceBase* device, const char* label) {
    return AcquireRef(new RenderBundleBase(device, kError, label));
}

ObjectType RenderBundleBase::GetType() const {
    return ObjectType::RenderBundle;
}

void RenderBundleBase::DestroyImpl() {}

}  // namespace vorn::native
