// The stand-in's Direct3D 12 views: what each view writes into its descriptor.

#include <algorithm>
#include <cstring>
#include <string>

#include "absl/strings/str_format.h"
#include "vorn/platform/d3d_standin/d3d12_objects.h"
#include "vorn/platform/d3d_standin/texel_format.h"
#include "vorn/platform/d3d_standin/texture_layout.h"

namespace vorn::platform::d3d_standin {
namespace {

// What a view writes into its descriptor: its kind and the resource it names.
struct DescriptorRecord {
    // Comes first in the buffer view record as well, so a reader can tell the kind of a descriptor
    // before it knows which record was written.
    uint32_t kind;
    uint32_t reserved;
    // The resource's address as a plain number, 0 for a null descriptor. No reference is taken, so
    // a descriptor does not keep its resource alive.
    uint64_t resource;
};

// Writes the short form for null views and samplers, which have no range to keep. A handle outside
// live descriptor memory is ignored, because the copy would otherwise write to an arbitrary
// address. Just the 16 bytes of the record are written; anything behind them in the descriptor
// stays as it was.
void WriteDescriptor(D3D12_CPU_DESCRIPTOR_HANDLE handle, uint32_t kind, const void* resource) {
    if (!IsLiveDescriptorRange(handle.ptr, sizeof(DescriptorRecord))) {
        return;
    }
    DescriptorRecord record = {kind, 0, reinterpret_cast<uintptr_t>(resource)};
    std::memcpy(reinterpret_cast<void*>(handle.ptr), &record, sizeof(record));
}

// The live range is tested for this record's own size, which is why each kind of record has its
// own writer.
void WriteResourceView(D3D12_CPU_DESCRIPTOR_HANDLE handle, const ResourceViewRecord& record) {
    if (IsLiveDescriptorRange(handle.ptr, sizeof(record))) {
        std::memcpy(reinterpret_cast<void*>(handle.ptr), &record, sizeof(record));
    }
}

// Views of buffers also keep the range they see: a constant buffer view its size in bytes,
// the others their first element and element count.
struct BufferViewRecord {
    uint32_t kind;
    // Set for constant buffer views only; the other buffer views write 0 here and use the element
    // fields.
    uint32_t size;
    // A GPU virtual address for a constant buffer view, but the address of the resource object for
    // the others. Readers have to look at `kind` before using it.
    uint64_t target;
    uint64_t first_element;
    uint64_t element_count;
};

void WriteBufferView(D3D12_CPU_DESCRIPTOR_HANDLE handle, const BufferViewRecord& record) {
    if (IsLiveDescriptorRange(handle.ptr, sizeof(record))) {
        std::memcpy(reinterpret_cast<void*>(handle.ptr), &record, sizeof(record));
    }
}

void WriteAttachmentView(D3D12_CPU_DESCRIPTOR_HANDLE handle, const AttachmentViewRecord& record) {
    if (IsLiveDescriptorRange(handle.ptr, sizeof(record))) {
        std::memcpy(reinterpret_cast<void*>(handle.ptr), &record, sizeof(record));
    }
}

// Reduces each view dimension to first mip, mip count, first slice, slice count and plane. The
// counts are passed on as given, including the all-ones value for "the rest"; WriteTextureView
// cuts them to the texture. Dimensions without a case keep the defaults of ViewRange.
Device::ViewRange ShaderResourceViewRange(const D3D12_SHADER_RESOURCE_VIEW_DESC& desc) {
    Device::ViewRange range;
    switch (desc.ViewDimension) {
        case D3D12_SRV_DIMENSION_TEXTURE1D:
            range = {desc.Texture1D.MostDetailedMip, desc.Texture1D.MipLevels, 0, 1, 0};
            break;
        case D3D12_SRV_DIMENSION_TEXTURE1DARRAY:
            range = {desc.Texture1DArray.MostDetailedMip, desc.Texture1DArray.MipLevels,
                     desc.Texture1DArray.FirstArraySlice, desc.Texture1DArray.ArraySize, 0};
            break;
        case D3D12_SRV_DIMENSION_TEXTURE2D:
            range = {desc.Texture2D.MostDetailedMip, desc.Texture2D.MipLevels, 0, 1,
                     desc.Texture2D.PlaneSlice};
            break;
        case D3D12_SRV_DIMENSION_TEXTURE2DARRAY:
            range = {desc.Texture2DArray.MostDetailedMip, desc.Texture2DArray.MipLevels,
                     desc.Texture2DArray.FirstArraySlice, desc.Texture2DArray.ArraySize,
                     desc.Texture2DArray.PlaneSlice};
            break;
        case D3D12_SRV_DIMENSION_TEXTURE2DMS:
            break;
        case D3D12_SRV_DIMENSION_TEXTURE2DMSARRAY:
            // Multisampled textures have a single mip, so just the slices come from the
            // description.
            range = {0, 1, desc.Texture2DMSArray.FirstArraySlice, desc.Texture2DMSArray.ArraySize,
                     0};
            break;
        case D3D12_SRV_DIMENSION_TEXTURE3D:
            // The depth of a 3D texture is not an array: each mip is one subresource, hence one
            // slice.
            range = {desc.Texture3D.MostDetailedMip, desc.Texture3D.MipLevels, 0, 1, 0};
            break;
        case D3D12_SRV_DIMENSION_TEXTURECUBE:
            // A cube covers six array slices, one per face.
            range = {desc.TextureCube.MostDetailedMip, desc.TextureCube.MipLevels, 0, 6, 0};
            break;
        case D3D12_SRV_DIMENSION_TEXTURECUBEARRAY:
            // Cubes are counted in sixes while the first face is already a slice index: 2 cubes
            // from face 6 cover 12 slices, 6 to 17.
            range = {desc.TextureCubeArray.MostDetailedMip, desc.TextureCubeArray.MipLevels,
                     desc.TextureCubeArray.First2DArrayFace, desc.TextureCubeArray.NumCubes * 6, 0};
            break;
        default:
            break;
    }
    return range;
}

// The counterpart of ShaderResourceViewRange. An unordered access view names one mip, so the mip
// count is 1 in each case.
Device::ViewRange UnorderedAccessViewRange(const D3D12_UNORDERED_ACCESS_VIEW_DESC& desc) {
    Device::ViewRange range;
    switch (desc.ViewDimension) {
        case D3D12_UAV_DIMENSION_TEXTURE1D:
            range = {desc.Texture1D.MipSlice, 1, 0, 1, 0};
            break;
        case D3D12_UAV_DIMENSION_TEXTURE1DARRAY:
            range = {desc.Texture1DArray.MipSlice, 1, desc.Texture1DArray.FirstArraySlice,
                     desc.Texture1DArray.ArraySize, 0};
            break;
        case D3D12_UAV_DIMENSION_TEXTURE2D:
            range = {desc.Texture2D.MipSlice, 1, 0, 1, desc.Texture2D.PlaneSlice};
            break;
        case D3D12_UAV_DIMENSION_TEXTURE2DARRAY:
            range = {desc.Texture2DArray.MipSlice, 1, desc.Texture2DArray.FirstArraySlice,
                     desc.Texture2DArray.ArraySize, desc.Texture2DArray.PlaneSlice};
            break;
        case D3D12_UAV_DIMENSION_TEXTURE3D:
            // The depth slices of a 3D texture are one subresource.
            range = {desc.Texture3D.MipSlice, 1, 0, 1, 0};
            break;
        default:
            break;
    }
    return range;
}

// A view of a video-format texture covers one plane, which its plane slice names, in that
// plane's format; any other view of one is a finding and makes no view, so false.
// `plane` is ~0u for a view that is not 2D.
bool CheckVideoPlane(Device* device,
                     const char* method,
                     D3D12_MESSAGE_ID id,
                     ID3D12Resource* resource,
                     DXGI_FORMAT view_format,
                     uint32_t plane) {
    // Null resources and ordinary formats pass without a look at the plane, so callers can pass
    // ~0u for them.
    if (resource == nullptr || !IsVideoFormat(resource->GetDesc().Format)) {
        return true;
    }
    const DXGI_FORMAT format = resource->GetDesc().Format;
    // The plane is tested first, so PlaneFormat is asked only about planes that exist. ~0u is
    // beyond any plane count, which is how views that are not 2D, and views without a description,
    // become findings.
    if (plane >= PlaneCount(format) || view_format != PlaneFormat(format, plane)) {
        device->Report(id, absl::StrFormat("invalid view: ID3D12Device::%s: not one plane of a "
                                           "video format",
                                           method));
        return false;
    }
    // Only accepted views of video formats are logged, with plane and format, so the log shows
    // which planes were bound.
    Runtime::Get().GetCallLog().Record(absl::StrFormat(
        "ID3D12Device::%s(plane %u, format %d)", method, plane, static_cast<int>(view_format)));
    return true;
}

}  // namespace

// Reads back what WriteAttachmentView stored. The kind is tested after the copy, so on false the
// caller's record may already hold the bytes of some other descriptor and must not be used.
bool ReadAttachmentView(D3D12_CPU_DESCRIPTOR_HANDLE handle, AttachmentViewRecord* record) {
    if (!IsLiveDescriptorRange(handle.ptr, sizeof(*record))) {
        return false;
    }
    std::memcpy(record, reinterpret_cast<const void*>(handle.ptr), sizeof(*record));
    return record->kind == kRenderTargetViewKind || record->kind == kDepthStencilViewKind;
}

// --- Device: views -------------------------------------------------------------------------------

bool Device::CheckDescriptorWrite(const char* method,
                                  D3D12_CPU_DESCRIPTOR_HANDLE destination,
                                  D3D12_DESCRIPTOR_HEAP_TYPE type) {
    // Asks about a single descriptor of the heap type that the view belongs in, so a handle into a
    // heap of another type is a fault too. The fault is reported here and the caller only has to
    // return.
    std::string fault = DescriptorRangeFault(destination.ptr, 1, type);
    if (!fault.empty()) {
        Report(D3D12_MESSAGE_ID_INVALID_DESCRIPTOR_HANDLE,
               absl::StrFormat("invalid descriptor: ID3D12Device::%s: %s", method, fault));
        return false;
    }
    return true;
}

// A null resource makes a null descriptor, which needs no flag.
bool Device::CheckViewedResource(const char* method,
                                 ID3D12Resource* resource,
                                 D3D12_RESOURCE_FLAGS flag,
                                 const char* flag_name,
                                 D3D12_MESSAGE_ID id) {
    // The null test comes first because GetDesc cannot be called without a resource.
    if (resource == nullptr || (resource->GetDesc().Flags & flag) != 0) {
        return true;
    }
    Report(id, absl::StrFormat("invalid view: ID3D12Device::%s: the resource was not created with "
                               "%s",
                               method, flag_name));
    return false;
}

void Device::CreateConstantBufferView(const D3D12_CONSTANT_BUFFER_VIEW_DESC* desc,
                                      D3D12_CPU_DESCRIPTOR_HANDLE destination) {
    if (!CheckDescriptorWrite("CreateConstantBufferView", destination,
                              D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV)) {
        return;
    }
    // A missing description makes a null descriptor. It carries the same kind, 1, as a real
    // constant buffer view, so the two differ by the target.
    if (desc == nullptr) {
        WriteDescriptor(destination, 1, nullptr);
        return;
    }
    // The element fields are 0, since a constant buffer view is described by its address and size
    // in bytes.
    WriteBufferView(destination, {1, desc->SizeInBytes, desc->BufferLocation, 0, 0});
}

void Device::CreateShaderResourceView(ID3D12Resource* resource,
                                      const D3D12_SHADER_RESOURCE_VIEW_DESC* desc,
                                      D3D12_CPU_DESCRIPTOR_HANDLE destination) {
    if (!CheckDescriptorWrite("CreateShaderResourceView", destination,
                              D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV)) {
        return;
    }
    // Buffer views leave before the plane check and the texture path, as they have elements
    // instead of mips and slices. With a null resource the target is 0 but the element range is
    // still kept.
    if (desc != nullptr && desc->ViewDimension == D3D12_SRV_DIMENSION_BUFFER) {
        WriteBufferView(destination, {2, 0, reinterpret_cast<uintptr_t>(resource),
                                      desc->Buffer.FirstElement, desc->Buffer.NumElements});
        return;
    }
    // Stays ~0u unless the view is 2D, which makes CheckVideoPlane refuse every other view of a
    // video texture.
    uint32_t plane = ~0u;
    if (desc != nullptr && desc->ViewDimension == D3D12_SRV_DIMENSION_TEXTURE2D) {
        plane = desc->Texture2D.PlaneSlice;
    } else if (desc != nullptr && desc->ViewDimension == D3D12_SRV_DIMENSION_TEXTURE2DARRAY) {
        plane = desc->Texture2DArray.PlaneSlice;
    }
    // Without a description the format is passed as unknown. For an ordinary texture that is
    // harmless, but a video texture needs a description that names the plane and its format.
    if (!CheckVideoPlane(this, "CreateShaderResourceView",
                         D3D12_MESSAGE_ID_CREATESHADERRESOURCEVIEW_INVALIDVIDEOPLANESLICE, resource,
                         desc != nullptr ? desc->Format : DXGI_FORMAT_UNKNOWN, plane)) {
        return;
    }
    // No description means the whole texture: both counts are all ones and WriteTextureView cuts
    // them to what exists.
    WriteTextureView(
        destination, kShaderResourceViewKind, resource,
        desc != nullptr ? ShaderResourceViewRange(*desc) : Device::ViewRange{0, ~0u, 0, ~0u});
}

// A texture view names its subresources; a count of all bits set runs to the texture's end.
void Device::WriteTextureView(D3D12_CPU_DESCRIPTOR_HANDLE destination,
                              uint32_t kind,
                              ID3D12Resource* resource,
                              ViewRange range) {
    // A null view keeps its kind, and there is no description to clamp the range against.
    if (resource == nullptr) {
        WriteDescriptor(destination, kind, nullptr);
        return;
    }
    D3D12_RESOURCE_DESC desc = resource->GetDesc();
    uint32_t mips = MipCount(desc);
    uint32_t slices = ArraySize(desc);
    // Starts as one mip and one slice, which is also what a buffer keeps, because the clamping
    // below applies to textures only.
    ResourceViewRecord record = {kind, 0, reinterpret_cast<uintptr_t>(resource), 0, 1, 0, 1, 0, 0};
    if (desc.Dimension != D3D12_RESOURCE_DIMENSION_BUFFER) {
        // The first index is clamped before the count, so the subtraction cannot wrap. In a
        // texture of 10 mips, first 3 with a count of all ones gives 7 mips; first 12 becomes 10
        // with a count of 0, an empty range instead of one past the end.
        record.firstMip = std::min(range.firstMip, mips);
        record.mipCount = std::min(range.mipCount, mips - record.firstMip);
        record.firstSlice = std::min(range.firstSlice, slices);
        record.sliceCount = std::min(range.sliceCount, slices - record.firstSlice);
        // Taken over unclamped, unlike the mips and slices.
        record.planeSlice = range.planeSlice;
    }
    WriteResourceView(destination, record);
}

void Device::CreateUnorderedAccessView(ID3D12Resource* resource,
                                       ID3D12Resource*,
                                       const D3D12_UNORDERED_ACCESS_VIEW_DESC* desc,
                                       D3D12_CPU_DESCRIPTOR_HANDLE destination) {
    // The result is kept and not acted on at once, so a call with both a bad handle and a resource
    // without the flag reports both findings. The test of `writes` comes last in the condition
    // below for that reason.
    bool writes = CheckDescriptorWrite("CreateUnorderedAccessView", destination,
                                       D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV);
    if (!CheckViewedResource("CreateUnorderedAccessView", resource,
                             D3D12_RESOURCE_FLAG_ALLOW_UNORDERED_ACCESS,
                             "D3D12_RESOURCE_FLAG_ALLOW_UNORDERED_ACCESS",
                             D3D12_MESSAGE_ID_CREATEUNORDEREDACCESSVIEW_INVALIDRESOURCE) ||
        !writes) {
        return;
    }
    // Follows the flag check, so a buffer without the unordered access flag gets no descriptor
    // either.
    if (desc != nullptr && desc->ViewDimension == D3D12_UAV_DIMENSION_BUFFER) {
        WriteBufferView(destination, {3, 0, reinterpret_cast<uintptr_t>(resource),
                                      desc->Buffer.FirstElement, desc->Buffer.NumElements});
        return;
    }
    uint32_t plane = ~0u;
    if (desc != nullptr && desc->ViewDimension == D3D12_UAV_DIMENSION_TEXTURE2D) {
        plane = desc->Texture2D.PlaneSlice;
    } else if (desc != nullptr && desc->ViewDimension == D3D12_UAV_DIMENSION_TEXTURE2DARRAY) {
        plane = desc->Texture2DArray.PlaneSlice;
    }
    if (!CheckVideoPlane(this, "CreateUnorderedAccessView",
                         D3D12_MESSAGE_ID_CREATEUNORDEREDACCESSVIEW_INVALIDVIDEOPLANESLICE,
                         resource, desc != nullptr ? desc->Format : DXGI_FORMAT_UNKNOWN, plane)) {
        return;
    }
    WriteTextureView(destination, kUnorderedAccessViewKind, resource,
                     desc != nullptr ? UnorderedAccessViewRange(*desc) : Device::ViewRange{});
}

// Attachment views also keep the subresources they name, which clears write.
void Device::CreateRenderTargetView(ID3D12Resource* resource,
                                    const D3D12_RENDER_TARGET_VIEW_DESC* desc,
                                    D3D12_CPU_DESCRIPTOR_HANDLE destination) {
    // Kept for later, as in CreateUnorderedAccessView, so that the check of the resource also runs
    // when the handle is bad.
    bool writes =
        CheckDescriptorWrite("CreateRenderTargetView", destination, D3D12_DESCRIPTOR_HEAP_TYPE_RTV);
    if (!CheckViewedResource("CreateRenderTargetView", resource,
                             D3D12_RESOURCE_FLAG_ALLOW_RENDER_TARGET,
                             "D3D12_RESOURCE_FLAG_ALLOW_RENDER_TARGET",
                             D3D12_MESSAGE_ID_CREATERENDERTARGETVIEW_INVALIDRESOURCE) ||
        !writes) {
        return;
    }
    // The subresource fields start at their defaults, and the switch below overwrites just those
    // that the view's dimension has. A view without a description is written with these defaults.
    AttachmentViewRecord record = {
        kRenderTargetViewKind, 0, reinterpret_cast<uintptr_t>(resource), 0, 0, 1, 0, 0};
    if (desc != nullptr) {
        record.format = desc->Format;
        switch (desc->ViewDimension) {
            case D3D12_RTV_DIMENSION_TEXTURE2D:
                record.mipSlice = desc->Texture2D.MipSlice;
                record.planeSlice = desc->Texture2D.PlaneSlice;
                break;
            case D3D12_RTV_DIMENSION_TEXTURE2DARRAY:
                // Mip, slices and plane are stored as the description gives them, without the
                // clamping that WriteTextureView does, so whoever reads the record has to handle
                // its bounds.
                record.mipSlice = desc->Texture2DArray.MipSlice;
                record.firstSlice = desc->Texture2DArray.FirstArraySlice;
                record.sliceCount = desc->Texture2DArray.ArraySize;
                record.planeSlice = desc->Texture2DArray.PlaneSlice;
                break;
            case D3D12_RTV_DIMENSION_TEXTURE3D:
                record.mipSlice = desc->Texture3D.MipSlice;
                // For a 3D texture the slice fields hold depth slices (W), not array slices.
                record.firstSlice = desc->Texture3D.FirstWSlice;
                record.sliceCount = desc->Texture3D.WSize;
                break;
            default:
                break;
        }
    }
    // Only these two dimensions have a plane slice. For the others record.planeSlice would still
    // be its default, a plausible plane number, so ~0u is passed in its place.
    const bool two_d =
        desc != nullptr && (desc->ViewDimension == D3D12_RTV_DIMENSION_TEXTURE2D ||
                            desc->ViewDimension == D3D12_RTV_DIMENSION_TEXTURE2DARRAY);
    if (!CheckVideoPlane(this, "CreateRenderTargetView",
                         D3D12_MESSAGE_ID_CREATERENDERTARGETVIEW_INVALIDVIDEOPLANESLICE, resource,
                         desc != nullptr ? desc->Format : DXGI_FORMAT_UNKNOWN,
                         two_d ? record.planeSlice : ~0u)) {
        return;
    }
    // The record was filled before the plane check but reaches the descriptor only now, so a
    // refused view leaves the old descriptor in place.
    WriteAttachmentView(destination, record);
}

void Device::CreateDepthStencilView(ID3D12Resource* resource,
                                    const D3D12_DEPTH_STENCIL_VIEW_DESC* desc,
                                    D3D12_CPU_DESCRIPTOR_HANDLE destination) {
    // The same order as for render targets: both checks run and report, and either one stops the
    // write.
    bool writes =
        CheckDescriptorWrite("CreateDepthStencilView", destination, D3D12_DESCRIPTOR_HEAP_TYPE_DSV);
    if (!CheckViewedResource("CreateDepthStencilView", resource,
                             D3D12_RESOURCE_FLAG_ALLOW_DEPTH_STENCIL,
                             "D3D12_RESOURCE_FLAG_ALLOW_DEPTH_STENCIL",
                             D3D12_MESSAGE_ID_CREATEDEPTHSTENCILVIEW_INVALIDRESOURCE) ||
        !writes) {
        return;
    }
    AttachmentViewRecord record = {
        kDepthStencilViewKind, 0, reinterpret_cast<uintptr_t>(resource), 0, 0, 1, 0, 0};
    // The plane is left at its default, as depth-stencil descriptions have no plane slice; this
    // path does not call CheckVideoPlane.
    if (desc != nullptr) {
        record.format = desc->Format;
        switch (desc->ViewDimension) {
            case D3D12_DSV_DIMENSION_TEXTURE2D:
                record.mipSlice = desc->Texture2D.MipSlice;
                break;
            case D3D12_DSV_DIMENSION_TEXTURE2DARRAY:
                // Only the array form sets the slices. The plain 2D form sets the mip and leaves
                // the slice fields as initialised.
                record.mipSlice = desc->Texture2DArray.MipSlice;
                record.firstSlice = desc->Texture2DArray.FirstArraySlice;
                record.sliceCount = desc->Texture2DArray.ArraySize;
                break;
            default:
                break;
        }
    }
    WriteAttachmentView(destination, record);
}

// The sampler's description is not kept; the descriptor records only that a sampler was written
// there, with a null resource.
void Device::CreateSampler(const D3D12_SAMPLER_DESC*, D3D12_CPU_DESCRIPTOR_HANDLE destination) {
    if (!CheckDescriptorWrite("CreateSampler", destination, D3D12_DESCRIPTOR_HEAP_TYPE_SAMPLER)) {
        return;
    }
    WriteDescriptor(destination, 6, nullptr);
}

}  // namespace vorn::platform::d3d_standin
