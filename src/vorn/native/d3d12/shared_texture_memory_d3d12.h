// SharedTextureMemory: texture memory imported from a DXGI shared handle as a Direct3D 12
// resource.

#ifndef SRC_VORN_NATIVE_D3D12_SHARED_TEXTURE_MEMORY_D3D12_H_
#define SRC_VORN_NATIVE_D3D12_SHARED_TEXTURE_MEMORY_D3D12_H_

#include "vorn/native/d3d/shared_texture_memory_d3d.h"
#include "vorn/platform/d3d_headers/d3d_headers.h"

namespace vorn::native {
class Format;
}  // namespace vorn::native

namespace vorn::native::d3d12 {

class Device;

/// What memory over a resource with these flags, in this format, may be used for.
WGPUTextureUsageFlags SharedTextureMemoryUsage(const Format& format,
                                               D3D12_RESOURCE_FLAGS resource_flags);

class SharedTextureMemory final : public d3d::SharedTextureMemory {
  public:
    static ResultOrError<Ref<SharedTextureMemory>> Create(
        Device* device,
        const char* label,
        const WGPUSharedTextureMemoryDXGISharedHandleDescriptor* descriptor);

    ID3D12Resource* GetD3DResource() const { return resource_.Get(); }

  private:
    SharedTextureMemory(Device* device,
                        const char* label,
                        const Properties& properties,
                        ComPtr<ID3D12Resource> resource);
    ~SharedTextureMemory() override;

    void DestroyImpl() override;
    ResultOrError<Ref<TextureBase>> CreateTextureImpl(
        const WGPUTextureDescriptor* descriptor) override;
    ResultOrError<Ref<d3d::SharedFence>> CreateSharedFence(
        const WGPUSharedFenceDXGISharedHandleDescriptor* descriptor) override;

    ComPtr<ID3D12Resource> resource_;
};

}  // namespace vorn::native::d3d12

#endif  // SRC_VORN_NATIVE_D3D12_SHARED_TEXTURE_MEMORY_D3D12_H_
