// Device: what both Direct3D devices share: the fence's shared handle and the external images.

#ifndef SRC_VORN_NATIVE_D3D_DEVICE_D3D_H_
#define SRC_VORN_NATIVE_D3D_DEVICE_D3D_H_

#include <memory>
#include <vector>

#include "vorn/common/linked_list.h"
#include "vorn/native/device.h"
#include "vorn/platform/d3d_headers/d3d_headers.h"

namespace vorn::native {
struct ExternalImageDescriptor;
}  // namespace vorn::native

namespace vorn::native::d3d {

class ExternalImageDXGIImpl;
class Fence;
class PlatformFunctions;
class Texture;
struct ExternalImageFenceDesc;

/// Each backend derives its device from this one and supplies the fence, the external texture
/// and the external image of its API.
class Device : public DeviceBase {
  public:
    Device(AdapterBase* adapter,
           const WGPUDeviceDescriptor* descriptor,
           const TogglesState& device_toggles);
    ~Device() override;

    PlatformFunctions* GetFunctions() const;
    ComPtr<IDXGIFactory4> GetFactory() const;
    ComPtr<IDxcLibrary> GetDxcLibrary() const;
    ComPtr<IDxcCompiler3> GetDxcCompiler() const;
    ComPtr<IDxcValidator> GetDxcValidator() const;

    /// The shared handle of the device's fence; null until the backend created its fence.
    HANDLE GetFenceHandle() const { return fence_handle_; }

    /// A new external image, owned by the caller and listed with the device; null when the
    /// backend could not open it (its error went through the device's error handling).
    std::unique_ptr<ExternalImageDXGIImpl> CreateExternalImageDXGIImpl(
        const ExternalImageDescriptor* descriptor);

    virtual ResultOrError<Ref<Fence>> CreateFence(const ExternalImageFenceDesc& descriptor) = 0;
    virtual Ref<Texture> CreateD3DExternalTexture(const WGPUTextureDescriptor* descriptor,
                                                  ComPtr<IUnknown> native_texture,
                                                  std::vector<Ref<Fence>> wait_fences,
                                                  bool is_swap_chain_texture,
                                                  bool is_initialized) = 0;
    virtual ResultOrError<std::unique_ptr<ExternalImageDXGIImpl>> CreateExternalImageDXGIImplImpl(
        const ExternalImageDescriptor* descriptor) = 0;

  protected:
    /// Takes ownership of the handle; the backend calls it when it creates its fence.
    void SetFenceHandle(HANDLE handle);

    /// Both devices import fences only through a DXGI shared handle, with its feature enabled;
    /// the backend makes the fence of a descriptor that passed.
    ResultOrError<Ref<SharedFenceBase>> ImportSharedFenceImpl(
        const WGPUSharedFenceDescriptor* descriptor) final;
    virtual ResultOrError<Ref<SharedFenceBase>> CreateSharedFence(
        const char* label,
        const WGPUSharedFenceDXGISharedHandleDescriptor* descriptor) = 0;

    /// Detaches every external image; the backends run it before they release their own
    /// objects.
    void DestroyImpl() override;
    /// CopySrc, CopyDst, TextureBinding and RenderAttachment.
    ResultOrError<WGPUTextureUsageFlags> GetSupportedSurfaceUsageImpl(
        const Surface* surface) override;

  private:
    HANDLE fence_handle_ = nullptr;
    LinkedList<ExternalImageDXGIImpl> external_images_;
};

}  // namespace vorn::native::d3d

#endif  // SRC_VORN_NATIVE_D3D_DEVICE_D3D_H_
