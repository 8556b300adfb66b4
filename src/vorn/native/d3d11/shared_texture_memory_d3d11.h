// SharedTextureMemory: texture memory imported as a Direct3D 11 texture, from a DXGI shared handle
// or from a texture of the device's own Direct3D 11 device.

#ifndef SRC_VORN_NATIVE_D3D11_SHARED_TEXTURE_MEMORY_D3D11_H_
#define SRC_VORN_NATIVE_D3D11_SHARED_TEXTURE_MEMORY_D3D11_H_

#include "vorn/native/d3d/shared_texture_memory_d3d.h"
#include "vorn/platform/d3d_headers/d3d_headers.h"

namespace vorn::native::d3d11 {

class Device;

/// Chained on a shared texture memory descriptor: imports a texture of the device's own
/// Direct3D 11 device. The texture is not owned.
struct SharedTextureMemoryD3D11Texture2DDescriptor {
    WGPUChainedStruct chain = {nullptr, WGPUSType_SharedTextureMemoryD3D11Texture2DDescriptor};
    ID3D11Texture2D* texture = nullptr;
};

class SharedTextureMemory final : public d3d::SharedTextureMemory {
  public:
    static ResultOrError<Ref<SharedTextureMemory>> Create(
        Device* device,
        const char* label,
        const WGPUSharedTextureMemoryDXGISharedHandleDescriptor* descriptor);
    static ResultOrError<Ref<SharedTextureMemory>> Create(
        Device* device,
        const char* label,
        const SharedTextureMemoryD3D11Texture2DDescriptor* descriptor);

    ID3D11Resource* GetD3DResource() const { return resource_.Get(); }

  private:
    SharedTextureMemory(Device* device,
                        const char* label,
                        const Properties& properties,
                        ComPtr<ID3D11Resource> resource);
    ~SharedTextureMemory() override;

    static ResultOrError<Ref<SharedTextureMemory>> CreateFromTexture(
        Device* device,
        const char* label,
        ComPtr<ID3D11Resource> resource,
        ID3D11Texture2D* texture);

    void DestroyImpl() override;
    ResultOrError<Ref<TextureBase>> CreateTextureImpl(
        const WGPUTextureDescriptor* descriptor) override;
    ResultOrError<FenceAndValue> EndAccessImpl(TextureBase* texture) override;
    ResultOrError<Ref<d3d::SharedFence>> CreateSharedFence(
        const WGPUSharedFenceDXGISharedHandleDescriptor* descriptor) override;

    ComPtr<ID3D11Resource> resource_;
};

}  // namespace vorn::native::d3d11

#endif  // SRC_VORN_NATIVE_D3D11_SHARED_TEXTURE_MEMORY_D3D11_H_
