// What programs that share resources with Direct3D use: adapters by LUID and their DXGI adapter.

#ifndef SRC_VORN_NATIVE_D3D_D3D_INTEROP_H_
#define SRC_VORN_NATIVE_D3D_D3D_INTEROP_H_

#include <memory>

#include "vorn/native/d3d/external_image_dxgi_impl.h"
#include "vorn/native/instance.h"
#include "vorn/native/vorn_native.h"
#include "vorn/platform/d3d_headers/d3d_headers.h"
#include "webgpu/webgpu.h"

namespace vorn::native::d3d {

/// Chained onto the adapter request options: asks for the adapter with this LUID only.
struct RequestAdapterOptionsLUID {
    RequestAdapterOptionsLUID();

    WGPUChainedStruct chain;
    /// Not set by the constructor; the creator fills it.
    LUID adapterLUID;
};

/// The DXGI adapter behind a Direct3D adapter, with one reference added for the caller; null for
/// a null handle or an adapter of another backend.
ComPtr<IDXGIAdapter> GetDXGIAdapter(WGPUAdapter adapter);

/// The older discovery's options for one DXGI adapter.
struct DiscoveryOptions : public DiscoveryOptionsBase {
    /// Takes the reference `adapter` holds; `adapter` is left empty.
    DiscoveryOptions(WGPUBackendType type, ComPtr<IDXGIAdapter>&& adapter);
    ~DiscoveryOptions() override;

    ComPtr<IDXGIAdapter> dxgiAdapter;
};

/// An image to import from a DXGI shared handle, which the backend opens.
struct SharedHandleImageDescriptor : public ExternalImageDescriptor {
    SharedHandleImageDescriptor();

    HANDLE sharedHandle = nullptr;
};

/// An image to import from an existing Direct3D 11 texture.
struct TextureImageDescriptor : public ExternalImageDescriptor {
    TextureImageDescriptor();

    /// The texture as the platform's ID3D11Texture2D; not owned.
    IUnknown* texture = nullptr;
};

/// The application's handle of one imported image. Every call holds the device's lock around the
/// image's own step. Movable; a moved-from handle holds nothing and does nothing.
class ExternalImageDXGI {
  public:
    /// The image for `descriptor` on a Direct3D device, or null after logging "Failed to create
    /// DXGI external image".
    static std::unique_ptr<ExternalImageDXGI> Create(WGPUDevice device,
                                                     const ExternalImageDescriptor* descriptor);

    explicit ExternalImageDXGI(std::unique_ptr<ExternalImageDXGIImpl> impl);
    ~ExternalImageDXGI();
    ExternalImageDXGI(ExternalImageDXGI&& other) = default;
    ExternalImageDXGI& operator=(ExternalImageDXGI&& other);
    ExternalImageDXGI(const ExternalImageDXGI&) = delete;
    ExternalImageDXGI& operator=(const ExternalImageDXGI&) = delete;

    /// Whether the image is still listed with its device; false after the device's destruction.
    bool IsValid() const;
    WGPUTexture BeginAccess(const ExternalImageBeginAccessDesc* descriptor);
    void EndAccess(WGPUTexture texture, ExternalImageFenceDesc* signal_fence);

  private:
    void Reset();

    std::unique_ptr<ExternalImageDXGIImpl> impl_;
};

}  // namespace vorn::native::d3d

#endif  // SRC_VORN_NATIVE_D3D_D3D_INTEROP_H_
