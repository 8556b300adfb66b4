// ExternalImageDXGIImpl: one Direct3D texture from outside, borrowed as WebGPU textures.

#ifndef SRC_VORN_NATIVE_D3D_EXTERNAL_IMAGE_DXGI_IMPL_H_
#define SRC_VORN_NATIVE_D3D_EXTERNAL_IMAGE_DXGI_IMPL_H_

#include <cstdint>
#include <optional>
#include <vector>

#include "vorn/common/linked_list.h"
#include "vorn/common/mutex.h"
#include "vorn/common/ref_counted.h"
#include "vorn/native/error.h"
#include "vorn/platform/d3d_headers/d3d_headers.h"
#include "webgpu/webgpu.h"

namespace vorn::native::d3d {

class Device;

/// A fence that the producer of an image signals: its shared handle and the value to wait for.
struct ExternalImageFenceDesc {
    HANDLE fenceHandle = nullptr;
    uint64_t fenceValue = 0;
};

/// One borrowing of an external image.
struct ExternalImageBeginAccessDesc {
    bool isInitialized = false;
    WGPUTextureUsageFlags usage = WGPUTextureUsage_None;
    std::vector<ExternalImageFenceDesc> waitFences;
    bool isSwapChainTexture = false;
};

/// Checks that a texture descriptor describes something an external image can be: 2D, one mip
/// level, one layer and one sample.
MaybeError ValidateTextureDescriptorCanBeWrapped(const WGPUTextureDescriptor* descriptor);

/// The state of one external image; the application's handle owns it. It is listed with its
/// device until the device is destroyed, and every later use reports that.
class ExternalImageDXGIImpl : public LinkNode<ExternalImageDXGIImpl> {
  public:
    /// Queries the resource's keyed mutex; a resource without one is used without.
    ExternalImageDXGIImpl(Device* device,
                          ComPtr<IUnknown> resource,
                          const WGPUTextureDescriptor* descriptor);
    ~ExternalImageDXGIImpl();
    ExternalImageDXGIImpl(const ExternalImageDXGIImpl&) = delete;
    ExternalImageDXGIImpl& operator=(const ExternalImageDXGIImpl&) = delete;

    Mutex::ScopedLock GetScopedDeviceLock() const;
    /// As `GetScopedDeviceLock`, and keeps the mutex alive when the image's end lets the device
    /// go.
    Mutex::ScopedLockForDeletion GetScopedDeviceLockForDeletion() const;
    bool IsInDeviceList() const { return IsInList(); }

    /// A new texture over the image, or null after logging why.
    WGPUTexture BeginAccess(const ExternalImageBeginAccessDesc* descriptor);
    /// Fills `signal_fence` with the device's fence and the serial to wait for; leaves it alone
    /// after logging a failure.
    void EndAccess(WGPUTexture texture, ExternalImageFenceDesc* signal_fence);
    /// Drops the resource and leaves the device's list.
    void Detach();

  private:
    Ref<Device> device_;
    ComPtr<IUnknown> resource_;
    ComPtr<IDXGIKeyedMutex> keyed_mutex_;
    WGPUTextureUsageFlags usage_;
    WGPUTextureUsageFlags internal_usage_ = 0;
    WGPUTextureDimension dimension_;
    WGPUExtent3D size_;
    WGPUTextureFormat format_;
    uint32_t mip_level_count_;
    uint32_t sample_count_;
    std::vector<WGPUTextureFormat> view_formats_;
    int access_count_ = 0;
    std::optional<ComPtr<IDXGIKeyedMutex>> held_keyed_mutex_;
};

}  // namespace vorn::native::d3d

#endif  // SRC_VORN_NATIVE_D3D_EXTERNAL_IMAGE_DXGI_IMPL_H_
