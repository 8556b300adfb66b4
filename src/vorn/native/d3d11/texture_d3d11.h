// Texture: a WebGPU texture over one Direct3D 11 resource: its creation, subresource indices,
// uploads, readbacks, copies and clears; and TextureView, which caches the native views.

#ifndef SRC_VORN_NATIVE_D3D11_TEXTURE_D3D11_H_
#define SRC_VORN_NATIVE_D3D11_TEXTURE_D3D11_H_

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "vorn/native/d3d/texture_d3d.h"
#include "vorn/native/texture_view.h"
#include "vorn/platform/d3d_headers/d3d_headers.h"

namespace vorn::native {
struct CopyTextureToTextureCmd;
}  // namespace vorn::native

namespace vorn::native::d3d11 {

class CommandRecordingContext;
class Device;
class Fence;
class SharedTextureMemory;
class TextureView;

/// An outside resource can back a texture of this descriptor: a 2D texture of the same size and
/// DXGI format, with one layer and one mip level.
MaybeError ValidateTextureCanBeWrapped(ID3D11Resource* d3d_resource,
                                       const WGPUTextureDescriptor* descriptor);
/// A multi-planar DXGI format may be shared across APIs on this device.
MaybeError ValidateVideoTextureCanBeShared(Device* device, DXGI_FORMAT dxgi_format);

/// The description a texture of this dimension is created with.
struct TextureDescription {
    D3D11_TEXTURE1D_DESC desc1D = {};
    D3D11_TEXTURE2D_DESC desc2D = {};
    D3D11_TEXTURE3D_DESC desc3D = {};
};

class Texture final : public d3d::Texture {
  public:
    enum class Kind : uint32_t { Normal = 0, Staging = 1, Interim = 2 };
    /// (bytes, offset in the destination, byte count).
    using ReadCallback = std::function<MaybeError(const uint8_t*, uint64_t, uint64_t)>;

    static ResultOrError<Ref<TextureBase>> Create(Device* device,
                                                  const WGPUTextureDescriptor* descriptor);
    static ResultOrError<Ref<Texture>> CreateInternal(Device* device,
                                                      const WGPUTextureDescriptor* descriptor,
                                                      Kind kind);
    static Ref<Texture> CreateFromSwapChainBuffer(Device* device,
                                                  const WGPUTextureDescriptor* descriptor,
                                                  ComPtr<ID3D11Resource> buffer);
    /// `d3d_texture` is the image's resource; the context waits on every fence before it is
    /// used. A multi-planar image must already hold its contents.
    static ResultOrError<Ref<Texture>> CreateExternalImage(Device* device,
                                                           const WGPUTextureDescriptor* descriptor,
                                                           ComPtr<IUnknown> d3d_texture,
                                                           std::vector<Ref<Fence>> wait_fences,
                                                           bool is_swap_chain_texture,
                                                           bool is_initialized);
    static ResultOrError<Ref<Texture>> CreateFromSharedTextureMemory(
        SharedTextureMemory* memory,
        const WGPUTextureDescriptor* descriptor);

    ID3D11Resource* GetD3D11Resource() const { return d3d11_resource_.Get(); }
    Kind GetKind() const { return kind_; }
    TextureDescription GetDescriptionForTesting() const { return MakeDescription(); }
    /// mip + mipLevelCount × (layer + layerCount × plane); depth and stencil share plane 0.
    uint32_t GetD3D11SubresourceIndex(uint32_t mip, uint32_t layer, Aspect aspects) const;

    ResultOrError<ExecutionSerial> EndAccess() override;

    /// Of a 3D texture, the view covers `depth_slice` alone, or without one every slice of the
    /// range's mip.
    ResultOrError<ComPtr<ID3D11RenderTargetView>> CreateD3D11RenderTargetView(
        WGPUTextureFormat format,
        const SubresourceRange& range,
        std::optional<uint32_t> depth_slice = std::nullopt) const;
    ResultOrError<ComPtr<ID3D11DepthStencilView>> CreateD3D11DepthStencilView(
        const SubresourceRange& range,
        bool depth_read_only,
        bool stencil_read_only) const;

    MaybeError Write(CommandRecordingContext* context,
                     const SubresourceRange& range,
                     const WGPUOrigin3D& origin,
                     const WGPUExtent3D& extent,
                     const uint8_t* data,
                     uint32_t bytes_per_row,
                     uint32_t rows_per_image);
    MaybeError WriteInternal(CommandRecordingContext* context,
                             const SubresourceRange& range,
                             const WGPUOrigin3D& origin,
                             const WGPUExtent3D& extent,
                             const uint8_t* data,
                             uint32_t bytes_per_row,
                             uint32_t rows_per_image);
    MaybeError Read(CommandRecordingContext* context,
                    const SubresourceRange& range,
                    const WGPUOrigin3D& origin,
                    WGPUExtent3D extent,
                    uint32_t bytes_per_row,
                    uint32_t rows_per_image,
                    const ReadCallback& callback);
    static MaybeError Copy(CommandRecordingContext* context, CopyTextureToTextureCmd* copy);

    MaybeError Clear(CommandRecordingContext* context,
                     const SubresourceRange& range,
                     bool non_zero);
    MaybeError EnsureSubresourceContentInitialized(CommandRecordingContext* context,
                                                   const SubresourceRange& range);
    ResultOrError<ComPtr<ID3D11ShaderResourceView>> GetStencilSRV(CommandRecordingContext* context,
                                                                  const TextureView* view);

  protected:
    ~Texture() override;

  private:
    Texture(Device* device, const WGPUTextureDescriptor* descriptor, Kind kind);
    Texture(Device* device,
            const WGPUTextureDescriptor* descriptor,
            Ref<SharedTextureMemoryContents> contents);

    TextureDescription MakeDescription() const;
    MaybeError InitializeAsInternalTexture();
    MaybeError InitializeAsExternalTexture(ComPtr<IUnknown> d3d_texture,
                                           const std::vector<Ref<Fence>>& wait_fences);
    void DestroyImpl() override;
    void SetLabelImpl() override;
    void ApplyDebugName(const char* prefix);

    MaybeError WriteDepthStencilInternal(CommandRecordingContext* context,
                                         const SubresourceRange& range,
                                         const WGPUOrigin3D& origin,
                                         const WGPUExtent3D& extent,
                                         const uint8_t* data,
                                         uint32_t bytes_per_row,
                                         uint32_t rows_per_image);
    MaybeError ReadStaging(CommandRecordingContext* context,
                           const SubresourceRange& range,
                           const WGPUExtent3D& extent,
                           uint32_t bytes_per_row,
                           uint32_t rows_per_image,
                           const ReadCallback& callback);
    static void CopyInternal(CommandRecordingContext* context, CopyTextureToTextureCmd* copy);
    MaybeError ClearRenderable(CommandRecordingContext* context,
                               const SubresourceRange& range,
                               bool non_zero,
                               const float color[4],
                               float depth,
                               uint8_t stencil);
    MaybeError ClearCompressed(CommandRecordingContext* context,
                               const SubresourceRange& range,
                               bool non_zero);
    MaybeError ClearNonRenderable(CommandRecordingContext* context,
                                  const SubresourceRange& range,
                                  bool non_zero);
    /// Calls `visit` with each one-layer, one-mip subresource of the range that a clear must
    /// touch: all of them for a non-zero clear, else the uninitialised ones.
    MaybeError ForEachClearedSubresource(
        const SubresourceRange& range,
        bool non_zero,
        const std::function<MaybeError(const SubresourceRange&)>& visit);

    Kind kind_;
    ComPtr<ID3D11Resource> d3d11_resource_;
    Ref<Texture> interim_stencil_texture_;
};

class TextureView final : public TextureViewBase {
  public:
    static Ref<TextureView> Create(TextureBase* texture,
                                   const WGPUTextureViewDescriptor* descriptor);

    ResultOrError<ID3D11ShaderResourceView*> GetOrCreateD3D11ShaderResourceView();
    /// `depth_slice` is the attachment's, read only for views of 3D textures.
    ResultOrError<ID3D11RenderTargetView*> GetOrCreateD3D11RenderTargetView(uint32_t depth_slice);
    ResultOrError<ID3D11DepthStencilView*> GetOrCreateD3D11DepthStencilView(bool depth_read_only,
                                                                            bool stencil_read_only);
    ResultOrError<ID3D11UnorderedAccessView*> GetOrCreateD3D11UnorderedAccessView();

  protected:
    ~TextureView() override;

  private:
    using TextureViewBase::TextureViewBase;

    ComPtr<ID3D11ShaderResourceView> shader_resource_view_;
    ComPtr<ID3D11RenderTargetView> render_target_view_;
    // The depth slice of the cached render-target view of a 3D texture.
    uint32_t render_target_depth_slice_ = 0;
    bool depth_read_only_ = false;
    bool stencil_read_only_ = false;
    ComPtr<ID3D11DepthStencilView> depth_stencil_view_;
    ComPtr<ID3D11UnorderedAccessView> unordered_access_view_;
};

}  // namespace vorn::native::d3d11

#endif  // SRC_VORN_NATIVE_D3D11_TEXTURE_D3D11_H_
