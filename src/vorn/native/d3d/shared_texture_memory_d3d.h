// SharedTextureMemory: texture memory shared through a DXGI resource, with its keyed mutex.

#ifndef SRC_VORN_NATIVE_D3D_SHARED_TEXTURE_MEMORY_D3D_H_
#define SRC_VORN_NATIVE_D3D_SHARED_TEXTURE_MEMORY_D3D_H_

#include "vorn/native/shared_texture_memory.h"
#include "vorn/platform/d3d_headers/d3d_headers.h"

namespace vorn::native::d3d {

class SharedFence;

/// What both backends share of shared texture memory: the check of the fences a begin of access
/// waits on, the keyed mutex held between begin and end of access, and the fence that the end of
/// access hands out (the device's own, at the last serial that used the texture). Made on a
/// Direct3D device only.
class SharedTextureMemory : public SharedTextureMemoryBase {
  protected:
    /// Queries the resource for a keyed mutex; a resource without one is no error.
    SharedTextureMemory(DeviceBase* device,
                        const char* label,
                        const Properties& properties,
                        IUnknown* resource);
    ~SharedTextureMemory() override;

    MaybeError BeginAccessImpl(
        TextureBase* texture,
        const WGPUSharedTextureMemoryBeginAccessDescriptor* descriptor) override;
    ResultOrError<FenceAndValue> EndAccessImpl(TextureBase* texture) override;

    /// The backend's shared fence over a DXGI shared handle.
    virtual ResultOrError<Ref<SharedFence>> CreateSharedFence(
        const WGPUSharedFenceDXGISharedHandleDescriptor* descriptor) = 0;

    IDXGIKeyedMutex* GetKeyedMutex() const { return keyed_mutex_.Get(); }

  private:
    ComPtr<IDXGIKeyedMutex> keyed_mutex_;
};

}  // namespace vorn::native::d3d

#endif  // SRC_VORN_NATIVE_D3D_SHARED_TEXTURE_MEMORY_D3D_H_
