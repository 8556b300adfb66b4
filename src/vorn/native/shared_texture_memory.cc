// Shared texture memory imported from another API.

#include "vorn/native/shared_texture_memory.h"

#include "vorn/native/device.h"
#include "vorn/native/formatters.h"
#include "vorn/native/texture.h"

namespace vorn::native {

SharedTextureMemoryBase::SharedTextureMemoryBase(DeviceBase* device,
                                                 ErrorTag tag,
                                                 const char* label)
    : ApiObjectBase(device, tag, label) {}

SharedTextureMemoryBase::~SharedTextureMemoryBase() = default;

Ref<SharedTextureMemoryBase> SharedTextureMemoryBase::MakeError(
    DeviceBase* device,
    const WGPUSharedTextureMemoryDescriptor* descriptor) {
    return AcquireRef(new SharedTextureMemoryBase(
        device, kError, descriptor != nullptr ? descriptor->label : nullptr));
}

ObjectType SharedTextureMemoryBase::GetType() const {
    return ObjectType::SharedTextureMemory;
}

void SharedTextureMemoryBase::DestroyImpl() {}

bool SharedTextureMemoryBase::APIBeginAccess(
    TextureBase* texture,
    const WGPUSharedTextureMemoryBeginAccessDescriptor* descriptor) {
    GetDevice()->ConsumedError(GetDevice()->ValidateObject(this));
    return false;
}

TextureBase* SharedTextureMemoryBase::APICreateTexture(const WGPUTextureDescriptor* descriptor) {
    GetDevice()->ConsumedError(GetDevice()->ValidateObject(this));
    return TextureBase::MakeError(GetDevice(), descriptor).Detach();
}

bool SharedTextureMemoryBase::APIEndAccess(TextureBase* texture,
                                           WGPUSharedTextureMemoryEndAccessState* state) {
    GetDevice()->ConsumedError(GetDevice()->ValidateObject(this));
    return false;
}

void SharedTextureMemoryBase::APIGetProperties(
    WGPUSharedTextureMemoryProperties* properties) const {
    GetDevice()->ConsumedError(GetDevice()->ValidateObject(this));
}

// The arrays of an end-access state are allocated with new[] by the access that fills it.
void FreeEndAccessStateMembers(WGPUSharedTextureMemoryEndAccessState state) {
    for (size_t i = 0; i < state.fenceCount && state.fences != nullptr; ++i) {
        if (state.fences[i] != nullptr) {
            reinterpret_cast<RefCounted*>(state.fences[i])->APIRelease();
        }
    }
    delete[] state.fences;
    delete[] state.signaledValues;
}

}  // namespace vorn::native
