// Shared texture memory imported from another API.

#ifndef SRC_VORN_NATIVE_SHARED_TEXTURE_MEMORY_H_
#define SRC_VORN_NATIVE_SHARED_TEXTURE_MEMORY_H_

#include "vorn/native/error.h"
#include "vorn/native/object_base.h"
#include "webgpu/webgpu.h"

// Shared texture memory imported from another API. No backend of this build imports any, so only
// error objects exist; every use of one reports it as invalid.

namespace vorn::native {

class TextureBase;

class SharedTextureMemoryBase : public ApiObjectBase {
  public:
    static Ref<SharedTextureMemoryBase> MakeError(
        DeviceBase* device,
        const WGPUSharedTextureMemoryDescriptor* descriptor);

    ObjectType GetType() const override;

    bool APIBeginAccess(TextureBase* texture,
                        const WGPUSharedTextureMemoryBeginAccessDescriptor* descriptor);
    TextureBase* APICreateTexture(const WGPUTextureDescriptor* descriptor);
    bool APIEndAccess(TextureBase* texture, WGPUSharedTextureMemoryEndAccessState* state);
    void APIGetProperties(WGPUSharedTextureMemoryProperties* properties) const;

  protected:
    SharedTextureMemoryBase(DeviceBase* device, ErrorTag tag, const char* label);
    ~SharedTextureMemoryBase() override;

    void DestroyImpl() override;
};

/// Releases the fences of an end-access state and frees its two arrays.
void FreeEndAccessStateMembers(WGPUSharedTextureMemoryEndAccessState state);

}  // namespace vorn::native

#endif  // SRC_VORN_NATIVE_SHARED_TEXTURE_MEMORY_H_
