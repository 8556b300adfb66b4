// Texture: a WebGPU texture over one Direct3D 12 resource, its clears and its per-subresource
// states.

#include "vorn/native/d3d12/texture_d3d12.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "vorn/common/math.h"
#include "vorn/native/commands.h"
#include "vorn/native/d3d/d3d_error.h"
#include "vorn/native/d3d/dxgi_format.h"
#include "vorn/native/d3d12/buffer_d3d12.h"
#include "vorn/native/d3d12/command_recording_context.h"
#include "vorn/native/d3d12/copy_recording_d3d12.h"
#include "vorn/native/d3d12/device_d3d12.h"
#include "vorn/native/d3d12/fence_d3d12.h"
#include "vorn/native/d3d12/physical_device_d3d12.h"
#include "vorn/native/d3d12/shared_texture_memory_d3d12.h"
#include "vorn/native/d3d12/staging_descriptor_allocator.h"
#include "vorn/native/d3d12/utils_d3d12.h"
#include "vorn/native/dynamic_uploader.h"
#include "vorn/native/enum_formatters_autogen.h"
#include "vorn/native/format.h"
#include "vorn/native/shared_texture_memory.h"
#include "vorn/native/toggles.h"
#include "webgpu/webgpu_cpp.h"

namespace vorn::native::d3d12 {
namespace {

// Wraps one ID3D12Resource, either created here or handed in by a swap chain, shared memory or
// another outside source, for use by recorded commands. Texture usages are turned into resource
// states and compared with the last state kept for each subresource, so that a barrier is emitted
// only where implicit promotion or decay does not do the job. Content that was never written can
// be cleared on first use, through a view or an upload copy. Outside resources also get fence
// waits queued before use, and the serial of their last use is kept until EndAccess returns it.
constexpr D3D12_RESOURCE_STATES kPromotableReadOnlyStates =
    D3D12_RESOURCE_STATE_COPY_SOURCE | D3D12_RESOURCE_STATE_NON_PIXEL_SHADER_RESOURCE |
    D3D12_RESOURCE_STATE_PIXEL_SHADER_RESOURCE;

Device* ToD3D12(DeviceBase* device) {
    return static_cast<Device*>(device);
}

}  // namespace

// Adds up the states for a set of usages. Direct3D 12 accepts a combination only when its states
// are read-only, so a writing usage is expected to come alone. CopySrc with TextureBinding, for
// example, gives COPY_SOURCE plus both shader-resource states.
D3D12_RESOURCE_STATES ResourceStatesForUsage(WGPUTextureUsageFlags usage, const Format& format) {
    // PRESENT has the value 0, the same as COMMON, so it would vanish if it were combined with
    // other bits. It is returned before the others are looked at.
    if ((usage & kPresentTextureUsage) != 0) {
        return D3D12_RESOURCE_STATE_PRESENT;
    }
    D3D12_RESOURCE_STATES states = D3D12_RESOURCE_STATE_COMMON;
    if ((usage & WGPUTextureUsage_CopySrc) != 0) {
        states |= D3D12_RESOURCE_STATE_COPY_SOURCE;
    }
    if ((usage & WGPUTextureUsage_CopyDst) != 0) {
        states |= D3D12_RESOURCE_STATE_COPY_DEST;
    }
    // The usage does not tell which shader stage reads the texture, so the pixel and non-pixel
    // states are both set.
    if ((usage & (WGPUTextureUsage_TextureBinding | kReadOnlyStorageTextureUsage)) != 0) {
        states |= D3D12_RESOURCE_STATE_PIXEL_SHADER_RESOURCE |
                  D3D12_RESOURCE_STATE_NON_PIXEL_SHADER_RESOURCE;
    }
    if ((usage & (WGPUTextureUsage_StorageBinding | kWriteOnlyStorageTextureUsage)) != 0) {
        states |= D3D12_RESOURCE_STATE_UNORDERED_ACCESS;
    }
    if ((usage & WGPUTextureUsage_RenderAttachment) != 0) {
        states |= format.HasDepthOrStencil() ? D3D12_RESOURCE_STATE_DEPTH_WRITE
                                             : D3D12_RESOURCE_STATE_RENDER_TARGET;
    }
    // DEPTH_READ can be combined with the shader-resource states, so a pass may test against a
    // depth texture and sample it at the same time.
    if ((usage & kReadOnlyRenderAttachment) != 0) {
        states |= D3D12_RESOURCE_STATE_DEPTH_READ;
    }
    return states;
}

ResultOrError<Ref<Texture>> Texture::Create(Device* device,
                                            const WGPUTextureDescriptor* descriptor) {
    Ref<Texture> texture = AcquireRef(new Texture(device, descriptor));
    // Multi-planar formats are turned away on this path only; textures of such formats can still
    // come in as external images. The check runs before memory is allocated.
    if (texture->GetFormat().IsMultiPlanar()) {
        return VORN_VALIDATION_ERROR("Cannot create a multi-planar formatted texture directly");
    }
    VORN_TRY(texture->InitializeAsInternalTexture());
    return texture;
}

// The back buffer already exists, so this path has no heap allocation and no clear at creation.
// The caller's reference moves into the texture.
ResultOrError<Ref<Texture>> Texture::Create(Device* device,
                                            const WGPUTextureDescriptor* descriptor,
                                            ComPtr<ID3D12Resource> swap_chain_buffer) {
    Ref<Texture> texture = AcquireRef(new Texture(device, descriptor));
    texture->InitializeAsSwapChainTexture(std::move(swap_chain_buffer));
    return texture;
}

// The state storage covers the format's aspects, the array layers and the mip levels from the
// start, but resource_ is set only by one of the Initialize methods. A factory has to call one
// before the texture can be recorded into a command list.
Texture::Texture(Device* device, const WGPUTextureDescriptor* descriptor)
    : d3d::Texture(device, descriptor),
      subresource_states_(GetFormat().aspects, GetArrayLayers(), GetNumMipLevels()) {}

Texture::Texture(Device* device,
                 const WGPUTextureDescriptor* descriptor,
                 Ref<SharedTextureMemoryContents> contents)
    : d3d::Texture(device, descriptor, std::move(contents)),
      subresource_states_(GetFormat().aspects, GetArrayLayers(), GetNumMipLevels()) {}

ResultOrError<Ref<Texture>> Texture::CreateExternalImage(Device* device,
                                                         const WGPUTextureDescriptor* descriptor,
                                                         ComPtr<IUnknown> d3d_texture,
                                                         std::vector<Ref<d3d::Fence>> wait_fences,
                                                         bool is_swap_chain_texture,
                                                         bool is_initialized) {
    Ref<Texture> texture = AcquireRef(new Texture(device, descriptor));
    VORN_TRY(texture->InitializeAsExternalTexture(std::move(d3d_texture), std::move(wait_fences),
                                                  is_swap_chain_texture));
    // The clear paths below handle the color, depth and stencil aspects and have none for the
    // separate planes of a multi-planar format, so such content has to be initialized already.
    VORN_INVALID_IF(!is_initialized && texture->GetFormat().IsMultiPlanar(),
                    "Cannot create a texture with a multi-planar format (%s) with uninitialized "
                    "data.",
                    static_cast<wgpu::TextureFormat>(descriptor->format));
    // This decides what happens to the imported pixels: marked as initialized they are kept by a
    // zero clear, otherwise the first use may overwrite them with zeros.
    texture->SetIsSubresourceContentInitialized(is_initialized, texture->GetAllSubresources());
    return texture;
}

ResultOrError<Ref<Texture>> Texture::CreateFromSharedTextureMemory(
    SharedTextureMemory* memory,
    ID3D12Resource* resource,
    const WGPUTextureDescriptor* descriptor) {
    SharedTextureMemoryBase* base = memory;
    Ref<Texture> texture =
        AcquireRef(new Texture(ToD3D12(base->GetDevice()), descriptor,
                               Ref<SharedTextureMemoryContents>(base->GetContents())));
    // The wait list is empty because fences for shared memory come from the contents object given
    // to the constructor, at the time of use. The ComPtr adds a reference of its own to the raw
    // pointer.
    VORN_TRY(texture->InitializeAsExternalTexture(ComPtr<IUnknown>(resource), {}, false));
    return texture;
}

MaybeError Texture::InitializeAsExternalTexture(ComPtr<IUnknown> d3d_texture,
                                                std::vector<Ref<d3d::Fence>> wait_fences,
                                                bool is_swap_chain_texture) {
    ComPtr<ID3D12Resource> resource;
    // The interface query comes before any member is set, so an object that is not a D3D12
    // resource leaves the texture without a half-filled state.
    VORN_TRY(
        d3d::CheckHRESULTImpl(d3d_texture.As(&resource), "texture is not a valid ID3D12Resource"));
    // The flags come from the resource itself and not from the descriptor. They later choose the
    // clear path and tell whether simultaneous-access promotion applies.
    resource_flags_ = resource->GetDesc().Flags;
    resource_ = std::move(resource);
    is_external_ = true;
    wait_fences_ = std::move(wait_fences);
    is_swap_chain_texture_ = is_swap_chain_texture;
    NameNativeResource("Vorn_ExternalTexture");
    return {};
}

// Accepts a resource only if it has one layer, one mip level and exactly the descriptor's size and
// format. It changes nothing, so it can run before a texture object exists.
MaybeError Texture::ValidateTextureCanBeWrapped(ID3D12Resource* resource,
                                                const WGPUTextureDescriptor* descriptor) {
    D3D12_RESOURCE_DESC desc = resource->GetDesc();
    VORN_INVALID_IF(descriptor->size.width != desc.Width ||
                        descriptor->size.height != desc.Height ||
                        descriptor->size.depthOrArrayLayers != 1,
                    "D3D12 texture size (Width: %u, Height: %u, DepthOrArraySize: 1) doesn't match "
                    "Vorn descriptor size (width: %u, height: %u, depthOrArrayLayers: %u).",
                    desc.Width, desc.Height, descriptor->size.width, descriptor->size.height,
                    descriptor->size.depthOrArrayLayers);
    VORN_INVALID_IF(d3d::DXGITextureFormat(descriptor->format) != desc.Format,
                    "D3D12 texture format (%x) is not compatible with Vorn descriptor format (%s).",
                    static_cast<uint32_t>(desc.Format),
                    static_cast<wgpu::TextureFormat>(descriptor->format));
    VORN_INVALID_IF(desc.MipLevels != 1, "D3D12 texture number of miplevels (%u) is not 1.",
                    desc.MipLevels);
    VORN_INVALID_IF(desc.DepthOrArraySize != 1, "D3D12 texture array size (%u) is not 1.",
                    desc.DepthOrArraySize);
    return {};
}

// NV12 passes only if the device reports shared resource tier 1; any other format is refused
// whatever the device supports.
MaybeError Texture::ValidateVideoTextureCanBeShared(Device* device, DXGI_FORMAT format) {
    if (format == DXGI_FORMAT_NV12 && device->GetDeviceInfo().sharedResourceTier1) {
        return {};
    }
    return VORN_VALIDATION_ERROR("DXGI format does not support cross-API sharing.");
}

Texture::~Texture() = default;

MaybeError Texture::InitializeAsInternalTexture() {
    Device* device = ToD3D12(GetDevice());
    const Format& format = GetFormat();
    D3D12_RESOURCE_DESC desc = {};
    switch (GetDimension()) {
        case WGPUTextureDimension_1D:
            desc.Dimension = D3D12_RESOURCE_DIMENSION_TEXTURE1D;
            break;
        case WGPUTextureDimension_3D:
            desc.Dimension = D3D12_RESOURCE_DIMENSION_TEXTURE3D;
            break;
        default:
            desc.Dimension = D3D12_RESOURCE_DIMENSION_TEXTURE2D;
            break;
    }
    desc.Alignment = 0;
    desc.Width = GetWidth();
    desc.Height = GetHeight();
    desc.DepthOrArraySize = static_cast<UINT16>(GetDepth());

    // Two cases lead to a forced clear of a depth-stencil texture while the first toggle is on:
    // the texture can be a copy destination, or the testing toggle and the not-zeroed-heap toggle
    // are both set.
    bool force_clear =
        device->IsToggleEnabled(Toggle::D3D12ForceClearCopyableDepthStencilTextureOnCreation) &&
        format.HasDepthOrStencil() &&
        ((GetInternalUsage() & WGPUTextureUsage_CopyDst) != 0 ||
         (device->IsToggleEnabled(Toggle::NonzeroClearResourcesOnCreationForTesting) &&
          device->IsToggleEnabled(Toggle::D3D12CreateNotZeroedHeap)));
    // Has to come before the usage is read below. The added bit is what sets ALLOW_DEPTH_STENCIL,
    // and without that flag ClearTexture would take the upload path instead of a depth-stencil
    // view.
    if (force_clear) {
        AddInternalUsage(WGPUTextureUsage_RenderAttachment);
    }
    WGPUTextureUsageFlags usage = GetInternalUsage();
    // A resource created with a depth format cannot get a shader resource view, so a depth texture
    // that is sampled is made typeless and its views name the concrete format. Textures with extra
    // view formats become typeless only under the toggle.
    bool typeless =
        (device->IsToggleEnabled(Toggle::D3D12AlwaysUseTypelessFormatsForCastableTexture) &&
         GetViewFormats().Any()) ||
        (format.HasDepthOrStencil() && (usage & WGPUTextureUsage_TextureBinding) != 0);
    desc.Format = typeless ? d3d::DXGITypelessTextureFormat(format.format)
                           : d3d::DXGITextureFormat(format.format);
    desc.MipLevels = static_cast<UINT16>(GetNumMipLevels());
    desc.SampleDesc.Count = GetSampleCount();
    desc.SampleDesc.Quality = 0;
    desc.Layout = D3D12_TEXTURE_LAYOUT_UNKNOWN;
    D3D12_RESOURCE_FLAGS flags = D3D12_RESOURCE_FLAG_NONE;
    if ((usage & WGPUTextureUsage_StorageBinding) != 0) {
        flags |= D3D12_RESOURCE_FLAG_ALLOW_UNORDERED_ACCESS;
    }
    if ((usage & WGPUTextureUsage_RenderAttachment) != 0) {
        flags |= format.HasDepthOrStencil() ? D3D12_RESOURCE_FLAG_ALLOW_DEPTH_STENCIL
                                            : D3D12_RESOURCE_FLAG_ALLOW_RENDER_TARGET;
    }
    desc.Flags = flags;
    // Kept in a member because ClearTexture and TransitionRange choose their paths by these flags.
    resource_flags_ = flags;

    // A format that is not a color format has no color aspect to ask for its block size, so 0 is
    // passed on.
    uint32_t bytes_per_block =
        format.IsColor() ? format.GetAspectInfo(Aspect::Color).block.byteSize : 0;
    // The usage tested here already includes the attachment bit added for a forced clear, so such
    // a 2D depth texture also gets its own committed allocation under this toggle.
    bool force_committed =
        device->IsToggleEnabled(
            Toggle::DisableSubAllocationFor2DTextureWithCopyDstOrRenderAttachment) &&
        GetDimension() == WGPUTextureDimension_2D &&
        (usage & (WGPUTextureUsage_CopyDst | WGPUTextureUsage_RenderAttachment)) != 0;
    // COMMON is the state from which Direct3D 12 allows implicit promotion, so a first read or
    // copy needs no barrier.
    VORN_TRY_ASSIGN(allocation_, device->AllocateMemory(D3D12_HEAP_TYPE_DEFAULT, desc,
                                                        D3D12_RESOURCE_STATE_COMMON,
                                                        bytes_per_block, force_committed));
    resource_ = allocation_.GetD3D12Resource();
    NameNativeResource("Vorn_InternalTexture");

    bool nonzero = device->IsToggleEnabled(Toggle::NonzeroClearResourcesOnCreationForTesting);
    // If both reasons hold, the nonzero fill wins. It does not mark the content as initialized, so
    // with lazy clearing on, the first use still clears the texture to zero.
    if (force_clear || nonzero) {
        VORN_TRY_ASSIGN(CommandRecordingContext * context, device->GetPendingCommandContext());
        VORN_TRY(ClearTexture(context, GetAllSubresources(),
                              nonzero ? ClearValue::NonZero : ClearValue::Zero));
    }
    return {};
}

// Marking the buffer as external keeps DestroyImpl from returning an allocation that was never
// made, and makes RecordHeapUse list the texture as shared instead of looking for a heap.
void Texture::InitializeAsSwapChainTexture(ComPtr<ID3D12Resource> buffer) {
    resource_flags_ = buffer->GetDesc().Flags;
    resource_ = std::move(buffer);
    is_external_ = true;
    NameNativeResource("Vorn_SwapChainTexture");
}

void Texture::NameNativeResource(const char* prefix) {
    ApplyDebugName(GetDevice(), resource_.Get(), prefix, GetLabel());
}

void Texture::SetLabelImpl() {
    NameNativeResource("Vorn_InternalTexture");
}

void Texture::DestroyImpl() {
    TextureBase::DestroyImpl();
    Device* device = ToD3D12(GetDevice());
    // Only an internal texture owns an allocation to give back. An external one holds just a
    // reference, which is handed to the device for as long as pending work may need it.
    if (!is_external_) {
        device->DeallocateMemory(allocation_);
    } else if (resource_ != nullptr) {
        // Work still pending may use the buffer; it goes once that work has completed.
        device->KeepUntilCompleted(std::move(resource_));
    }
    // For an external texture the reference has already been moved out; for an internal one this
    // drops the last one held here.
    resource_.Reset();
}

// Keeps the memory behind the texture known to the command list under the pending serial. An
// external resource has no heap from the device's allocator, so the texture itself is listed,
// which lets its waits be handled when the list is submitted.
void Texture::RecordHeapUse(CommandRecordingContext* context) {
    if (is_external_) {
        context->AddToSharedTextureList(this);
    } else if (Heap* heap = allocation_.GetHeap(); heap != nullptr) {
        context->RecordHeapUse(heap, GetDevice()->GetPendingCommandSerial());
    }
}

DXGI_FORMAT Texture::GetD3D12Format() const {
    return d3d::DXGITextureFormat(GetFormat().format);
}

// A copy addresses one plane at a time, so a combined depth-stencil format is replaced by the
// format of the plane asked for. Depth24PlusStencil8 gives R8_UINT for stencil and R32_FLOAT for
// depth, whose texels take 32 bits here despite the 24 in the name.
DXGI_FORMAT Texture::GetCopyableSubresourceFormat(Aspect aspect) const {
    switch (GetFormat().format) {
        case WGPUTextureFormat_Stencil8:
        case WGPUTextureFormat_Depth24PlusStencil8:
        case WGPUTextureFormat_Depth32FloatStencil8:
            return aspect == Aspect::Stencil ? DXGI_FORMAT_R8_UINT : DXGI_FORMAT_R32_FLOAT;
        default:
            // A plane of a multi-planar texture is laid out in the plane's own format.
            if (GetFormat().IsMultiPlanar()) {
                return d3d::DXGITextureFormat(GetFormat().GetAspectInfo(aspect).format);
            }
            return GetD3D12Format();
    }
}

// The slice arguments mean depth slices for a 3D texture and array layers otherwise.
D3D12_RENDER_TARGET_VIEW_DESC Texture::MakeRenderTargetViewDesc(WGPUTextureFormat format,
                                                                uint32_t mip_level,
                                                                uint32_t first_slice,
                                                                uint32_t slice_count) const {
    D3D12_RENDER_TARGET_VIEW_DESC desc = {};
    desc.Format = d3d::DXGITextureFormat(format);
    // Tested first because the multisampled view has no mip or slice fields, so those arguments
    // are dropped.
    if (IsMultisampledTexture()) {
        desc.ViewDimension = D3D12_RTV_DIMENSION_TEXTURE2DMS;
        return desc;
    }
    if (GetDimension() == WGPUTextureDimension_3D) {
        desc.ViewDimension = D3D12_RTV_DIMENSION_TEXTURE3D;
        desc.Texture3D.MipSlice = mip_level;
        desc.Texture3D.FirstWSlice = first_slice;
        desc.Texture3D.WSize = slice_count;
        return desc;
    }
    // The array form also serves a texture with one layer, with ArraySize 1, so no separate
    // non-array case is needed.
    desc.ViewDimension = D3D12_RTV_DIMENSION_TEXTURE2DARRAY;
    desc.Texture2DArray.MipSlice = mip_level;
    desc.Texture2DArray.FirstArraySlice = first_slice;
    desc.Texture2DArray.ArraySize = slice_count;
    desc.Texture2DArray.PlaneSlice = 0;
    return desc;
}

D3D12_DEPTH_STENCIL_VIEW_DESC Texture::MakeDepthStencilViewDesc(uint32_t mip_level,
                                                                uint32_t first_layer,
                                                                uint32_t layer_count,
                                                                Aspect aspects,
                                                                bool depth_read_only,
                                                                bool stencil_read_only) const {
    D3D12_DEPTH_STENCIL_VIEW_DESC desc = {};
    desc.Format = GetD3D12Format();
    desc.Flags = D3D12_DSV_FLAG_NONE;
    // A read-only flag is set only if its plane is among the aspects, since a format without
    // stencil has no stencil plane to protect. With the flags set, the view can be bound while the
    // subresource is in DEPTH_READ.
    if (depth_read_only && HasAny(aspects, Aspect::Depth)) {
        desc.Flags |= D3D12_DSV_FLAG_READ_ONLY_DEPTH;
    }
    if (stencil_read_only && HasAny(aspects, Aspect::Stencil)) {
        desc.Flags |= D3D12_DSV_FLAG_READ_ONLY_STENCIL;
    }
    if (IsMultisampledTexture()) {
        desc.ViewDimension = D3D12_DSV_DIMENSION_TEXTURE2DMS;
        return desc;
    }
    desc.ViewDimension = D3D12_DSV_DIMENSION_TEXTURE2DARRAY;
    desc.Texture2DArray.MipSlice = mip_level;
    desc.Texture2DArray.FirstArraySlice = first_layer;
    desc.Texture2DArray.ArraySize = layer_count;
    return desc;
}

// Chooses among three ways by what the resource allows: a depth-stencil view, a render target
// view, or a copy from upload memory when neither view can be made. The commands go into the
// current list, so this has to be called before the commands that read the content are recorded.
MaybeError Texture::ClearTexture(CommandRecordingContext* context,
                                 const SubresourceRange& range,
                                 ClearValue value) {
    Device* device = ToD3D12(GetDevice());
    ID3D12GraphicsCommandList* list = context->GetCommandList();
    bool zero = value == ClearValue::Zero;
    uint8_t byte_value = zero ? 0 : 1;
    float float_value = zero ? 0.0f : 1.0f;
    // A zero clear must leave initialized subresources alone, as they hold real data. A nonzero
    // fill takes the whole range without asking.
    auto needed = [&](uint32_t level, uint32_t layer, Aspect aspect) {
        return !zero ||
               !IsSubresourceContentInitialized(SubresourceRange::MakeSingle(aspect, layer, level));
    };
    uint32_t level_end = range.baseMipLevel + range.levelCount;
    uint32_t layer_end = range.baseArrayLayer + range.layerCount;

    if ((resource_flags_ & D3D12_RESOURCE_FLAG_ALLOW_DEPTH_STENCIL) != 0) {
        // The whole range moves to the write state once, ahead of the loops, so subresources that
        // are skipped below end up in it too.
        TransitionNow(context, D3D12_RESOURCE_STATE_DEPTH_WRITE, range);
        for (uint32_t level = range.baseMipLevel; level < level_end; ++level) {
            for (uint32_t layer = range.baseArrayLayer; layer < layer_end; ++layer) {
                // Depth and stencil are decided separately. If depth was written and stencil was
                // not, only the stencil flag is set and the depth values survive.
                D3D12_CLEAR_FLAGS flags = static_cast<D3D12_CLEAR_FLAGS>(0);
                if (HasAny(range.aspects, Aspect::Depth) && needed(level, layer, Aspect::Depth)) {
                    flags |= D3D12_CLEAR_FLAG_DEPTH;
                }
                if (HasAny(range.aspects, Aspect::Stencil) &&
                    needed(level, layer, Aspect::Stencil)) {
                    flags |= D3D12_CLEAR_FLAG_STENCIL;
                }
                if (flags == 0) {
                    continue;
                }
                VORN_TRY_ASSIGN(
                    D3D12_CPU_DESCRIPTOR_HANDLE descriptor,
                    AllocateTransientDescriptor(device->GetDepthStencilViewAllocator()));
                // The view spans a single layer, so the clear cannot reach a neighboring layer
                // that is already initialized.
                D3D12_DEPTH_STENCIL_VIEW_DESC view =
                    MakeDepthStencilViewDesc(level, layer, 1, range.aspects, false, false);
                device->GetD3D12Device()->CreateDepthStencilView(resource_.Get(), &view,
                                                                 descriptor);
                list->ClearDepthStencilView(descriptor, flags, float_value, byte_value, 0, nullptr);
            }
        }
    } else if ((resource_flags_ & D3D12_RESOURCE_FLAG_ALLOW_RENDER_TARGET) != 0) {
        TransitionNow(context, D3D12_RESOURCE_STATE_RENDER_TARGET, range);
        const float color[4] = {float_value, float_value, float_value, float_value};
        for (uint32_t level = range.baseMipLevel; level < level_end; ++level) {
            for (uint32_t layer = range.baseArrayLayer; layer < layer_end; ++layer) {
                if (!needed(level, layer, Aspect::Color)) {
                    continue;
                }
                // The descriptor is needed only while the clear is recorded, so a transient one is
                // enough and nothing has to be freed here.
                VORN_TRY_ASSIGN(
                    D3D12_CPU_DESCRIPTOR_HANDLE descriptor,
                    AllocateTransientDescriptor(device->GetRenderTargetViewAllocator()));
                uint32_t first_slice = layer;
                uint32_t slice_count = 1;
                // A 3D texture has one array layer, so one view covers its depth slices together.
                // The depth halves with each level and stops at 1: a depth of 5 gives 2 slices at
                // level 1, and at level 3 the shift gives 0, which is raised to 1.
                if (GetDimension() == WGPUTextureDimension_3D) {
                    first_slice = 0;
                    slice_count = std::max(GetDepth() >> level, 1u);
                }
                D3D12_RENDER_TARGET_VIEW_DESC view =
                    MakeRenderTargetViewDesc(GetFormat().format, level, first_slice, slice_count);
                device->GetD3D12Device()->CreateRenderTargetView(resource_.Get(), &view,
                                                                 descriptor);
                list->ClearRenderTargetView(descriptor, color, 0, nullptr);
            }
        }
    } else {
        VORN_TRY(ClearThroughUpload(context, range, zero));
    }
    // Only zeros count as initialized content. The whole range can be marked, because what was
    // skipped was initialized before.
    if (zero) {
        SetIsSubresourceContentInitialized(true, range);
        device->IncrementLazyClearCount();
    }
    return {};
}

// Every layer is written by a copy of its own from one upload that holds the largest level.
MaybeError Texture::ClearThroughUpload(CommandRecordingContext* context,
                                       const SubresourceRange& range,
                                       bool zero) {
    Device* device = ToD3D12(GetDevice());
    // Moves the full range to COPY_DEST before any copy is recorded; the copies below add no
    // texture barriers of their own.
    TransitionNow(context, D3D12_RESOURCE_STATE_COPY_DEST, range);
    for (Aspect aspect : {Aspect::Color, Aspect::Depth, Aspect::Stencil}) {
        if (!HasAny(range.aspects, aspect)) {
            continue;
        }
        const AspectInfo& info = GetFormat().GetAspectInfo(aspect);
        // The base level is the largest of the range, so an upload sized for it is big enough for
        // the smaller ones.
        WGPUExtent3D largest = GetMipLevelPhysicalSize(range.baseMipLevel);
        // Direct3D 12 wants buffer rows in texture copies to start at multiples of 256 bytes. A
        // row of 100 texels at 4 bytes is 400 bytes and becomes 512; with 4x4 blocks of 8 bytes
        // the same width gives 25 blocks, or 200 bytes, and becomes 256.
        uint64_t bytes_per_row =
            RoundUp(uint64_t{largest.width} / info.block.width * info.block.byteSize,
                    uint64_t{D3D12_TEXTURE_DATA_PITCH_ALIGNMENT});
        uint32_t rows = largest.height / info.block.height;
        uint64_t size = bytes_per_row * rows * largest.depthOrArrayLayers;
        VORN_TRY_ASSIGN(UploadAllocation upload,
                        device->GetDynamicUploader()->Allocate(
                            size, device->GetPendingCommandSerial(), info.block.byteSize));
        // The upload is one byte value repeated, so what is read does not depend on the position.
        // That lets each level and layer copy from the same start offset with the same row pitch.
        std::memset(upload.mappedPointer, zero ? 0 : 1, static_cast<size_t>(size));
        auto* staging = static_cast<Buffer*>(upload.stagingBuffer);
        staging->TrackUsageAndTransitionNow(context, WGPUBufferUsage_CopySrc);
        for (uint32_t level = range.baseMipLevel; level < range.baseMipLevel + range.levelCount;
             ++level) {
            WGPUExtent3D copy_size = GetMipLevelPhysicalSize(level);
            for (uint32_t layer = range.baseArrayLayer;
                 layer < range.baseArrayLayer + range.layerCount; ++layer) {
                // Asked per subresource, as a partly initialized range must keep the parts that
                // already have content.
                if (zero && IsSubresourceContentInitialized(
                                SubresourceRange::MakeSingle(aspect, layer, level))) {
                    continue;
                }
                TextureCopy destination;
                destination.texture = this;
                // The layer goes into z. For a 3D texture the only layer is 0, and the depth of
                // the copy comes from the level's size.
                destination.origin = {0, 0, layer};
                destination.mipLevel = level;
                destination.aspect = aspect;
                RecordBufferTextureCopyWithResource(
                    BufferTextureCopyDirection::B2T, context->GetCommandList(),
                    staging->GetD3D12Resource(), upload.startOffset,
                    static_cast<uint32_t>(bytes_per_row), largest.height, destination, copy_size);
            }
        }
    }
    return {};
}

// Has to be called before a command that reads the range is recorded. One uninitialized
// subresource is enough to go on to ClearTexture, which then skips the initialized ones. Without
// the toggle the content stays as it is.
MaybeError Texture::EnsureSubresourceContentInitialized(CommandRecordingContext* context,
                                                        const SubresourceRange& range) {
    if (!GetDevice()->IsToggleEnabled(Toggle::LazyClearResourceOnFirstUse) ||
        IsSubresourceContentInitialized(range)) {
        return {};
    }
    VORN_TRY(ClearTexture(context, range, ClearValue::Zero));
    return {};
}

// Queues the waits on the GPU, so the CPU does not block. It has to run before the command lists
// that use the texture are executed, because a wait holds back only work submitted to the queue
// after it.
MaybeError Texture::SynchronizeImportedTextureBeforeUse() {
    Device* device = ToD3D12(GetDevice());
    ID3D12CommandQueue* queue = device->GetCommandQueue();
    // The waits happen before the first use only.
    for (const Ref<d3d::Fence>& fence : wait_fences_) {
        ID3D12Fence* native = static_cast<Fence*>(fence.Get())->GetD3D12Fence();
        VORN_TRY(
            d3d::CheckHRESULTImpl(queue->Wait(native, fence->GetFenceValue()), "D3D12 fence wait"));
        // The queue takes no reference to a fence it waits on, and the list is cleared below, so
        // the device holds the fence until the pending work is done.
        device->KeepUntilCompleted(ComPtr<IUnknown>(native));
    }
    // Reached only if no wait failed; on an error the early return leaves the list as it was.
    wait_fences_.clear();
    if (SharedTextureMemoryContents* contents = GetSharedTextureMemoryContents();
        contents != nullptr) {
        std::vector<FenceAndValue> fences;
        // Unlike wait_fences_, these are fetched again on each call, so fences added for a later
        // access are waited on too.
        contents->AcquirePendingFences(&fences);
        contents->SetLastUsageSerial(device->GetPendingCommandSerial());
        for (const FenceAndValue& fence : fences) {
            ID3D12Fence* native = static_cast<SharedFence*>(fence.object.Get())->GetD3DFence();
            VORN_TRY(d3d::CheckHRESULTImpl(queue->Wait(native, fence.signaledValue),
                                           "D3D12 fence wait"));
            device->KeepUntilCompleted(ComPtr<IUnknown>(native));
        }
    }
    return {};
}

void Texture::SynchronizeImportedTextureAfterUse() {
    if (is_swap_chain_texture_) {
        // The contract can be null, and then there is nothing to notify. No window is known here,
        // hence the empty handle.
        if (ID3D12SharingContract* contract = ToD3D12(GetDevice())->GetSharingContract()) {
            contract->Present(resource_.Get(), 0, HWND{});
        }
    }
    // The serial is still pending at this point: it belongs to the work that is being submitted,
    // and EndAccess returns it.
    signal_serial_ = GetDevice()->GetPendingCommandSerial();
}

// Returns the serial that marks the end of the texture's last use, then clears it so the next
// access starts without one. If the use was already submitted, the stored serial is returned at
// once and nothing is submitted.
ResultOrError<ExecutionSerial> Texture::EndAccess() {
    Device* device = ToD3D12(GetDevice());
    if (!signal_serial_.has_value()) {
        // If the pending commands use the texture, submitting them stores the signal serial as a
        // side effect, which is why it is tested again afterwards.
        VORN_TRY(device->SubmitPendingCommands());
        // The pending commands did not use the texture: its waits and signal come on their own.
        if (!signal_serial_.has_value()) {
            VORN_TRY(SynchronizeImportedTextureBeforeUse());
            SynchronizeImportedTextureAfterUse();
        }
        // The stored serial was the pending one, so the device moves on to the next; otherwise the
        // caller would get a serial that later work could still join.
        VORN_TRY(device->NextSerial());
    }
    ExecutionSerial serial = *signal_serial_;
    signal_serial_.reset();
    return serial;
}

// --- State tracking ------------------------------------------------------------------------------

void Texture::TransitionRange(std::vector<D3D12_RESOURCE_BARRIER>* barriers,
                              const SubresourceRange& range,
                              SubresourceStateRecord* record,
                              D3D12_RESOURCE_STATES new_state,
                              ExecutionSerial pending_serial) {
    // A copy is taken because the record is overwritten before the barrier is built, and
    // StateBefore must name the state the resource is really in, which may be the decayed one.
    D3D12_RESOURCE_STATES last = record->lastState;
    // The state does not change, but writes of an earlier dispatch must finish before the next
    // access, so a UAV barrier is needed. It names the whole resource, not just this range.
    if (last == D3D12_RESOURCE_STATE_UNORDERED_ACCESS &&
        new_state == D3D12_RESOURCE_STATE_UNORDERED_ACCESS) {
        D3D12_RESOURCE_BARRIER barrier = {};
        barrier.Type = D3D12_RESOURCE_BARRIER_TYPE_UAV;
        barrier.Flags = D3D12_RESOURCE_BARRIER_FLAG_NONE;
        barrier.UAV.pResource = resource_.Get();
        barriers->push_back(barrier);
        return;
    }
    if (last == new_state) {
        return;
    }
    // A promotion made by an earlier list has decayed back to common once that list finished.
    if (record->isValidToDecay && record->lastDecaySerial < pending_serial) {
        last = D3D12_RESOURCE_STATE_COMMON;
    }
    // Written ahead of the early returns below: a promotion emits no barrier, yet the new state
    // still has to be remembered.
    record->lastState = new_state;
    if (last == D3D12_RESOURCE_STATE_COMMON) {
        // In the integer type: the complement of a state set is no state of the enumeration.
        if ((static_cast<uint32_t>(new_state) &
             ~static_cast<uint32_t>(kPromotableReadOnlyStates)) == 0 ||
            (resource_flags_ & D3D12_RESOURCE_FLAG_ALLOW_SIMULTANEOUS_ACCESS) != 0) {
            // A state reached by promotion decays when the list has finished, so the serial is
            // noted for the test above. COPY_SOURCE passes the mask, while RENDER_TARGET gets here
            // only on a resource with simultaneous access.
            record->isValidToDecay = true;
            record->lastDecaySerial = pending_serial;
            return;
        }
        // COPY_DEST can also be promoted from COMMON, but a promoted write state does not decay.
        // The flag is cleared so that the next change starts from COPY_DEST with a real barrier.
        if (new_state == D3D12_RESOURCE_STATE_COPY_DEST) {
            record->isValidToDecay = false;
            return;
        }
    }
    D3D12_RESOURCE_BARRIER barrier = {};
    barrier.Type = D3D12_RESOURCE_BARRIER_TYPE_TRANSITION;
    barrier.Flags = D3D12_RESOURCE_BARRIER_FLAG_NONE;
    barrier.Transition.pResource = resource_.Get();
    barrier.Transition.StateBefore = last;
    barrier.Transition.StateAfter = new_state;
    // One barrier can stand for the whole resource only if the range covers the layers, the levels
    // and the format's aspects in full; missing one of them would move a subresource whose record
    // says otherwise.
    bool whole = range.baseArrayLayer == 0 && range.baseMipLevel == 0 &&
                 range.layerCount == GetArrayLayers() && range.levelCount == GetNumMipLevels() &&
                 range.aspects == GetFormat().aspects;
    // Direct3D 12 has no stencil-only texture format, so a Stencil8 resource also has a depth
    // plane that the tracked aspects leave out. Its stencil subresources are therefore named one
    // by one.
    if (whole && GetFormat().format != WGPUTextureFormat_Stencil8) {
        barrier.Transition.Subresource = D3D12_RESOURCE_BARRIER_ALL_SUBRESOURCES;
        barriers->push_back(barrier);
    } else {
        for (Aspect aspect : {Aspect::Color, Aspect::Depth, Aspect::Stencil}) {
            if (!HasAny(range.aspects, aspect)) {
                continue;
            }
            // The loops count from the start of the range, so the bases are added for the index. A
            // range of 2 levels and 3 layers with depth and stencil gives 12 barriers.
            for (uint32_t layer = 0; layer < range.layerCount; ++layer) {
                for (uint32_t level = 0; level < range.levelCount; ++level) {
                    barrier.Transition.Subresource = GetSubresourceIndex(
                        range.baseMipLevel + level, range.baseArrayLayer + layer, aspect);
                    barriers->push_back(barrier);
                }
            }
        }
    }
    // A state set by an explicit barrier is not treated as decaying, so the next change takes it
    // as its starting point even at a later serial.
    record->isValidToDecay = false;
}

// Only gathers barriers and updates the records. The caller must put them into the command list
// before the commands that rely on them, or the records and the real states drift apart.
void Texture::CollectTransitionBarriers(CommandRecordingContext* context,
                                        std::vector<D3D12_RESOURCE_BARRIER>* barriers,
                                        D3D12_RESOURCE_STATES new_state,
                                        const SubresourceRange& range) {
    if (is_external_) {
        context->AddToSharedTextureList(this);
    }
    ExecutionSerial pending = GetDevice()->GetPendingCommandSerial();
    SubresourceRange tracked = range;
    // Drops aspects that the format does not have, since the state storage was made for the
    // format's aspects only.
    tracked.aspects = range.aspects & GetFormat().aspects;
    // The storage may hand the range over in pieces with differing records, so one call can yield
    // a barrier for one part and none for another.
    subresource_states_.Update(tracked,
                               [&](const SubresourceRange& piece, SubresourceStateRecord& record) {
                                   TransitionRange(barriers, piece, &record, new_state, pending);
                               });
}

void Texture::TransitionNow(CommandRecordingContext* context,
                            D3D12_RESOURCE_STATES new_state,
                            const SubresourceRange& range) {
    // Comes first and does not depend on barriers: the memory is in use even if the texture is
    // already in the wanted state.
    RecordHeapUse(context);
    std::vector<D3D12_RESOURCE_BARRIER> barriers;
    // Allows for two aspects, depth and stencil, per subresource, so the vector need not grow
    // while the pieces are visited.
    barriers.reserve(size_t{range.levelCount} * range.layerCount * 2);
    CollectTransitionBarriers(context, &barriers, new_state, range);
    if (!barriers.empty()) {
        context->GetCommandList()->ResourceBarrier(static_cast<UINT>(barriers.size()),
                                                   barriers.data());
    }
}

void Texture::TransitionNow(CommandRecordingContext* context,
                            WGPUTextureUsageFlags usage,
                            const SubresourceRange& range) {
    TransitionNow(context, ResourceStatesForUsage(usage, GetFormat()), range);
}

// Walks the usages of a pass and the stored states side by side, so subresources of one texture
// can go to different states. The barriers are only appended, which lets the caller submit them
// together with those of other textures.
void Texture::CollectPassBarriers(CommandRecordingContext* context,
                                  std::vector<D3D12_RESOURCE_BARRIER>* barriers,
                                  const TextureSubresourceUsage& pass_usages) {
    RecordHeapUse(context);
    ExecutionSerial pending = GetDevice()->GetPendingCommandSerial();
    subresource_states_.Merge(
        pass_usages, [&](const SubresourceRange& range, SubresourceStateRecord& record,
                         const WGPUTextureUsageFlags& usage) {
            // A subresource the pass does not touch keeps its state. Without this test, usage 0
            // would map to COMMON and cause a transition that nobody asked for.
            if (usage == 0) {
                return;
            }
            TransitionRange(barriers, range, &record, ResourceStatesForUsage(usage, GetFormat()),
                            pending);
        });
}

// Replaces the records with newly made ones and emits no barrier. This is right only when the
// resource really is in the state that a new record stands for, because later barriers take their
// StateBefore from it.
void Texture::ResetSubresourceStates() {
    subresource_states_ = SubresourceStorage<SubresourceStateRecord>(
        GetFormat().aspects, GetArrayLayers(), GetNumMipLevels());
}

}  // namespace vorn::native::d3d12
