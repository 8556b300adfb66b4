// Texture: a WebGPU texture over one Direct3D 11 resource: its creation, subresource indices,
// uploads, readbacks, copies and clears; and TextureView, which caches the native views.

#include "vorn/native/d3d11/texture_d3d11.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "vorn/native/command_buffer.h"
#include "vorn/native/command_validation.h"
#include "vorn/native/commands.h"
#include "vorn/native/d3d/d3d_error.h"
#include "vorn/native/d3d/dxgi_format.h"
#include "vorn/native/d3d11/command_recording_context_d3d11.h"
#include "vorn/native/d3d11/device_d3d11.h"
#include "vorn/native/d3d11/device_info_d3d11.h"
#include "vorn/native/d3d11/fence_d3d11.h"
#include "vorn/native/d3d11/shared_texture_memory_d3d11.h"
#include "vorn/native/d3d11/utils_d3d11.h"
#include "vorn/native/enum_formatters_autogen.h"
#include "vorn/native/shared_texture_memory.h"
#include "vorn/native/toggles.h"

namespace vorn::native::d3d11 {
namespace {

// Backs WebGPU textures with Direct3D 11 resources and moves data in and out of them. A texture
// either creates its resource from a description or adopts one from outside. Write, Read and Copy
// first settle whether the touched subresources hold defined content, clearing them lazily if not,
// and then use the Internal variants, which skip that tracking. Data that cannot be moved
// directly, such as one aspect of a packed depth-stencil texel, passes through staging or interim
// textures made by the same class. TextureView creates native views on demand and keeps them.
bool CarriesStencil(DXGI_FORMAT format) {
    return format == DXGI_FORMAT_D24_UNORM_S8_UINT || format == DXGI_FORMAT_D32_FLOAT_S8X24_UINT;
}

// Where one aspect lies inside a texel of a stencil-carrying format, as mapped on the CPU.
struct DepthStencilTexelLayout {
    // All three are in bytes: where the aspect starts in the texel, how much of it there is, and
    // the distance to the next texel.
    uint32_t offset;
    uint32_t size;
    uint32_t stride;
};
// D24_UNORM_S8_UINT packs 3 bytes of depth and 1 of stencil into 4. The other layout has 4 bytes
// of depth, 1 of stencil and 3 unused, 8 in total. Stencil of texel 2 is thus at byte 3 + 2 * 4 =
// 11 in the first and 4 + 2 * 8 = 20 in the second. Formats without stencil also get the second
// layout, so callers must check CarriesStencil before using it.
DepthStencilTexelLayout TexelLayout(DXGI_FORMAT format, Aspect aspect) {
    const bool d24 = format == DXGI_FORMAT_D24_UNORM_S8_UINT;
    if (aspect == Aspect::Stencil) {
        return {d24 ? 3u : 4u, 1u, d24 ? 4u : 8u};
    }
    return {0u, d24 ? 3u : 4u, d24 ? 4u : 8u};
}

// Translates usages into bind flags. Storage textures get a shader resource binding too, so the
// texture binding case is only needed without storage. Copy usages add nothing, because Direct3D
// 11 needs no bind flag for copies, and a texture without the three usages tested here ends up
// with 0.
UINT BindFlags(WGPUTextureUsageFlags usage, const Format& format) {
    UINT flags = 0;
    if (usage & WGPUTextureUsage_StorageBinding) {
        flags |= D3D11_BIND_SHADER_RESOURCE | D3D11_BIND_UNORDERED_ACCESS;
    } else if (usage & WGPUTextureUsage_TextureBinding) {
        flags |= D3D11_BIND_SHADER_RESOURCE;
    }
    if (usage & WGPUTextureUsage_RenderAttachment) {
        // A resource cannot be bound both as depth-stencil and as render target, so the format
        // picks one of them.
        flags |= format.HasDepthOrStencil() ? D3D11_BIND_DEPTH_STENCIL : D3D11_BIND_RENDER_TARGET;
    }
    return flags;
}

// Clears the removed bits from the aspect mask; the result may be empty.
Aspect Without(Aspect aspects, Aspect removed) {
    return static_cast<Aspect>(static_cast<uint8_t>(aspects) & ~static_cast<uint8_t>(removed));
}

// The block information of the aspects a copy or clear moves.
const AspectInfo& BlockInfo(const Format& format, Aspect aspects) {
    // Stencil is looked up only when it is the sole aspect. Otherwise it is masked out, so that
    // depth and stencil together yield the depth information, and a colour or plane aspect passes
    // through unchanged.
    return format.GetAspectInfo(aspects == Aspect::Stencil ? Aspect::Stencil
                                                           : Without(aspects, Aspect::Stencil));
}

Device* ToD3D11(DeviceBase* device) {
    return static_cast<Device*>(device);
}

}  // namespace

// Creation.

ResultOrError<Ref<TextureBase>> Texture::Create(Device* device,
                                                const WGPUTextureDescriptor* descriptor) {
    VORN_TRY_ASSIGN(Ref<Texture> texture, CreateInternal(device, descriptor, Kind::Normal));
    return Ref<TextureBase>(std::move(texture));
}

// Shared by user textures and by the staging and interim helpers; the kind decides CPU access,
// extra usage and whether creation may fill the texture. If initialization fails, the reference
// goes out of scope and the half-built texture with it.
ResultOrError<Ref<Texture>> Texture::CreateInternal(Device* device,
                                                    const WGPUTextureDescriptor* descriptor,
                                                    Kind kind) {
    Ref<Texture> texture = AcquireRef(new Texture(device, descriptor, kind));
    VORN_TRY(texture->InitializeAsInternalTexture());
    return texture;
}

Ref<Texture> Texture::CreateFromSwapChainBuffer(Device* device,
                                                const WGPUTextureDescriptor* descriptor,
                                                ComPtr<ID3D11Resource> buffer) {
    Ref<Texture> texture = AcquireRef(new Texture(device, descriptor, Kind::Normal));
    // The buffer already exists, so this path skips InitializeAsInternalTexture: no resource is
    // created, no internal usage is added and nothing can fail.
    texture->d3d11_resource_ = std::move(buffer);
    texture->ApplyDebugName("Vorn_SwapChainTexture");
    return texture;
}

ResultOrError<Ref<Texture>> Texture::CreateExternalImage(Device* device,
                                                         const WGPUTextureDescriptor* descriptor,
                                                         ComPtr<IUnknown> d3d_texture,
                                                         std::vector<Ref<Fence>> wait_fences,
                                                         bool,
                                                         bool is_initialized) {
    Ref<Texture> texture = AcquireRef(new Texture(device, descriptor, Kind::Normal));
    // Adopts the resource and queues the fence waits before the content state is set, so work
    // recorded later on this texture runs behind the waits.
    VORN_TRY(texture->InitializeAsExternalTexture(std::move(d3d_texture), wait_fences));
    VORN_INVALID_IF(
        !is_initialized && texture->GetFormat().IsMultiPlanar(),
        "Cannot create a texture with a multi-planar format (%s) with uninitialized data.",
        static_cast<wgpu::TextureFormat>(texture->GetFormat().format));
    // With false, the whole texture counts as undefined, and its first read or partial write goes
    // through the lazy clear. With true, the existing content is kept.
    texture->SetIsSubresourceContentInitialized(is_initialized, texture->GetAllSubresources());
    return texture;
}

ResultOrError<Ref<Texture>> Texture::CreateFromSharedTextureMemory(
    SharedTextureMemory* memory,
    const WGPUTextureDescriptor* descriptor) {
    // The contents object is shared with the memory, so textures made from one memory hold the
    // same one. No fences are passed, so nothing is waited for here.
    Ref<Texture> texture =
        AcquireRef(new Texture(ToD3D11(memory->GetDevice()), descriptor,
                               Ref<SharedTextureMemoryContents>(memory->GetContents())));
    VORN_TRY(texture->InitializeAsExternalTexture(ComPtr<IUnknown>(memory->GetD3DResource()), {}));
    return texture;
}

Texture::Texture(Device* device, const WGPUTextureDescriptor* descriptor, Kind kind)
    : d3d::Texture(device, descriptor), kind_(kind) {}

Texture::Texture(Device* device,
                 const WGPUTextureDescriptor* descriptor,
                 Ref<SharedTextureMemoryContents> contents)
    : d3d::Texture(device, descriptor, std::move(contents)), kind_(Kind::Normal) {}

Texture::~Texture() {
    interim_stencil_texture_ = nullptr;
    d3d11_resource_.Reset();
}

// Fills only the member of the description that matches the dimension, and
// InitializeAsInternalTexture must read that same member. The bind flags come from the internal
// usage, so additions to it have to be made before this call.
TextureDescription Texture::MakeDescription() const {
    const Format& format = GetFormat();
    DXGI_FORMAT dxgi_format = d3d::DXGITextureFormat(format.format);
    // A typeless resource lets views choose a format. That is needed when other view formats are
    // declared, and when a depth format is sampled, since the depth view and the shader view then
    // use different formats over the same memory. Staging textures with stencil are typeless as
    // well.
    const bool typeless =
        GetViewFormats().Any() ||
        (format.HasDepthOrStencil() && (GetUsage() & WGPUTextureUsage_TextureBinding)) ||
        (kind_ == Kind::Staging && CarriesStencil(dxgi_format));
    if (typeless) {
        dxgi_format = d3d::DXGITypelessTextureFormat(format.format);
    }
    const bool staging = kind_ == Kind::Staging;
    const D3D11_USAGE usage = staging ? D3D11_USAGE_STAGING : D3D11_USAGE_DEFAULT;
    // Staging textures are mapped for reading in ReadStaging and for both reading and writing in
    // WriteDepthStencilInternal, so they ask for both kinds of access.
    const UINT cpu_access = staging ? D3D11_CPU_ACCESS_READ | D3D11_CPU_ACCESS_WRITE : 0;
    // Staging resources must have no bind flags. This holds because the staging descriptors in
    // Read and WriteDepthStencilInternal leave usage at 0 and the render attachment usage is not
    // added for them.
    const UINT bind_flags = BindFlags(GetInternalUsage(), format);
    TextureDescription description;
    switch (GetDimension()) {
        case WGPUTextureDimension_1D: {
            D3D11_TEXTURE1D_DESC& desc = description.desc1D;
            desc.Width = GetWidth();
            desc.MipLevels = GetNumMipLevels();
            desc.ArraySize = GetArrayLayers();
            desc.Format = dxgi_format;
            desc.Usage = usage;
            desc.BindFlags = bind_flags;
            desc.CPUAccessFlags = cpu_access;
            break;
        }
        case WGPUTextureDimension_3D: {
            D3D11_TEXTURE3D_DESC& desc = description.desc3D;
            desc.Width = GetWidth();
            desc.Height = GetHeight();
            desc.Depth = GetDepth();
            desc.MipLevels = GetNumMipLevels();
            desc.Format = dxgi_format;
            desc.Usage = usage;
            desc.BindFlags = bind_flags;
            desc.CPUAccessFlags = cpu_access;
            break;
        }
        default: {
            D3D11_TEXTURE2D_DESC& desc = description.desc2D;
            desc.Width = GetWidth();
            desc.Height = GetHeight();
            desc.MipLevels = GetNumMipLevels();
            desc.ArraySize = GetArrayLayers();
            desc.Format = dxgi_format;
            desc.SampleDesc.Count = GetSampleCount();
            desc.SampleDesc.Quality = 0;
            desc.Usage = usage;
            desc.BindFlags = bind_flags;
            desc.CPUAccessFlags = cpu_access;
            // Cube views can only be made on a resource created with this flag, which Direct3D 11
            // accepts for square textures with at least six layers. Whether a cube view will
            // follow is unknown here, so the shape alone decides: 64x64 with 6 layers gets the
            // flag, 64x32 with 6 layers does not.
            desc.MiscFlags = GetArrayLayers() >= 6 && GetWidth() == GetHeight()
                                 ? D3D11_RESOURCE_MISC_TEXTURECUBE
                                 : 0;
            break;
        }
    }
    return description;
}

MaybeError Texture::InitializeAsInternalTexture() {
    // Lets Clear use render target or depth-stencil views even if the user did not ask for
    // attachment usage. It must come before MakeDescription, which turns it into a bind flag.
    if (GetFormat().isRenderable && kind_ != Kind::Staging) {
        AddInternalUsage(WGPUTextureUsage_RenderAttachment);
    }
    ID3D11Device* d3d11_device = ToD3D11(GetDevice())->GetD3D11Device();
    TextureDescription description = MakeDescription();
    switch (GetDimension()) {
        case WGPUTextureDimension_1D: {
            ComPtr<ID3D11Texture1D> texture;
            // Creation failures go through the out-of-memory check rather than the plain HRESULT
            // check used for views and mappings.
            VORN_TRY(d3d::CheckOutOfMemoryHRESULTImpl(
                d3d11_device->CreateTexture1D(&description.desc1D, nullptr, &texture),
                "D3D11 create texture1d"));
            d3d11_resource_ = std::move(texture);
            break;
        }
        case WGPUTextureDimension_3D: {
            ComPtr<ID3D11Texture3D> texture;
            VORN_TRY(d3d::CheckOutOfMemoryHRESULTImpl(
                d3d11_device->CreateTexture3D(&description.desc3D, nullptr, &texture),
                "D3D11 create texture3d"));
            d3d11_resource_ = std::move(texture);
            break;
        }
        default: {
            ComPtr<ID3D11Texture2D> texture;
            VORN_TRY(d3d::CheckOutOfMemoryHRESULTImpl(
                d3d11_device->CreateTexture2D(&description.desc2D, nullptr, &texture),
                "D3D11 create texture2d"));
            d3d11_resource_ = std::move(texture);
            break;
        }
    }
    // Fills new textures with a nonzero pattern, so that reliance on zeroed memory shows up in
    // tests. The content stays marked uninitialized, so the lazy clear still happens later. Helper
    // textures are left out; filling them as well would let a clear that needs a helper start
    // another clear.
    if (kind_ == Kind::Normal &&
        GetDevice()->IsToggleEnabled(Toggle::NonzeroClearResourcesOnCreationForTesting)) {
        VORN_TRY_ASSIGN(CommandRecordingContext * context,
                        ToD3D11(GetDevice())->GetPendingCommandContext());
        VORN_TRY(Clear(context, GetAllSubresources(), true));
    }
    ApplyDebugName("Vorn_InternalTexture");
    return {};
}

// Adopts an outside resource. The member is set only after the interface query and the waits have
// succeeded, so a failure leaves the texture without a resource.
MaybeError Texture::InitializeAsExternalTexture(ComPtr<IUnknown> d3d_texture,
                                                const std::vector<Ref<Fence>>& wait_fences) {
    ComPtr<ID3D11Resource> resource;
    VORN_TRY(
        d3d::CheckHRESULTImpl(d3d_texture.As(&resource), "Query ID3D11Resource from IUnknown"));
    if (!wait_fences.empty()) {
        VORN_TRY_ASSIGN(CommandRecordingContext * context,
                        ToD3D11(GetDevice())->GetPendingCommandContext());
        for (const Ref<Fence>& fence : wait_fences) {
            // This queues a wait on the GPU timeline and does not block the CPU. Commands recorded
            // on the context afterwards start once the fence has reached its value.
            VORN_TRY(d3d::CheckHRESULTImpl(context->GetD3D11DeviceContext4()->Wait(
                                               fence->GetD3D11Fence(), fence->GetFenceValue()),
                                           "ID3D11DeviceContext4::Wait"));
        }
    }
    d3d11_resource_ = std::move(resource);
    ApplyDebugName("Vorn_ExternalTexture");
    return {};
}

// Checks that an outside resource agrees with the descriptor it will be used under. The query
// fails for 1D and 3D textures and for buffers, so what follows deals with 2D textures only. The
// resource must have one mip level and one layer.
MaybeError ValidateTextureCanBeWrapped(ID3D11Resource* d3d_resource,
                                       const WGPUTextureDescriptor* descriptor) {
    ComPtr<ID3D11Texture2D> texture;
    VORN_TRY(d3d::CheckHRESULTImpl(d3d_resource->QueryInterface(IID_PPV_ARGS(&texture)),
                                   "QueryInterface"));
    D3D11_TEXTURE2D_DESC desc = {};
    texture->GetDesc(&desc);
    VORN_INVALID_IF(desc.Width != descriptor->size.width ||
                        desc.Height != descriptor->size.height ||
                        descriptor->size.depthOrArrayLayers != 1,
                    "D3D11 texture size (Width: %u, Height: %u, DepthOrArraySize: 1) doesn't match "
                    "Vorn descriptor size (width: %u, height: %u, depthOrArrayLayers: %u).",
                    desc.Width, desc.Height, descriptor->size.width, descriptor->size.height,
                    descriptor->size.depthOrArrayLayers);
    // The formats have to be identical, so a typeless resource is refused even if it belongs to
    // the same format family.
    VORN_INVALID_IF(desc.Format != d3d::DXGITextureFormat(descriptor->format),
                    "D3D11 texture format (%x) is not compatible with Vorn descriptor format (%s).",
                    static_cast<uint32_t>(desc.Format),
                    static_cast<wgpu::TextureFormat>(descriptor->format));
    VORN_INVALID_IF(desc.ArraySize != 1, "D3D11 texture array size (%u) is not 1.", desc.ArraySize);
    VORN_INVALID_IF(desc.MipLevels != 1, "D3D11 texture number of miplevels (%u) is not 1.",
                    desc.MipLevels);
    return {};
}

MaybeError ValidateVideoTextureCanBeShared(Device* device, DXGI_FORMAT dxgi_format) {
    const bool video_format = dxgi_format == DXGI_FORMAT_NV12 || dxgi_format == DXGI_FORMAT_P010;
    // Both conditions must hold: the format is NV12 or P010, and the device reports tier 2. An
    // RGBA format is refused here whatever the device supports.
    VORN_INVALID_IF(!video_format || !device->GetDeviceInfo().supportsSharedResourceCapabilityTier2,
                    "DXGI format does not support cross-API sharing.");
    return {};
}

void Texture::ApplyDebugName(const char* prefix) {
    ComPtr<ID3D11DeviceChild> child;
    // Does nothing once the resource is gone, so relabelling a destroyed texture is harmless. A
    // failed interface query is ignored too, as the name only helps debugging.
    if (d3d11_resource_ != nullptr && SUCCEEDED(d3d11_resource_.As(&child))) {
        SetDebugName(GetDevice(), child.Get(), prefix, GetLabel());
    }
}

void Texture::SetLabelImpl() {
    ApplyDebugName("Vorn_InternalTexture");
}

void Texture::DestroyImpl() {
    TextureBase::DestroyImpl();
    // Gives up this object's reference. Native views and recorded commands hold references of
    // their own, so the memory may live on for a while; in this object the pointer is null from
    // here on.
    d3d11_resource_.Reset();
}

ResultOrError<ExecutionSerial> Texture::EndAccess() {
    // The serial of the work already recorded on the immediate context is signalled first, so
    // the caller's wait covers it.
    Device* device = ToD3D11(GetDevice());
    // Without pending commands, the last submitted serial already covers the work on this texture.
    // Otherwise the commands are executed and the serial advanced first, so that the serial
    // returned below includes them.
    if (device->HasPendingCommands()) {
        VORN_TRY(device->ExecutePendingCommandContext());
        VORN_TRY(device->NextSerial());
    }
    return device->GetLastSubmittedCommandSerial();
}

// Direct3D 11 numbers subresources by mip first, then layer, then plane. With 3 mips and 2 layers,
// mip 1 of layer 1 in plane 1 is 1 + 3 * (1 + 2 * 1) = 10.
uint32_t Texture::GetD3D11SubresourceIndex(uint32_t mip, uint32_t layer, Aspect aspects) const {
    // The slices of a 3D texture are part of one subresource per mip, so they count as a single
    // layer.
    const uint32_t layer_count = GetDimension() == WGPUTextureDimension_3D ? 1 : GetArrayLayers();
    uint32_t plane = 0;
    // Depth and stencil share a subresource in Direct3D 11 and both stay at plane 0; only Plane1
    // of a multi-planar format moves to the second set of indices.
    if (HasAny(aspects, Aspect::Color | Aspect::Plane0 | Aspect::Plane1)) {
        plane = HasAny(aspects, Aspect::Plane1) ? 1 : 0;
    }
    return mip + GetNumMipLevels() * (layer + layer_count * plane);
}

// Views.

ResultOrError<ComPtr<ID3D11RenderTargetView>> Texture::CreateD3D11RenderTargetView(
    WGPUTextureFormat format,
    const SubresourceRange& range,
    std::optional<uint32_t> depth_slice) const {
    D3D11_RENDER_TARGET_VIEW_DESC desc = {};
    // The typed format is always given, because the resource itself may be typeless.
    desc.Format = d3d::DXGITextureFormat(format);
    if (IsMultisampledTexture()) {
        // Multisampled textures have a single mip level and the description has no field to choose
        // one.
        desc.ViewDimension = D3D11_RTV_DIMENSION_TEXTURE2DMS;
    } else if (GetDimension() == WGPUTextureDimension_1D) {
        desc.ViewDimension = D3D11_RTV_DIMENSION_TEXTURE1D;
        desc.Texture1D.MipSlice = range.baseMipLevel;
    } else if (GetDimension() == WGPUTextureDimension_3D) {
        desc.ViewDimension = D3D11_RTV_DIMENSION_TEXTURE3D;
        desc.Texture3D.MipSlice = range.baseMipLevel;
        // A 3D subresource is a whole mip, whose slices the range's layers do not name: a pass
        // draws into its attachment's slice, a clear covers them all.
        desc.Texture3D.FirstWSlice = depth_slice.value_or(0);
        // Depth halves with each mip but stays at least 1: a depth of 8 gives 2 slices at mip 2
        // and 1 slice at mip 5, where the shift alone would give 0.
        desc.Texture3D.WSize =
            depth_slice.has_value() ? 1 : std::max(1u, GetDepth() >> range.baseMipLevel);
    } else {
        // Plain 2D textures use the array form as well, with a count of 1, so that base layer and
        // layer count are honoured in one path.
        desc.ViewDimension = D3D11_RTV_DIMENSION_TEXTURE2DARRAY;
        desc.Texture2DArray.MipSlice = range.baseMipLevel;
        desc.Texture2DArray.FirstArraySlice = range.baseArrayLayer;
        desc.Texture2DArray.ArraySize = range.layerCount;
    }
    ComPtr<ID3D11RenderTargetView> view;
    VORN_TRY(
        d3d::CheckHRESULTImpl(ToD3D11(GetDevice())
                                  ->GetD3D11Device()
                                  ->CreateRenderTargetView(d3d11_resource_.Get(), &desc, &view),
                              "CreateRenderTargetView"));
    return view;
}

// Builds an uncached view of one mip and a run of layers. A read-only flag is set only for an
// aspect that the range contains. Such a view permits sampling the same aspect while it is bound
// for testing, but cannot be used to write or clear it.
ResultOrError<ComPtr<ID3D11DepthStencilView>> Texture::CreateD3D11DepthStencilView(
    const SubresourceRange& range,
    bool depth_read_only,
    bool stencil_read_only) const {
    D3D11_DEPTH_STENCIL_VIEW_DESC desc = {};
    // Taken from the texture, not from a view format, since a depth-stencil view needs the full
    // depth format over a resource that may be typeless.
    desc.Format = d3d::DXGITextureFormat(GetFormat().format);
    if (depth_read_only && HasAny(range.aspects, Aspect::Depth)) {
        desc.Flags |= D3D11_DSV_READ_ONLY_DEPTH;
    }
    if (stencil_read_only && HasAny(range.aspects, Aspect::Stencil)) {
        desc.Flags |= D3D11_DSV_READ_ONLY_STENCIL;
    }
    if (IsMultisampledTexture()) {
        desc.ViewDimension = D3D11_DSV_DIMENSION_TEXTURE2DMS;
    } else {
        desc.ViewDimension = D3D11_DSV_DIMENSION_TEXTURE2DARRAY;
        desc.Texture2DArray.MipSlice = range.baseMipLevel;
        desc.Texture2DArray.FirstArraySlice = range.baseArrayLayer;
        desc.Texture2DArray.ArraySize = range.layerCount;
    }
    ComPtr<ID3D11DepthStencilView> view;
    VORN_TRY(
        d3d::CheckHRESULTImpl(ToD3D11(GetDevice())
                                  ->GetD3D11Device()
                                  ->CreateDepthStencilView(d3d11_resource_.Get(), &desc, &view),
                              "CreateDepthStencilView"));
    return view;
}

Ref<TextureView> TextureView::Create(TextureBase* texture,
                                     const WGPUTextureViewDescriptor* descriptor) {
    return AcquireRef(new TextureView(texture, descriptor));
}

TextureView::~TextureView() {
    unordered_access_view_.Reset();
    depth_stencil_view_.Reset();
    render_target_view_.Reset();
    shader_resource_view_.Reset();
}

// Creates the view on first use and returns the cached one afterwards. The pointer is borrowed: it
// is valid as long as this TextureView, and callers that need it longer must take a reference.
ResultOrError<ID3D11ShaderResourceView*> TextureView::GetOrCreateD3D11ShaderResourceView() {
    if (shader_resource_view_ != nullptr) {
        return shader_resource_view_.Get();
    }
    auto* texture = static_cast<Texture*>(GetTexture());
    D3D11_SHADER_RESOURCE_VIEW_DESC desc = {};
    desc.Format = d3d::DXGITextureFormat(GetFormat().format);
    const Format& texture_format = texture->GetFormat();
    // A depth format cannot be used for sampling, so the view needs the colour-like format that
    // reads the wanted aspect from the same texel.
    if (texture_format.HasDepthOrStencil()) {
        const bool depth = HasAny(GetAspects(), Aspect::Depth);
        const bool stencil = HasAny(GetAspects(), Aspect::Stencil);
        switch (texture_format.format) {
            case WGPUTextureFormat_Stencil8:
                // Selects the stencil byte of a 24 + 8 bit texel and leaves the depth bits unread.
                desc.Format = DXGI_FORMAT_X24_TYPELESS_G8_UINT;
                break;
            case WGPUTextureFormat_Depth16Unorm:
                desc.Format = DXGI_FORMAT_R16_UNORM;
                break;
            case WGPUTextureFormat_Depth24Plus:
            case WGPUTextureFormat_Depth32Float:
                desc.Format = DXGI_FORMAT_R32_FLOAT;
                break;
            case WGPUTextureFormat_Depth24PlusStencil8:
            case WGPUTextureFormat_Depth32FloatStencil8:
                desc.Format = depth && stencil ? DXGI_FORMAT_UNKNOWN
                              : depth          ? DXGI_FORMAT_R32_FLOAT_X8X24_TYPELESS
                                               : DXGI_FORMAT_X32_TYPELESS_G8X24_UINT;
                break;
            default:
                break;
        }
    }
    if (texture->IsMultisampledTexture()) {
        desc.ViewDimension = D3D11_SRV_DIMENSION_TEXTURE2DMS;
    } else {
        switch (GetDimension()) {
            case WGPUTextureViewDimension_1D:
                desc.ViewDimension = D3D11_SRV_DIMENSION_TEXTURE1D;
                desc.Texture1D.MostDetailedMip = GetBaseMipLevel();
                desc.Texture1D.MipLevels = GetLevelCount();
                break;
            case WGPUTextureViewDimension_Cube:
            case WGPUTextureViewDimension_CubeArray:
                desc.ViewDimension = D3D11_SRV_DIMENSION_TEXTURECUBEARRAY;
                desc.TextureCubeArray.MostDetailedMip = GetBaseMipLevel();
                desc.TextureCubeArray.MipLevels = GetLevelCount();
                desc.TextureCubeArray.First2DArrayFace = GetBaseArrayLayer();
                // The view counts in whole cubes of six faces: 12 layers from base layer 6 give
                // First2DArrayFace 6 and NumCubes 2. A plain cube view is the case of one cube.
                desc.TextureCubeArray.NumCubes = GetLayerCount() / 6;
                break;
            case WGPUTextureViewDimension_3D:
                desc.ViewDimension = D3D11_SRV_DIMENSION_TEXTURE3D;
                desc.Texture3D.MostDetailedMip = GetBaseMipLevel();
                desc.Texture3D.MipLevels = GetLevelCount();
                break;
            default:
                // A plain 2D view lands here too and becomes an array view of its layer count,
                // which lets it start at any base layer.
                desc.ViewDimension = D3D11_SRV_DIMENSION_TEXTURE2DARRAY;
                desc.Texture2DArray.MostDetailedMip = GetBaseMipLevel();
                desc.Texture2DArray.MipLevels = GetLevelCount();
                desc.Texture2DArray.FirstArraySlice = GetBaseArrayLayer();
                desc.Texture2DArray.ArraySize = GetLayerCount();
                break;
        }
    }
    VORN_TRY(d3d::CheckHRESULTImpl(
        ToD3D11(GetDevice())
            ->GetD3D11Device()
            ->CreateShaderResourceView(texture->GetD3D11Resource(), &desc, &shader_resource_view_),
        "CreateShaderResourceView"));
    return shader_resource_view_.Get();
}

// Keeps one view at a time. For a 3D texture the slice is part of the view, so asking for another
// slice drops the old one: after slice 0, a call for slice 1 recreates it, and going back to slice
// 0 does so again. The pointer returned before is then no longer kept alive by this object.
ResultOrError<ID3D11RenderTargetView*> TextureView::GetOrCreateD3D11RenderTargetView(
    uint32_t depth_slice) {
    const bool volume = GetTexture()->GetDimension() == WGPUTextureDimension_3D;
    if (volume && render_target_view_ != nullptr && render_target_depth_slice_ != depth_slice) {
        render_target_view_.Reset();
    }
    if (render_target_view_ == nullptr) {
        VORN_TRY_ASSIGN(render_target_view_,
                        static_cast<Texture*>(GetTexture())
                            ->CreateD3D11RenderTargetView(
                                GetFormat().format, GetSubresourceRange(),
                                volume ? std::optional<uint32_t>(depth_slice) : std::nullopt));
        // Remembered for other dimensions too, but compared only for 3D textures; elsewhere the
        // slice has no influence on the view.
        render_target_depth_slice_ = depth_slice;
    }
    return render_target_view_.Get();
}

// The cache holds one view together with the read-only pair it was made for. A change in either
// flag replaces it, so a pointer from an earlier call must not be kept across a call with other
// flags.
ResultOrError<ID3D11DepthStencilView*> TextureView::GetOrCreateD3D11DepthStencilView(
    bool depth_read_only,
    bool stencil_read_only) {
    if (depth_stencil_view_ != nullptr && depth_read_only_ == depth_read_only &&
        stencil_read_only_ == stencil_read_only) {
        return depth_stencil_view_.Get();
    }
    // Dropped before the new one is made, so if creation fails the cache is empty rather than
    // holding a view that does not match the flags.
    depth_stencil_view_.Reset();
    VORN_TRY_ASSIGN(depth_stencil_view_,
                    static_cast<Texture*>(GetTexture())
                        ->CreateD3D11DepthStencilView(GetSubresourceRange(), depth_read_only,
                                                      stencil_read_only));
    depth_read_only_ = depth_read_only;
    stencil_read_only_ = stencil_read_only;
    return depth_stencil_view_.Get();
}

ResultOrError<ID3D11UnorderedAccessView*> TextureView::GetOrCreateD3D11UnorderedAccessView() {
    if (unordered_access_view_ != nullptr) {
        return unordered_access_view_.Get();
    }
    auto* texture = static_cast<Texture*>(GetTexture());
    D3D11_UNORDERED_ACCESS_VIEW_DESC desc = {};
    // The view's own format, which may differ from the resource's when view formats were declared.
    desc.Format = d3d::DXGITextureFormat(GetFormat().format);
    switch (GetDimension()) {
        case WGPUTextureViewDimension_1D:
            desc.ViewDimension = D3D11_UAV_DIMENSION_TEXTURE1D;
            desc.Texture1D.MipSlice = GetBaseMipLevel();
            break;
        case WGPUTextureViewDimension_2D:
            desc.ViewDimension = D3D11_UAV_DIMENSION_TEXTURE2D;
            desc.Texture2D.MipSlice = GetBaseMipLevel();
            break;
        case WGPUTextureViewDimension_2DArray:
            desc.ViewDimension = D3D11_UAV_DIMENSION_TEXTURE2DARRAY;
            desc.Texture2DArray.MipSlice = GetBaseMipLevel();
            desc.Texture2DArray.FirstArraySlice = GetBaseArrayLayer();
            desc.Texture2DArray.ArraySize = GetLayerCount();
            break;
        case WGPUTextureViewDimension_3D:
            desc.ViewDimension = D3D11_UAV_DIMENSION_TEXTURE3D;
            desc.Texture3D.MipSlice = GetBaseMipLevel();
            desc.Texture3D.FirstWSlice = 0;
            // Binds the full depth of the chosen mip, never less than one slice: a depth of 5 at
            // mip 1 gives 2.
            desc.Texture3D.WSize = std::max(1u, texture->GetDepth() >> GetBaseMipLevel());
            break;
        default:
            break;
    }
    ComPtr<ID3D11UnorderedAccessView> view;
    VORN_TRY(d3d::CheckHRESULTImpl(
        ToD3D11(GetDevice())
            ->GetD3D11Device()
            ->CreateUnorderedAccessView(texture->GetD3D11Resource(), &desc, &view),
        "CreateUnorderedAccessView"));
    // Stored only after creation succeeded, so a failed call can be repeated.
    unordered_access_view_ = std::move(view);
    SetDebugName(GetDevice(), unordered_access_view_.Get(), "Vorn_TextureView", GetLabel());
    return unordered_access_view_.Get();
}

// Uploads.

MaybeError Texture::Write(CommandRecordingContext* context,
                          const SubresourceRange& range,
                          const WGPUOrigin3D& origin,
                          const WGPUExtent3D& extent,
                          const uint8_t* data,
                          uint32_t bytes_per_row,
                          uint32_t rows_per_image) {
    if (IsCompleteSubresourceCopiedTo(this, extent, range.baseMipLevel)) {
        // Has to be set before WriteInternal, whose depth-stencil path does not touch the state of
        // the written aspect. The state also stays set if the write then fails.
        SetIsSubresourceContentInitialized(true, range);
    } else {
        VORN_TRY(EnsureSubresourceContentInitialized(context, range));
    }
    return WriteInternal(context, range, origin, extent, data, bytes_per_row, rows_per_image);
}

// Uploads without consulting or changing the content state. Callers that clear or fill helper
// textures use it directly; going through Write would ask for the very clear that is in progress.
MaybeError Texture::WriteInternal(CommandRecordingContext* context,
                                  const SubresourceRange& range,
                                  const WGPUOrigin3D& origin,
                                  const WGPUExtent3D& extent,
                                  const uint8_t* data,
                                  uint32_t bytes_per_row,
                                  uint32_t rows_per_image) {
    // UpdateSubresource would replace depth and stencil together, as they share a texel. The
    // packed formats therefore take the way through a staging texture, which can change one aspect
    // alone.
    if (CarriesStencil(d3d::DXGITextureFormat(GetFormat().format))) {
        return WriteDepthStencilInternal(context, range, origin, extent, data, bytes_per_row,
                                         rows_per_image);
    }
    ID3D11DeviceContext4* d3d11_context = context->GetD3D11DeviceContext();
    D3D11_BOX box = {};
    box.left = origin.x;
    box.top = origin.y;
    box.right = origin.x + extent.width;
    box.bottom = origin.y + extent.height;
    if (GetDimension() == WGPUTextureDimension_3D) {
        // Slices of a 3D texture lie in one subresource, so a single call with a box along z
        // uploads them all, using the third pitch to step between slices.
        box.front = origin.z;
        box.back = origin.z + extent.depthOrArrayLayers;
        d3d11_context->UpdateSubresource(
            d3d11_resource_.Get(), GetD3D11SubresourceIndex(range.baseMipLevel, 0, range.aspects),
            &box, data, bytes_per_row, bytes_per_row * rows_per_image);
        return {};
    }
    // A 2D box still needs a depth of one; with front equal to back it would be empty and nothing
    // would be written.
    box.front = 0;
    box.back = 1;
    // Direct3D 11 does not allow a box on a depth-stencil resource. For these formats the origin
    // and extent are not used, so callers must supply data for the full subresource.
    const bool whole_subresource = GetFormat().HasDepthOrStencil();
    // The layers come from the range, not from origin.z, so callers have to keep the two in step
    // or pass a z of 0.
    for (uint32_t layer = 0; layer < range.layerCount; ++layer) {
        d3d11_context->UpdateSubresource(
            d3d11_resource_.Get(),
            GetD3D11SubresourceIndex(range.baseMipLevel, range.baseArrayLayer + layer,
                                     range.aspects),
            whole_subresource ? nullptr : &box,
            data + uint64_t{layer} * bytes_per_row * rows_per_image, bytes_per_row, 0);
    }
    return {};
}

// Changes one aspect of a packed texel in four steps: make a staging texture of the written size,
// bring in the present texels if the other aspect matters, overwrite the bytes of the written
// aspect, and copy both aspects back. Mapping a texture just used as a copy target makes the CPU
// wait for the GPU.
MaybeError Texture::WriteDepthStencilInternal(CommandRecordingContext* context,
                                              const SubresourceRange& range,
                                              const WGPUOrigin3D& origin,
                                              const WGPUExtent3D& extent,
                                              const uint8_t* data,
                                              uint32_t bytes_per_row,
                                              uint32_t rows_per_image) {
    WGPUTextureDescriptor descriptor = {};
    descriptor.label = "WriteStencilTextureStaging";
    descriptor.dimension = GetDimension();
    // The staging texture is only as large as the written area, so coordinates in it start at 0
    // even when the origin in this texture does not.
    descriptor.size = extent;
    descriptor.format = GetFormat().format;
    descriptor.mipLevelCount = 1;
    descriptor.sampleCount = GetSampleCount();
    VORN_TRY_ASSIGN(Ref<Texture> staging,
                    CreateInternal(ToD3D11(GetDevice()), &descriptor, Kind::Staging));

    const Aspect kCombined = Aspect::CombinedDepthStencil;
    // The aspect that is not being written. It is empty for a format with stencil alone, and then
    // there is nothing to preserve.
    const Aspect other =
        Without(GetFormat().aspects, range.aspects) & (Aspect::Depth | Aspect::Stencil);
    // The copy back overwrites both aspects, so defined content in the other one must be fetched
    // first or it would be lost. If it is undefined, the fetch is skipped: unknown bytes are
    // copied back, and that aspect remains marked as undefined.
    if ((other == Aspect::Depth || other == Aspect::Stencil) &&
        IsSubresourceContentInitialized(SubresourceRange(
            other, range.baseArrayLayer, range.layerCount, range.baseMipLevel, 1))) {
        CopyTextureToTextureCmd keep;
        keep.source = {this, range.baseMipLevel, origin, kCombined};
        keep.destination = {staging.Get(), 0, {0, 0, 0}, kCombined};
        keep.copySize = extent;
        // CopyInternal rather than Copy, because Copy would ask for a clear of the combined
        // aspects and alter the content state.
        CopyInternal(context, &keep);
    }
    const DXGI_FORMAT dxgi_format = d3d::DXGITextureFormat(GetFormat().format);
    const DepthStencilTexelLayout layout = TexelLayout(
        dxgi_format, HasAny(range.aspects, Aspect::Stencil) ? Aspect::Stencil : Aspect::Depth);
    ID3D11DeviceContext4* d3d11_context = context->GetD3D11DeviceContext();
    const uint8_t* source_layer = data;
    for (uint32_t layer = 0; layer < extent.depthOrArrayLayers; ++layer) {
        D3D11_MAPPED_SUBRESOURCE mapped = {};
        // With a single mip level, the subresource index equals the layer. Read and write access
        // is needed since the other aspect's bytes in each texel have to survive.
        VORN_TRY(d3d::CheckHRESULTImpl(d3d11_context->Map(staging->GetD3D11Resource(), layer,
                                                          D3D11_MAP_READ_WRITE, 0, &mapped),
                                       "D3D11 map staging texture"));
        for (uint32_t y = 0; y < extent.height; ++y) {
            uint8_t* destination = static_cast<uint8_t*>(mapped.pData) + y * mapped.RowPitch;
            const uint8_t* source = source_layer + uint64_t{y} * bytes_per_row;
            for (uint32_t x = 0; x < extent.width; ++x) {
                // The source is tightly packed per aspect while the target is interleaved. For
                // stencil in an 8-byte texel, x = 2 reads source byte 2 and writes row byte 4 + 2
                // * 8 = 20.
                std::memcpy(destination + layout.offset + x * layout.stride,
                            source + x * layout.size, layout.size);
            }
        }
        d3d11_context->Unmap(staging->GetD3D11Resource(), layer);
        // Source layers are rows_per_image rows apart, which may be more than the rows written.
        // The mapped side has a pitch of its own, so the two are advanced separately.
        source_layer += uint64_t{rows_per_image} * bytes_per_row;
    }
    CopyTextureToTextureCmd back;
    back.source = {staging.Get(), 0, {0, 0, 0}, kCombined};
    back.destination = {this, range.baseMipLevel, origin, kCombined};
    back.copySize = extent;
    // The mapping has been released for each layer by now; a resource must not be mapped while the
    // GPU copies from it.
    CopyInternal(context, &back);
    return {};
}

// Readbacks.

MaybeError Texture::Read(CommandRecordingContext* context,
                         const SubresourceRange& range,
                         const WGPUOrigin3D& origin,
                         WGPUExtent3D extent,
                         uint32_t bytes_per_row,
                         uint32_t rows_per_image,
                         const ReadCallback& callback) {
    VORN_TRY(EnsureSubresourceContentInitialized(context, range));
    // A plane of a multi-planar texture, whose extent is the plane's, goes through a staging
    // texture of the plane's own format.
    const bool plane = GetFormat().IsMultiPlanar();
    const Aspect staging_aspects = plane ? Aspect::Color : range.aspects;
    WGPUTextureDescriptor descriptor = {};
    descriptor.label = "CopyTextureToBufferStaging";
    descriptor.dimension = GetDimension();
    descriptor.size = extent;
    // For a plane, the format that describes it alone, such as a one-channel format for luma,
    // which turns the staging texture into an ordinary colour texture.
    descriptor.format =
        plane ? GetFormat().GetAspectInfo(range.aspects).format : GetFormat().format;
    descriptor.mipLevelCount = range.levelCount;
    descriptor.sampleCount = GetSampleCount();
    VORN_TRY_ASSIGN(Ref<Texture> staging,
                    CreateInternal(ToD3D11(GetDevice()), &descriptor, Kind::Staging));
    CopyTextureToTextureCmd copy;
    copy.source = {this, range.baseMipLevel, origin, range.aspects};
    copy.destination = {staging.Get(), 0, {0, 0, 0}, staging_aspects};
    copy.copySize = extent;
    // The tracked copy is enough here: the source was initialized above, and the staging texture
    // is covered completely, so neither side is cleared.
    VORN_TRY(Copy(context, &copy));
    return staging->ReadStaging(
        context, SubresourceRange(staging_aspects, 0, range.layerCount, 0, range.levelCount),
        extent, bytes_per_row, rows_per_image, callback);
}

// Must be called on a staging texture. Reads mip level 0 and reports it in the layout given by
// bytes_per_row and rows_per_image, dropping the driver's row padding and, for packed formats, the
// bytes of the other aspect.
MaybeError Texture::ReadStaging(CommandRecordingContext* context,
                                const SubresourceRange& range,
                                const WGPUExtent3D& extent,
                                uint32_t bytes_per_row,
                                uint32_t rows_per_image,
                                const ReadCallback& callback) {
    const AspectInfo& info = BlockInfo(GetFormat(), range.aspects);
    // Counted in blocks. A 16x16 area in 4x4 blocks of 8 bytes has 4 rows of 32 bytes; for
    // uncompressed formats a block is one texel.
    const uint64_t row_bytes = uint64_t{extent.width / info.block.width} * info.block.byteSize;
    const uint32_t row_count = extent.height / info.block.height;
    const DXGI_FORMAT dxgi_format = d3d::DXGITextureFormat(GetFormat().format);
    // Only formats that keep depth and stencil in one texel need unpacking; the layout below is
    // used just in that case.
    const bool unpack = GetFormat().HasStencil() && CarriesStencil(dxgi_format);
    const DepthStencilTexelLayout layout = TexelLayout(
        dxgi_format, HasAny(range.aspects, Aspect::Stencil) ? Aspect::Stencil : Aspect::Depth);
    ID3D11DeviceContext4* d3d11_context = context->GetD3D11DeviceContext();
    ID3D11Resource* resource = d3d11_resource_.Get();

    // Every mapped subresource is unmapped also when a callback fails.
    auto read_image = [&](UINT subresource, uint32_t slice_count, uint64_t first_offset,
                          bool per_slice) -> MaybeError {
        D3D11_MAPPED_SUBRESOURCE mapped = {};
        VORN_TRY(d3d::CheckHRESULTImpl(
            d3d11_context->Map(resource, subresource, D3D11_MAP_READ, 0, &mapped),
            "D3D11 map staging texture"));
        // Errors from the callback are collected here instead of being returned at once, since an
        // early return would skip the Unmap.
        MaybeError result = {};
        for (uint32_t z = 0; z < slice_count && result.IsSuccess(); ++z) {
            const uint8_t* slice =
                static_cast<const uint8_t*>(mapped.pData) + (per_slice ? z * mapped.DepthPitch : 0);
            uint64_t offset = first_offset + uint64_t{z} * bytes_per_row * rows_per_image;
            // When the mapped rows, the requested rows and the actual data have the same length
            // there is no padding on either side, so the slice can go out in one call. For 64
            // texels of 4 bytes that means 256 for all three; a RowPitch of 512 would force the
            // row path.
            if (!unpack && bytes_per_row == row_bytes && mapped.RowPitch == row_bytes) {
                result = callback(slice, offset, uint64_t{row_count} * bytes_per_row);
                continue;
            }
            std::vector<uint8_t> unpacked;
            for (uint32_t y = 0; y < row_count && result.IsSuccess(); ++y) {
                const uint8_t* row = slice + uint64_t{y} * mapped.RowPitch;
                if (unpack) {
                    // Collects the bytes of one aspect side by side. Stencil from 8-byte texels
                    // takes byte 4, 12, 20 and so on of the row and puts them at 0, 1, 2.
                    unpacked.assign(uint64_t{info.block.byteSize} * extent.width, 0);
                    for (uint32_t x = 0; x < extent.width; ++x) {
                        std::memcpy(unpacked.data() + x * layout.size,
                                    row + layout.offset + x * layout.stride, layout.size);
                    }
                    row = unpacked.data();
                }
                // Passes row_bytes, not bytes_per_row, so the padding between rows in the caller's
                // layout is not written.
                result = callback(row, offset + uint64_t{y} * bytes_per_row, row_bytes);
            }
        }
        d3d11_context->Unmap(resource, subresource);
        return result;
    };

    // Each layer of a 2D texture is a subresource with its own mapping, so it is read as one slice
    // and its place in the output is given by the first offset.
    if (GetDimension() == WGPUTextureDimension_2D) {
        for (uint32_t layer = 0; layer < range.layerCount; ++layer) {
            VORN_TRY(read_image(GetD3D11SubresourceIndex(0, layer, range.aspects), 1,
                                uint64_t{layer} * bytes_per_row * rows_per_image, false));
        }
        return {};
    }
    // 1D and 3D textures have a single subresource at this mip. It is mapped once, and the slices
    // are found through DepthPitch.
    return read_image(0, extent.depthOrArrayLayers, 0, true);
}

// Copies.

MaybeError Texture::Copy(CommandRecordingContext* context, CopyTextureToTextureCmd* copy) {
    auto* source = static_cast<Texture*>(copy->source.texture.Get());
    auto* destination = static_cast<Texture*>(copy->destination.texture.Get());
    VORN_TRY(source->EnsureSubresourceContentInitialized(
        context, GetSubresourcesAffectedByCopy(copy->source, copy->copySize)));
    SubresourceRange destination_range =
        GetSubresourcesAffectedByCopy(copy->destination, copy->copySize);
    if (IsCompleteSubresourceCopiedTo(destination, copy->copySize, copy->destination.mipLevel)) {
        destination->SetIsSubresourceContentInitialized(true, destination_range);
    } else {
        VORN_TRY(destination->EnsureSubresourceContentInitialized(context, destination_range));
    }
    CopyInternal(context, copy);
    return {};
}

// Records the copy without regard to content state, so callers must have settled it or have no
// need for it. Copies between equal dimensions go by layer, or in one piece for 3D; mixed ones go
// slice by slice.
void Texture::CopyInternal(CommandRecordingContext* context, CopyTextureToTextureCmd* copy) {
    auto* source = static_cast<Texture*>(copy->source.texture.Get());
    auto* destination = static_cast<Texture*>(copy->destination.texture.Get());
    const SubresourceRange source_range =
        GetSubresourcesAffectedByCopy(copy->source, copy->copySize);
    const SubresourceRange destination_range =
        GetSubresourcesAffectedByCopy(copy->destination, copy->copySize);
    const bool source_3d = source->GetDimension() == WGPUTextureDimension_3D;
    const bool destination_3d = destination->GetDimension() == WGPUTextureDimension_3D;
    const WGPUExtent3D& size = copy->copySize;
    ID3D11DeviceContext4* d3d11_context = context->GetD3D11DeviceContext();

    // The box describes the source area, with right and bottom exclusive. The target position is
    // passed separately as its upper left corner.
    D3D11_BOX box = {};
    box.left = copy->source.origin.x;
    box.top = copy->source.origin.y;
    box.right = copy->source.origin.x + size.width;
    box.bottom = copy->source.origin.y + size.height;

    if (source_3d == destination_3d) {
        box.front = source_3d ? copy->source.origin.z : 0;
        box.back = source_3d ? copy->source.origin.z + size.depthOrArrayLayers : 1;
        // Copies of depth-stencil and multisampled resources must cover the whole subresource and
        // be given no box. Full coverage on both sides is therefore passed on as a null box, which
        // is equally valid for other formats.
        const bool whole = source->CoversFullSubresource(copy->source.mipLevel, size) &&
                           destination->CoversFullSubresource(copy->destination.mipLevel, size);
        // For 3D the box already spans the slices along z, so one call does it; 2D layers are
        // separate subresources and need one call each.
        const uint32_t layers = source_3d ? 1 : source_range.layerCount;
        for (uint32_t layer = 0; layer < layers; ++layer) {
            d3d11_context->CopySubresourceRegion(
                destination->GetD3D11Resource(),
                destination->GetD3D11SubresourceIndex(copy->destination.mipLevel,
                                                      destination_range.baseArrayLayer + layer,
                                                      destination_range.aspects),
                copy->destination.origin.x, copy->destination.origin.y,
                destination_3d ? copy->destination.origin.z : 0, source->GetD3D11Resource(),
                source->GetD3D11SubresourceIndex(copy->source.mipLevel,
                                                 source_range.baseArrayLayer + layer,
                                                 source_range.aspects),
                whole ? nullptr : &box);
        }
        return;
    }
    // Between 2D layers and 3D depth slices the copy goes one slice at a time.
    for (uint32_t slice = 0; slice < size.depthOrArrayLayers; ++slice) {
        UINT source_index;
        UINT destination_index;
        UINT destination_z = 0;
        if (source_3d) {
            // One slice per step: with a source z of 3, step 2 copies the slice from 5 to 6 into
            // the third target layer.
            box.front = copy->source.origin.z + slice;
            box.back = box.front + 1;
            source_index =
                source->GetD3D11SubresourceIndex(copy->source.mipLevel, 0, source_range.aspects);
            destination_index = destination->GetD3D11SubresourceIndex(
                copy->destination.mipLevel, destination_range.baseArrayLayer + slice,
                destination_range.aspects);
        } else {
            box.front = 0;
            box.back = 1;
            source_index = source->GetD3D11SubresourceIndex(
                copy->source.mipLevel, source_range.baseArrayLayer + slice, source_range.aspects);
            destination_index = destination->GetD3D11SubresourceIndex(copy->destination.mipLevel, 0,
                                                                      destination_range.aspects);
            // In this direction the layer is chosen by the source index and the slice by the
            // target's z, because the target mip is one subresource.
            destination_z = copy->destination.origin.z + slice;
        }
        d3d11_context->CopySubresourceRegion(destination->GetD3D11Resource(), destination_index,
                                             copy->destination.origin.x, copy->destination.origin.y,
                                             destination_z, source->GetD3D11Resource(),
                                             source_index, &box);
    }
}

// Clears.

MaybeError Texture::ForEachClearedSubresource(
    const SubresourceRange& range,
    bool non_zero,
    const std::function<MaybeError(const SubresourceRange&)>& visit) {
    for (uint32_t layer = range.baseArrayLayer; layer < range.baseArrayLayer + range.layerCount;
         ++layer) {
        for (uint32_t mip = range.baseMipLevel; mip < range.baseMipLevel + range.levelCount;
             ++mip) {
            SubresourceRange single =
                SubresourceRange::SingleMipAndLayer(mip, layer, range.aspects);
            if (!non_zero && IsSubresourceContentInitialized(single)) {
                continue;
            }
            VORN_TRY(visit(single));
        }
    }
    return {};
}

// Picks the way to fill by what the resource permits: through a view if it can be attached,
// through an interim texture for compressed formats, and by upload otherwise. Zero is the lazy
// clear, nonzero the test pattern.
MaybeError Texture::Clear(CommandRecordingContext* context,
                          const SubresourceRange& range,
                          bool non_zero) {
    // Tests the internal usage, which includes the attachment usage added at creation, not just
    // what the user asked for.
    if (GetInternalUsage() & WGPUTextureUsage_RenderAttachment) {
        const float value = non_zero ? 1.0f : 0.0f;
        const float color[4] = {value, value, value, value};
        VORN_TRY(ClearRenderable(context, range, non_zero, color, value, non_zero ? 1 : 0));
    } else if (GetFormat().isCompressed) {
        VORN_TRY(ClearCompressed(context, range, non_zero));
    } else {
        VORN_TRY(ClearNonRenderable(context, range, non_zero));
    }
    // Only a zero clear counts as initialization. After a nonzero fill the state is left alone, so
    // the first use still clears to zero. Helper textures keep no such state and are not counted.
    if (!non_zero && kind_ == Kind::Normal) {
        SetIsSubresourceContentInitialized(true, range);
        GetDevice()->IncrementLazyClearCount();
    }
    return {};
}

// Clears through a temporary view for each subresource. Colour, depth and stencil values are all
// passed in, and the format decides which are used.
MaybeError Texture::ClearRenderable(CommandRecordingContext* context,
                                    const SubresourceRange& range,
                                    bool non_zero,
                                    const float color[4],
                                    float depth,
                                    uint8_t stencil) {
    UINT flags = 0;
    // An aspect outside the range keeps its content, because the clear flags leave it out even
    // though the view covers both.
    if (GetFormat().HasDepth() && HasAny(range.aspects, Aspect::Depth)) {
        flags |= D3D11_CLEAR_DEPTH;
    }
    if (GetFormat().HasStencil() && HasAny(range.aspects, Aspect::Stencil)) {
        flags |= D3D11_CLEAR_STENCIL;
    }
    ID3D11DeviceContext4* d3d11_context = context->GetD3D11DeviceContext();
    return ForEachClearedSubresource(
        range, non_zero, [&](const SubresourceRange& single) -> MaybeError {
            if (GetFormat().HasDepthOrStencil()) {
                // Both aspects are writable in this view, since it exists to be cleared through.
                VORN_TRY_ASSIGN(ComPtr<ID3D11DepthStencilView> view,
                                CreateD3D11DepthStencilView(single, false, false));
                d3d11_context->ClearDepthStencilView(view.Get(), flags, depth, stencil);
            } else {
                // No depth slice is given, so for a 3D texture one clear reaches all slices of the
                // mip.
                VORN_TRY_ASSIGN(ComPtr<ID3D11RenderTargetView> view,
                                CreateD3D11RenderTargetView(GetFormat().format, single));
                d3d11_context->ClearRenderTargetView(view.Get(), color);
            }
            return {};
        });
}

// Compressed textures cannot be render targets. An uncompressed interim texture is cleared instead
// and copied over; Direct3D 11 permits this when one source texel has the same size as one
// compressed block.
MaybeError Texture::ClearCompressed(CommandRecordingContext* context,
                                    const SubresourceRange& range,
                                    bool non_zero) {
    const AspectInfo& info = GetFormat().GetAspectInfo(Aspect::Color);
    const bool eight_byte_blocks = info.block.byteSize == 8;
    WGPUTextureDescriptor descriptor = {};
    descriptor.label = "CopyUncompressedTextureToCompressedTexureInterim";
    descriptor.dimension = GetDimension();
    // One interim texel becomes one block, so the interim needs level 0's size in blocks.
    const WGPUExtent3D physical = GetMipLevelPhysicalSize(0);
    // A 256x128 level 0 with 4x4 blocks needs an interim of 64x32 texels. The same interim serves
    // the smaller mips, which copy only a part of it.
    descriptor.size = {std::max(physical.width / info.block.width, 1u),
                       std::max(physical.height / info.block.height, 1u), 1};
    descriptor.format =
        eight_byte_blocks ? WGPUTextureFormat_RGBA16Uint : WGPUTextureFormat_RGBA32Uint;
    descriptor.mipLevelCount = 1;
    descriptor.sampleCount = 1;
    VORN_TRY_ASSIGN(Ref<Texture> interim,
                    CreateInternal(ToD3D11(GetDevice()), &descriptor, Kind::Interim));
    const float value = non_zero ? (eight_byte_blocks ? 257.0f : 16843008.0f) : 0.0f;
    const float color[4] = {value, value, value, value};
    // Passes true to visit the interim's subresource regardless of its content state, whatever
    // value is being written. Calling ClearRenderable directly relies on the attachment usage that
    // creation adds to renderable interim textures.
    VORN_TRY(interim->ClearRenderable(context, SubresourceRange::MakeFull(Aspect::Color, 1, 1),
                                      true, color, non_zero ? 1.0f : 0.0f, non_zero ? 1 : 0));
    ID3D11DeviceContext4* d3d11_context = context->GetD3D11DeviceContext();
    return ForEachClearedSubresource(
        range, non_zero, [&](const SubresourceRange& single) -> MaybeError {
            WGPUExtent3D physical = GetMipLevelPhysicalSize(single.baseMipLevel);
            D3D11_BOX box = {};
            // The box is in source texels, so the mip's size is converted to blocks. Mip 3 of a
            // 256x128 texture is 32x16 and takes an 8x4 area of the interim.
            box.right = physical.width / info.block.width;
            box.bottom = physical.height / info.block.height;
            box.back = 1;
            d3d11_context->CopySubresourceRegion(
                d3d11_resource_.Get(),
                GetD3D11SubresourceIndex(single.baseMipLevel, single.baseArrayLayer,
                                         single.aspects),
                0, 0, 0, interim->GetD3D11Resource(), 0, &box);
            return {};
        });
}

// Fills by uploading a buffer of equal bytes. One buffer sized for the first mip of the range, the
// largest, serves the rest, because the bytes are all alike and smaller mips read only the
// beginning of it.
MaybeError Texture::ClearNonRenderable(CommandRecordingContext* context,
                                       const SubresourceRange& range,
                                       bool non_zero) {
    const AspectInfo& info = BlockInfo(GetFormat(), range.aspects);
    WGPUExtent3D base_size = GetMipLevelSizeWithLayers(range.baseMipLevel);
    VORN_TRY_ASSIGN(uint64_t byte_count,
                    ComputeRequiredBytesInCopy(
                        info, base_size, base_size.width / info.block.width * info.block.byteSize,
                        base_size.height / info.block.height));
    std::vector<uint8_t> bytes(static_cast<size_t>(byte_count), non_zero ? 1 : 0);
    return ForEachClearedSubresource(
        range, non_zero, [&](const SubresourceRange& single) -> MaybeError {
            WGPUExtent3D size = GetMipLevelSizeWithLayers(single.baseMipLevel);
            // The walk goes layer by layer, so one layer is uploaded at a time. A 3D mip is one
            // subresource and keeps its full depth.
            if (GetDimension() != WGPUTextureDimension_3D) {
                size.depthOrArrayLayers = 1;
            }
            // WriteInternal takes the layer from the range, so the origin stays at 0. The state is
            // updated by Clear after all parts are done.
            return WriteInternal(context, single, {0, 0, 0}, size, bytes.data(),
                                 size.width / info.block.width * info.block.byteSize,
                                 size.height / info.block.height);
        });
}

// To be called before content is read or only partly overwritten. With the toggle off nothing is
// cleared, and undefined content stays as it is. Clear is called with the whole range and itself
// skips the parts that are already initialized.
MaybeError Texture::EnsureSubresourceContentInitialized(CommandRecordingContext* context,
                                                        const SubresourceRange& range) {
    if (!GetDevice()->IsToggleEnabled(Toggle::LazyClearResourceOnFirstUse)) {
        return {};
    }
    if (IsSubresourceContentInitialized(range)) {
        return {};
    }
    return Clear(context, range, false);
}

// Stencil sampling.

ResultOrError<ComPtr<ID3D11ShaderResourceView>> Texture::GetStencilSRV(
    CommandRecordingContext* context,
    const TextureView* view) {
    if (interim_stencil_texture_ == nullptr) {
        WGPUTextureDescriptor descriptor = {};
        descriptor.label = "InterimStencilTexture";
        descriptor.usage = WGPUTextureUsage_TextureBinding;
        descriptor.dimension = GetDimension();
        // Same size, layers and mips as this texture, so the view's mip and layer numbers apply to
        // the interim without conversion.
        descriptor.size = GetSize();
        descriptor.format = WGPUTextureFormat_R8Uint;
        descriptor.mipLevelCount = GetNumMipLevels();
        descriptor.sampleCount = GetSampleCount();
        VORN_TRY_ASSIGN(interim_stencil_texture_,
                        CreateInternal(ToD3D11(GetDevice()), &descriptor, Kind::Interim));
    }
    const SubresourceRange& range = view->GetSubresourceRange();
    const AspectInfo& info = GetFormat().GetAspectInfo(Aspect::Stencil);
    WGPUExtent3D base = GetMipLevelSizeWithLayers(range.baseMipLevel);
    // One layer is handled at a time, so the buffer needs a single layer of the first mip, the
    // largest in the range. For 16x8 that is 128 bytes; mip 1 then uses the first 32.
    base.depthOrArrayLayers = 1;
    VORN_TRY_ASSIGN(
        uint64_t byte_count,
        ComputeRequiredBytesInCopy(info, base, base.width * info.block.byteSize, base.height));
    std::vector<uint8_t> bytes(static_cast<size_t>(byte_count), 0);
    for (uint32_t layer = range.baseArrayLayer; layer < range.baseArrayLayer + range.layerCount;
         ++layer) {
        for (uint32_t mip = range.baseMipLevel; mip < range.baseMipLevel + range.levelCount;
             ++mip) {
            SubresourceRange single =
                SubresourceRange::SingleMipAndLayer(mip, layer, range.aspects);
            WGPUExtent3D size = GetMipLevelSize(mip);
            size.depthOrArrayLayers = 1;
            const uint32_t bytes_per_row = size.width * info.block.byteSize;
            GetDevice()->EmitWarningOnce("Sampling the stencil component is rather slow now.");
            // The layer goes in as origin.z and the target rows are tight, so the data arrives in
            // the form the upload below expects. Read also clears undefined stencil first.
            VORN_TRY(Read(context, single, {0, 0, layer}, size, bytes_per_row, size.height,
                          [&](const uint8_t* data, uint64_t offset, uint64_t count) -> MaybeError {
                              if (offset + count <= bytes.size()) {
                                  std::memcpy(bytes.data() + offset, data, count);
                              }
                              return {};
                          }));
            // The interim has an ordinary colour format, so this is a direct upload and does not
            // return to the depth-stencil path. WriteInternal leaves the interim's content state
            // alone; the sampled parts are filled on each call.
            VORN_TRY(interim_stencil_texture_->WriteInternal(
                context, SubresourceRange::SingleMipAndLayer(mip, layer, Aspect::Color), {0, 0, 0},
                size, bytes.data(), bytes_per_row, size.height));
        }
    }
    WGPUTextureViewDescriptor descriptor = {};
    descriptor.label = "InterimStencilTextureView";
    descriptor.format = WGPUTextureFormat_R8Uint;
    descriptor.dimension = view->GetDimension();
    descriptor.baseMipLevel = range.baseMipLevel;
    descriptor.mipLevelCount = range.levelCount;
    descriptor.baseArrayLayer = range.baseArrayLayer;
    descriptor.arrayLayerCount = range.layerCount;
    descriptor.aspect = WGPUTextureAspect_All;
    VORN_TRY_ASSIGN(Ref<TextureViewBase> interim_view,
                    interim_stencil_texture_->CreateView(&descriptor));
    VORN_TRY_ASSIGN(
        ID3D11ShaderResourceView * srv,
        static_cast<TextureView*>(interim_view.Get())->GetOrCreateD3D11ShaderResourceView());
    // The returned ComPtr takes its own reference. The interim view is released on return, and the
    // pointer it cached would otherwise go with it.
    return ComPtr<ID3D11ShaderResourceView>(srv);
}

}  // namespace vorn::native::d3d11
