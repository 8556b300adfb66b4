// TextureView: a Direct3D 12 texture view: its shader-resource view description and the others.

#include "vorn/native/d3d12/texture_view_d3d12.h"

#include <algorithm>

#include "vorn/native/d3d/dxgi_format.h"
#include "vorn/native/d3d12/texture_d3d12.h"
#include "vorn/native/format.h"

namespace vorn::native::d3d12 {
namespace {

// Stencil is the second component of the platform's views; it is read in the first.
constexpr UINT kStencilComponentMapping =
    D3D12_ENCODE_SHADER_4_COMPONENT_MAPPING(D3D12_SHADER_COMPONENT_MAPPING_FROM_MEMORY_COMPONENT_1,
                                            D3D12_SHADER_COMPONENT_MAPPING_FORCE_VALUE_0,
                                            D3D12_SHADER_COMPONENT_MAPPING_FORCE_VALUE_0,
                                            D3D12_SHADER_COMPONENT_MAPPING_FORCE_VALUE_1);

// Clearing the lowest set bit leaves something only when at least two bits were set: 0b011 & 0b010
// is 0b010, so true, while 0b010 & 0b001 is 0, so false. An empty set also gives false, since 0 &
// -1 is 0.
bool HasMoreThanOneAspect(Aspect aspects) {
    auto bits = static_cast<uint8_t>(aspects);
    return (bits & (bits - 1)) != 0;
}

}  // namespace

Ref<TextureView> TextureView::Create(TextureBase* texture,
                                     const WGPUTextureViewDescriptor* descriptor) {
    return AcquireRef(new TextureView(texture, descriptor));
}

// Fills srv_desc_ once, so that GetShaderResourceViewDesc can hand out a reference to it for as
// long as the view lives. The format is settled first, in steps that overwrite each other: the
// view's own format, then a readable one for depth or stencil, then that of the chosen plane. The
// dimension comes last, because it decides which member of the description's union is filled.
TextureView::TextureView(TextureBase* texture, const WGPUTextureViewDescriptor* descriptor)
    : TextureViewBase(texture, descriptor) {
    srv_desc_.Format = d3d::DXGITextureFormat(GetFormat().format);
    // The zero from the member's initializer is no valid mapping, so even the identity mapping has
    // to be set explicitly.
    srv_desc_.Shader4ComponentMapping = D3D12_DEFAULT_SHADER_4_COMPONENT_MAPPING;
    UINT plane_slice = 0;
    const Format& texture_format = texture->GetFormat();
    Aspect aspects = GetAspects();
    // The switch goes by the texture's format, not the view's, because the format to read through
    // depends on how the texture stores its depth and stencil together.
    if (texture_format.HasDepthOrStencil()) {
        switch (texture_format.format) {
            case WGPUTextureFormat_Stencil8:
                // One shader-resource view reads either depth or stencil, so a view of both gets
                // no concrete format here. Its depth-stencil view does not depend on this field.
                if (HasMoreThanOneAspect(aspects)) {
                    srv_desc_.Format = DXGI_FORMAT_UNKNOWN;
                } else if (aspects == Aspect::Depth) {
                    srv_desc_.Format = DXGI_FORMAT_R24_UNORM_X8_TYPELESS;
                } else {
                    srv_desc_.Format = DXGI_FORMAT_X24_TYPELESS_G8_UINT;
                    plane_slice = 1;
                    srv_desc_.Shader4ComponentMapping = kStencilComponentMapping;
                }
                break;
            case WGPUTextureFormat_Depth16Unorm:
                srv_desc_.Format = DXGI_FORMAT_R16_UNORM;
                break;
            case WGPUTextureFormat_Depth24PlusStencil8:
            case WGPUTextureFormat_Depth32FloatStencil8:
                if (HasMoreThanOneAspect(aspects)) {
                    srv_desc_.Format = DXGI_FORMAT_UNKNOWN;
                } else if (aspects == Aspect::Depth) {
                    srv_desc_.Format = DXGI_FORMAT_R32_FLOAT_X8X24_TYPELESS;
                } else {
                    // Stencil needs three settings that agree: a format that exposes only the
                    // stencil bits, plane 1, where Direct3D 12 keeps stencil, and the mapping that
                    // moves the second component into the first. With the default mapping a shader
                    // would find no stencil in the first component.
                    srv_desc_.Format = DXGI_FORMAT_X32_TYPELESS_G8X24_UINT;
                    plane_slice = 1;
                    srv_desc_.Shader4ComponentMapping = kStencilComponentMapping;
                }
                break;
            default:
                srv_desc_.Format = DXGI_FORMAT_R32_FLOAT;
                break;
        }
    }
    // Each aspect of a multi-planar texture is a plane with a format of its own, so both the plane
    // and the format follow from the aspect and replace what was set above.
    if (texture_format.IsMultiPlanar()) {
        plane_slice = GetAspectIndex(aspects);
        srv_desc_.Format = d3d::DXGITextureFormat(texture_format.GetAspectInfo(aspects).format);
    }
    // A multisampled 2D view has no mip, layer or plane fields to fill, so the description is
    // complete once the format and dimension are set.
    if (texture->IsMultisampledTexture()) {
        srv_desc_.ViewDimension = D3D12_SRV_DIMENSION_TEXTURE2DMS;
        return;
    }
    switch (GetDimension()) {
        case WGPUTextureViewDimension_1D:
            srv_desc_.ViewDimension = D3D12_SRV_DIMENSION_TEXTURE1D;
            srv_desc_.Texture1D.MostDetailedMip = GetBaseMipLevel();
            srv_desc_.Texture1D.MipLevels = GetLevelCount();
            srv_desc_.Texture1D.ResourceMinLODClamp = 0;
            break;
        case WGPUTextureViewDimension_2D:
        // A plain 2D view is also described as an array, because the non-array description has no
        // first slice: a view of layer 4 alone becomes FirstArraySlice 4 with ArraySize 1. Of the
        // dimensions handled here, only this one carries plane_slice.
        case WGPUTextureViewDimension_2DArray:
            srv_desc_.ViewDimension = D3D12_SRV_DIMENSION_TEXTURE2DARRAY;
            srv_desc_.Texture2DArray.MostDetailedMip = GetBaseMipLevel();
            srv_desc_.Texture2DArray.MipLevels = GetLevelCount();
            srv_desc_.Texture2DArray.FirstArraySlice = GetBaseArrayLayer();
            srv_desc_.Texture2DArray.ArraySize = GetLayerCount();
            srv_desc_.Texture2DArray.PlaneSlice = plane_slice;
            srv_desc_.Texture2DArray.ResourceMinLODClamp = 0;
            break;
        case WGPUTextureViewDimension_Cube:
        case WGPUTextureViewDimension_CubeArray:
            srv_desc_.ViewDimension = D3D12_SRV_DIMENSION_TEXTURECUBEARRAY;
            srv_desc_.TextureCubeArray.MostDetailedMip = GetBaseMipLevel();
            srv_desc_.TextureCubeArray.MipLevels = GetLevelCount();
            srv_desc_.TextureCubeArray.First2DArrayFace = GetBaseArrayLayer();
            // Layers count faces while NumCubes counts whole cubes: 12 layers give 2 cubes, and
            // the 6 of a single cube view give 1. The first face above stays in layers.
            srv_desc_.TextureCubeArray.NumCubes = GetLayerCount() / 6;
            srv_desc_.TextureCubeArray.ResourceMinLODClamp = 0;
            break;
        case WGPUTextureViewDimension_3D:
            srv_desc_.ViewDimension = D3D12_SRV_DIMENSION_TEXTURE3D;
            srv_desc_.Texture3D.MostDetailedMip = GetBaseMipLevel();
            srv_desc_.Texture3D.MipLevels = GetLevelCount();
            srv_desc_.Texture3D.ResourceMinLODClamp = 0;
            break;
        default:
            break;
    }
}

TextureView::~TextureView() = default;

// The downcast is unchecked: it relies on the view having been created on a texture of this
// backend.
const Texture* TextureView::GetD3D12Texture() const {
    return static_cast<const Texture*>(GetTexture());
}

Texture* TextureView::GetD3D12Texture() {
    return static_cast<Texture*>(GetTexture());
}

// Derived from the view's format, so for depth and stencil views it can differ from the format in
// srv_desc_, which the constructor replaces with a readable one.
DXGI_FORMAT TextureView::GetD3D12Format() const {
    return d3d::DXGITextureFormat(GetFormat().format);
}

// Built by the texture on each call. Only the base mip level is passed, since a render target view
// covers a single level, whereas the layers go as a range.
D3D12_RENDER_TARGET_VIEW_DESC TextureView::GetRenderTargetViewDesc() const {
    return GetD3D12Texture()->MakeRenderTargetViewDesc(GetFormat().format, GetBaseMipLevel(),
                                                       GetBaseArrayLayer(), GetLayerCount());
}

// The aspects go along with the two read-only flags so that the texture can tell which flags
// matter: a depth-only view asked for both comes back with just the depth flag.
D3D12_DEPTH_STENCIL_VIEW_DESC TextureView::GetDepthStencilViewDesc(bool depth_read_only,
                                                                   bool stencil_read_only) const {
    return GetD3D12Texture()->MakeDepthStencilViewDesc(GetBaseMipLevel(), GetBaseArrayLayer(),
                                                       GetLayerCount(), GetAspects(),
                                                       depth_read_only, stencil_read_only);
}

// Unlike the shader-resource description, this one is built anew on each call and returned by
// value. A storage view writes to one mip level, so the level count plays no part.
D3D12_UNORDERED_ACCESS_VIEW_DESC TextureView::GetUnorderedAccessViewDesc() const {
    D3D12_UNORDERED_ACCESS_VIEW_DESC desc = {};
    desc.Format = GetD3D12Format();
    switch (GetDimension()) {
        case WGPUTextureViewDimension_1D:
            desc.ViewDimension = D3D12_UAV_DIMENSION_TEXTURE1D;
            desc.Texture1D.MipSlice = GetBaseMipLevel();
            break;
        case WGPUTextureViewDimension_3D:
            desc.ViewDimension = D3D12_UAV_DIMENSION_TEXTURE3D;
            desc.Texture3D.MipSlice = GetBaseMipLevel();
            desc.Texture3D.FirstWSlice = 0;
            // WSize counts the slices of the chosen level, not of the whole texture: a depth of 5
            // gives 5 >> 1 = 2 at level 1 and 5 >> 2 = 1 at level 2. The lower bound of 1 matters
            // once the shift reaches 0, as for a depth of 1 at level 1.
            desc.Texture3D.WSize = std::max(GetTexture()->GetDepth() >> GetBaseMipLevel(), 1u);
            break;
        // 2D and 2D-array views share this case; a single layer is an array of size 1, which lets
        // the base layer be chosen.
        default:
            desc.ViewDimension = D3D12_UAV_DIMENSION_TEXTURE2DARRAY;
            desc.Texture2DArray.MipSlice = GetBaseMipLevel();
            desc.Texture2DArray.FirstArraySlice = GetBaseArrayLayer();
            desc.Texture2DArray.ArraySize = GetLayerCount();
            desc.Texture2DArray.PlaneSlice = 0;
            break;
    }
    return desc;
}

}  // namespace vorn::native::d3d12
