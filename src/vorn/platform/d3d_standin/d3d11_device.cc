// The stand-in's Direct3D 11 device: resources, views, shaders, states, queries and fences.

#include <algorithm>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

#include "absl/strings/str_format.h"
#include "vorn/platform/d3d_standin/d3d11_context.h"
#include "vorn/platform/d3d_standin/dxgi_adapter.h"
#include "vorn/platform/d3d_standin/exports.h"

namespace vorn::platform::d3d_standin {
namespace {

// Implements a Direct3D 11 device whose resources are ordinary zeroed memory. A typical creation
// call logs itself, rejects bad arguments with E_INVALIDARG, builds a reference-counted object and
// ends in HandOutObject. Buffers and textures carry a D3D11Storage, whose descriptive fields must
// be set before Allocate lays out the bytes and Initialize fills them. Views hold a range worked
// out from their description and checked against that storage. Textures and fences can be shared
// through handles, so that several objects use one block of bytes or one timeline.
constexpr uint32_t kMaxExtent1D2D = 16384;
constexpr uint32_t kMaxExtent3D = 2048;
constexpr uint32_t kMaxLayers = 2048;
// Two gibibytes, kept in 64 bits. A buffer's ByteWidth is a 32-bit number that can express almost
// twice as much, so the limit still has requests to refuse.
constexpr uint64_t kMaxBufferBytes = uint64_t{1} << 31;
constexpr uint32_t kRowPitchAlignment = 256;
// CreateInputLayout records slots as bits of a uint32_t, so this count cannot pass 32 without
// widening that mask.
constexpr UINT kVertexBufferSlots = 32;
// A 2D texture with at least one of these bits gets a D3D11SharedTexture in MakeTexture. The
// shared-handle and keyed-mutex code dereferences that record, so a flag they depend on has to be
// listed here.
constexpr UINT kSharingFlags = D3D11_RESOURCE_MISC_SHARED | D3D11_RESOURCE_MISC_SHARED_NTHANDLE |
                               D3D11_RESOURCE_MISC_SHARED_KEYEDMUTEX;
// The platform's WAIT_TIMEOUT, which a keyed mutex answers as a success code.
constexpr HRESULT kWaitTimeout = 0x00000102;

// Rounds up to a multiple by integer division: 400 with an alignment of 256 gives 655 / 256 = 2,
// so 512, while 512 stays 512. The alignment must not be zero, but need not be a power of two.
uint32_t AlignUp(uint32_t value, uint32_t alignment) {
    return (value + alignment - 1) / alignment * alignment;
}

// Counts the halvings of the largest extent down to 1, plus the full-size mip itself. For 300x200
// the chain is 300, 150, 75, 37, 18, 9, 4, 2, 1, which makes 9 mips. The smaller extents do not
// shorten it, because Allocate holds them at 1.
uint32_t FullMipCount(uint32_t width, uint32_t height, uint32_t depth) {
    uint32_t largest = std::max({width, height, depth, 1u});
    uint32_t count = 1;
    while (largest > 1) {
        largest >>= 1;
        ++count;
    }
    return count;
}

// Ends a creation call by passing the object's first reference to the caller. With a null out
// pointer the object is released and S_FALSE is answered, Direct3D 11's way of saying that the
// arguments were valid but nothing was handed out. The checks before this point have run in full
// by then.
template <typename Interface>
HRESULT HandOutObject(Interface* object, Interface** out) {
    if (out == nullptr) {
        object->Release();
        return S_FALSE;
    }
    *out = object;
    return S_OK;
}

// The mips and layers a view of `storage` may cover; false when the range leaves the resource.
bool FitsResource(const D3D11Storage& storage, const D3D11ViewRange& range) {
    if (range.buffer) {
        uint64_t size = storage.Size();
        // Subtracting from the size, rather than adding offset and count, keeps huge values from
        // wrapping round to a small sum. With 256 bytes, offset 192 and count 64 pass and count 65
        // fails; offset 256 passes with a count of 0.
        return range.first_byte <= size && range.byte_count <= size - range.first_byte;
    }
    // A 3D texture counts as one layer however deep it is; SetSliceRange records its depth slices
    // in separate fields.
    uint32_t layers =
        storage.dimension == D3D11_RESOURCE_DIMENSION_TEXTURE3D ? 1 : storage.array_size;
    // Each "first" is tested before it is subtracted, since these counts are unsigned and the
    // difference would otherwise wrap. With 5 layers, first layer 3 and count 2 pass, count 3
    // fails, and first layer 5 fails before the subtraction. Empty mip or layer ranges are
    // refused.
    return range.mip_count >= 1 && range.first_mip < storage.mip_levels &&
           range.mip_count <= storage.mip_levels - range.first_mip && range.layer_count >= 1 &&
           range.first_layer < layers && range.layer_count <= layers - range.first_layer;
}

// Gives the range a view has before its description narrows it: the full byte size for buffers and
// the full set of layers for textures. Fields not set here keep the defaults of D3D11ViewRange,
// the mip range among them. An unknown format means that the view takes the resource's own.
D3D11ViewRange WholeRange(const D3D11Storage& storage, DXGI_FORMAT format) {
    D3D11ViewRange range;
    range.format = format != DXGI_FORMAT_UNKNOWN ? format : storage.format;
    range.buffer = storage.dimension == D3D11_RESOURCE_DIMENSION_BUFFER;
    range.byte_count = storage.Size();
    range.layer_count =
        storage.dimension == D3D11_RESOURCE_DIMENSION_TEXTURE3D ? 1 : storage.array_size;
    return range;
}

// Leaves mip_count alone, so a view narrowed through here keeps the mip count WholeRange gave it.
// The numbers are stored unchecked; MakeView passes the finished range to FitsResource.
void SetLayers(D3D11ViewRange* range, uint32_t mip, uint32_t first_layer, uint32_t layer_count) {
    range->first_mip = mip;
    range->first_layer = first_layer;
    range->layer_count = layer_count;
}

// The range of a buffer view's elements.
void SetElements(D3D11ViewRange* range,
                 const D3D11Storage& storage,
                 uint64_t first,
                 uint64_t count,
                 bool raw) {
    // Raw wins over structured: a raw view of a structured buffer is counted in 4-byte units and
    // not in the buffer's stride.
    range->raw_or_structured = raw || storage.structure_stride != 0;
    range->element_bytes = raw                             ? 4
                           : storage.structure_stride != 0 ? storage.structure_stride
                                                           : SizeOfTexel(range->format).bytes;
    // The arguments are 64-bit so that these products cannot wrap at 32 bits. 0x40000000 elements
    // of 4 bytes come to 4 GiB here, which FitsResource refuses; in 32 bits they would come to 0
    // and pass. With a stride of 16, first element 4 and count 10 give byte 64 and 160 bytes.
    range->first_byte = first * range->element_bytes;
    range->byte_count = count * range->element_bytes;
}

// The part of the description that says what a view covers; the kinds of view number their
// dimensions differently, but name the members of their descriptions alike.
enum class ViewShape { kWhole, kBuffer, k1D, k1DArray, k2D, k2DArray, k2DMS, k2DMSArray, k3D };

template <typename Desc>
void SetSliceRange(D3D11ViewRange* range,
                   const D3D11Storage& storage,
                   ViewShape shape,
                   const Desc& desc) {
    // The range comes in already covering the whole resource, so a case that does nothing leaves
    // the view covering it.
    switch (shape) {
        case ViewShape::kWhole:
            break;
        case ViewShape::kBuffer:
            // Unordered-access descriptions have Buffer.Flags, while render-target ones have a
            // Buffer without it and depth-stencil ones have no Buffer at all. The test is made at
            // compile time because the body would not compile for those other kinds.
            if constexpr (requires { desc.Buffer.Flags; }) {
                SetElements(range, storage, desc.Buffer.FirstElement, desc.Buffer.NumElements,
                            (desc.Buffer.Flags & D3D11_BUFFER_UAV_FLAG_RAW) != 0);
            }
            break;
        case ViewShape::k1D:
            SetLayers(range, desc.Texture1D.MipSlice, 0, 1);
            break;
        case ViewShape::k1DArray:
            SetLayers(range, desc.Texture1DArray.MipSlice, desc.Texture1DArray.FirstArraySlice,
                      desc.Texture1DArray.ArraySize);
            break;
        case ViewShape::k2D:
            SetLayers(range, desc.Texture2D.MipSlice, 0, 1);
            break;
        case ViewShape::k2DArray:
            SetLayers(range, desc.Texture2DArray.MipSlice, desc.Texture2DArray.FirstArraySlice,
                      desc.Texture2DArray.ArraySize);
            break;
        case ViewShape::k2DMS:
            // Descriptions of multisampled views have no mip member, so the view is of mip 0.
            SetLayers(range, 0, 0, 1);
            break;
        case ViewShape::k2DMSArray:
            // Unordered-access descriptions have no such member, so this branch is dropped when
            // the template is instantiated for them.
            if constexpr (requires { desc.Texture2DMSArray; }) {
                SetLayers(range, 0, desc.Texture2DMSArray.FirstArraySlice,
                          desc.Texture2DMSArray.ArraySize);
            }
            break;
        case ViewShape::k3D:
            // Depth-stencil descriptions have no Texture3D member, and the branch disappears for
            // them.
            if constexpr (requires { desc.Texture3D.WSize; }) {
                // The layer range stays at the single layer that FitsResource grants a 3D texture;
                // the depth slices go into their own two fields below.
                SetLayers(range, desc.Texture3D.MipSlice, 0, 1);
                range->first_slice = desc.Texture3D.FirstWSlice;
                range->slice_count = desc.Texture3D.WSize;
            }
            break;
    }
}

template <typename Desc>
void SetRange(D3D11ViewRange* range,
              const D3D11Storage& storage,
              ViewShape shape,
              const Desc& desc) {
    // Shader-resource views, which name mip ranges instead, cover their whole resource.
    if constexpr (requires { desc.Texture2D.MipSlice; }) {
        // Unordered-access, render-target and depth-stencil descriptions have Texture2D.MipSlice
        // and come this way. For shader-resource descriptions the call is not even instantiated,
        // since SetSliceRange reads members that they lack.
        SetSliceRange(range, storage, shape, desc);
    }
}

// Makes a view of a resource bound for its kind, covering what the description names (all of
// the first mip without one); a range outside the resource makes none.
template <typename Object, typename Interface, typename Desc>
HRESULT MakeView(ID3D11Device* device,
                 const char* method,
                 ID3D11Resource* resource,
                 const Desc* desc,
                 UINT bind_flag,
                 ViewShape shape,
                 Interface** out) {
    // Logged before the checks, so refused calls show up too. A dimension of -1 stands for a call
    // without a description.
    LogCall(absl::StrFormat("ID3D11Device::%s(%s, dimension %d)", method, ObjectName(resource),
                            desc != nullptr ? static_cast<int>(desc->ViewDimension) : -1));
    // A null resource, or one without a D3D11Storage, gives null here and is refused together with
    // a resource that was not created with the bind flag this kind of view needs.
    D3D11Storage* storage = StorageOf(resource);
    if (storage == nullptr || (storage->bind_flags & bind_flag) == 0) {
        return E_INVALIDARG;
    }
    // A view of a video-format texture covers one plane, which its format names.
    if (IsVideoFormat(storage->format)) {
        // Without a description the shape is kWhole, so two_d is false. The loop below tests it
        // first, which is what keeps a null desc from being dereferenced there.
        const bool two_d = shape == ViewShape::k2D || shape == ViewShape::k2DArray;
        uint32_t plane = 0;
        // Looks for the plane whose format equals the view's. Stopping at 0 or 1 names the plane,
        // and reaching 2 means that neither matched.
        while (two_d && plane < 2 && desc->Format != PlaneFormat(storage->format, plane)) {
            ++plane;
        }
        if (!two_d || plane == 2) {
            static_cast<D3D11Device*>(device)->Report(absl::StrFormat(
                "invalid view: ID3D11Device::%s: not one plane of a video format", method));
            return E_INVALIDARG;
        }
        LogCall(
            absl::StrFormat("ID3D11Device::%s(%s, plane %u)", method, ObjectName(resource), plane));
    }
    // A missing description becomes a zeroed one. Its format is then DXGI_FORMAT_UNKNOWN, which
    // WholeRange replaces with the resource's format.
    Desc made = {};
    if (desc != nullptr) {
        made = *desc;
    }
    auto* view = new Object(device, made);
    view->resource = resource;
    view->storage = storage;
    // The order matters: WholeRange settles the format and full extent, SetRange narrows them and
    // reads that format to size typed buffer elements, and FitsResource judges the result.
    view->range = WholeRange(*storage, made.Format);
    SetRange(&view->range, *storage, shape, made);
    if (!FitsResource(*storage, view->range)) {
        // The view has not been handed out yet, so its creation reference is dropped here. The
        // caller's out pointer is left as it was.
        view->Release();
        static_cast<D3D11Device*>(device)->Report("invalid view: outside its resource");
        return E_INVALIDARG;
    }
    return HandOutObject<Interface>(view, out);
}

}  // namespace

void LogCall(std::string call) {
    Runtime::Get().GetCallLog().Record(std::move(call));
}

// Logs a private-data call, spelling out the value when the GUID is the one for debug object
// names. It records and does not store: the caller keeps the data itself.
void LogPrivateData(IUnknown* object, REFGUID guid, UINT size, const void* data) {
    // WKPDID_D3DDebugObjectName.
    constexpr GUID kDebugObjectName = {
        0x429b8c22, 0x9188, 0x4b0c, {0x87, 0x42, 0xac, 0xb0, 0xbf, 0x85, 0xc2, 0x00}};
    // Leaves before any string is built when nothing is being logged.
    if (!Logging()) {
        return;
    }
    if (std::memcmp(&guid, &kDebugObjectName, sizeof(GUID)) == 0 && data != nullptr) {
        // The name is built from pointer and size because private data is a run of bytes that need
        // not end in a zero.
        LogCall(absl::StrFormat("ID3D11DeviceChild::SetPrivateData(%s, name %s)",
                                ObjectName(object),
                                std::string(static_cast<const char*>(data), size)));
        return;
    }
    LogCall(absl::StrFormat("ID3D11DeviceChild::SetPrivateData(%s, %u bytes)", ObjectName(object),
                            data != nullptr ? size : 0));
}

// Gives the short name that log lines use for an object, such as "#12" from its object id. Null,
// or an object without a D3D11Identity, gives "-", so callers may pass pointers they have not
// checked.
std::string ObjectName(IUnknown* object) {
    auto* identity = dynamic_cast<D3D11Identity*>(object);
    return identity != nullptr ? absl::StrFormat("#%u", identity->GetObjectId()) : "-";
}

// Records a misuse of the API as an error, both in the info queue and as a finding of the runtime.
// The finding is made whatever the queue's filters do with the message. Nothing happens on a
// device that is not checking.
void D3D11Device::Report(const std::string& message) {
    if (!checking_) {
        return;
    }
    if (info_queue_ != nullptr) {
        info_queue_->AddMessage(D3D11_MESSAGE_CATEGORY_EXECUTION, D3D11_MESSAGE_SEVERITY_ERROR,
                                D3D11_MESSAGE_ID_UNKNOWN, message.c_str());
    }
    Runtime::Get().ReportFinding(message);
}

// Differs from Report in that the queue has a say: when Store answers false, the warning does not
// become a finding either. A device that checks without a queue reports the warning directly.
void D3D11Device::Warn(D3D11_MESSAGE_ID id, const std::string& message) {
    if (!checking_) {
        return;
    }
    if (info_queue_ != nullptr &&
        !info_queue_->Store(D3D11_MESSAGE_SEVERITY_WARNING, id, message)) {
        return;
    }
    Runtime::Get().ReportFinding(message);
}

D3D11Storage* StorageOf(ID3D11Resource* resource) {
    return dynamic_cast<D3D11Storage*>(resource);
}

D3D11ViewStorage* ViewStorageOf(IUnknown* view) {
    return dynamic_cast<D3D11ViewStorage*>(view);
}

// Answers a shared pointer, so the state outlives the query object for as long as the caller holds
// it. Null or a foreign object gives an empty pointer.
std::shared_ptr<D3D11QueryState> QueryStateOf(ID3D11Asynchronous* query) {
    auto* access = dynamic_cast<D3D11QueryAccess*>(query);
    return access != nullptr ? access->state : nullptr;
}

// Gives the bytes that a query's answer takes up: a BOOL of 4 for events and the predicates
// listed, a 64-bit number of 8 for occlusion and timestamps, and the platform's structures for
// disjoint timestamps and pipeline statistics.
UINT QueryDataSize(D3D11_QUERY type) {
    switch (type) {
        case D3D11_QUERY_EVENT:
        case D3D11_QUERY_OCCLUSION_PREDICATE:
        case D3D11_QUERY_SO_OVERFLOW_PREDICATE:
            return sizeof(BOOL);
        case D3D11_QUERY_OCCLUSION:
        case D3D11_QUERY_TIMESTAMP:
            return sizeof(UINT64);
        case D3D11_QUERY_TIMESTAMP_DISJOINT:
            return sizeof(D3D11_QUERY_DATA_TIMESTAMP_DISJOINT);
        case D3D11_QUERY_PIPELINE_STATISTICS:
            return sizeof(D3D11_QUERY_DATA_PIPELINE_STATISTICS);
        default:
            return sizeof(D3D11_QUERY_DATA_SO_STATISTICS);
    }
}

// --- Storage -------------------------------------------------------------------------------------

TexelSize D3D11Storage::GetTexelSize() const {
    return dimension == D3D11_RESOURCE_DIMENSION_BUFFER ? TexelSize{1, 1} : SizeOfTexel(format);
}

// Relies on Allocate's order, in which a plane's layers and mips all come before the next plane.
// With 3 mips and 2 layers a plane has 6 subresources, so subresource 5 is in plane 0 and 7 in
// plane 1.
uint32_t D3D11Storage::PlaneOf(uint32_t subresource) const {
    return subresource / (mip_levels * array_size);
}

// The two planes of a video format have formats of their own, so the texel size depends on the
// subresource there; elsewhere it is the same throughout.
TexelSize D3D11Storage::GetTexelSize(uint32_t subresource) const {
    return IsVideoFormat(format) ? SizeOfTexel(PlaneFormat(format, PlaneOf(subresource)))
                                 : GetTexelSize();
}

// Works out where each subresource lies and then makes the zeroed bytes for them. Dimension,
// format, mip_levels, array_size and sample_count must be set first. Layouts are appended, so call
// this once on a fresh object. On false the memory could not be had, and the creators release the
// object and answer E_OUTOFMEMORY.
bool D3D11Storage::Allocate(uint32_t width, uint32_t height, uint32_t depth) {
    uint64_t total = 0;
    bool buffer = dimension == D3D11_RESOURCE_DIMENSION_BUFFER;
    // Only the video formats have a second plane here: depth and stencil share one subresource.
    const uint32_t planes = IsVideoFormat(format) ? 2 : 1;
    // The nesting of plane, layer and mip fixes the subresource numbers as mip + layer *
    // mip_levels + plane * mip_levels * array_size. PlaneOf and the caller's initial data both
    // depend on this order.
    for (uint32_t plane = 0; plane < planes; ++plane) {
        TexelSize texel =
            IsVideoFormat(format) ? SizeOfTexel(PlaneFormat(format, plane)) : GetTexelSize();
        uint32_t plane_width = width;
        uint32_t plane_height = height;
        PlaneExtent(format, plane, &plane_width, &plane_height);
        for (uint32_t layer = 0; layer < array_size; ++layer) {
            for (uint32_t mip = 0; mip < mip_levels; ++mip) {
                SubresourceLayout layout;
                layout.offset = total;
                // Extents halve with each mip but stop at 1: a 300x2 texture has a mip 3 of 37x1.
                layout.width = std::max(plane_width >> mip, 1u);
                layout.height = std::max(plane_height >> mip, 1u);
                layout.depth = std::max(depth >> mip, 1u);
                // Rows are counted in whole blocks, rounding up. With 4x4 blocks of 8 bytes, a
                // width of 10 takes 3 blocks and 24 bytes; with a block of 1 this is simply width
                // times texel size.
                uint32_t row_bytes = (layout.width + texel.block - 1) / texel.block * texel.bytes;
                uint32_t rows = (layout.height + texel.block - 1) / texel.block;
                // Texture rows are padded, so 300 texels of 4 bytes take 1200 bytes and a pitch of
                // 1280. A buffer's row stays at its exact byte width.
                layout.row_pitch = buffer ? row_bytes : AlignUp(row_bytes, kRowPitchAlignment);
                layout.depth_pitch = layout.row_pitch * rows;
                // The samples of a multisampled texture take their room here, after the pitches
                // are set; the pitches themselves describe a single sample.
                total += uint64_t{layout.depth_pitch} * layout.depth * sample_count;
                subresources.push_back(layout);
            }
        }
    }
    try {
        // Writes zeroes through the memory pointer, so an object that has taken over shared memory
        // must not come here: it would wipe the sharer's contents.
        memory->assign(static_cast<size_t>(total), 0);
        mapped.assign(subresources.size(), false);
    } catch (const std::bad_alloc&) {
        return false;
    } catch (const std::length_error&) {
        return false;
    }
    return true;
}

// Copies the caller's initial data into freshly allocated storage. A non-null array must have an
// entry for each subresource, in Allocate's order. Without an array, or for an entry without a
// pointer, the zeroes from Allocate remain.
void D3D11Storage::Initialize(const D3D11_SUBRESOURCE_DATA* data) {
    if (data == nullptr) {
        return;
    }
    for (size_t i = 0; i < subresources.size(); ++i) {
        const SubresourceLayout& layout = subresources[i];
        TexelSize texel = GetTexelSize(static_cast<uint32_t>(i));
        if (data[i].pSysMem == nullptr) {
            continue;
        }
        // The unpadded length of a row, which is how the source is read when its pitch is not
        // used.
        uint32_t row_bytes = (layout.width + texel.block - 1) / texel.block * texel.bytes;
        // Describes the caller's memory with the same extents but its own offset and pitches. Its
        // rows are usually not padded to 256 bytes as the storage's are, so the destination layout
        // cannot serve for both.
        SubresourceLayout source = layout;
        source.offset = 0;
        // A buffer's pitch is ignored because it has a single row, and a pitch of 0 is read as
        // tightly packed rows.
        source.row_pitch = dimension == D3D11_RESOURCE_DIMENSION_BUFFER || data[i].SysMemPitch == 0
                               ? row_bytes
                               : data[i].SysMemPitch;
        source.depth_pitch = data[i].SysMemSlicePitch;
        CopyBox(Bytes(), layout, texel, 0, 0, 0, static_cast<const uint8_t*>(data[i].pSysMem),
                source, texel, WholeBox(layout));
    }
}

// Answers the older description from the stored newer one. An unlisted dimension gives the format
// and dimension with the rest zeroed.
void D3D11UnorderedAccessViewObject::GetDesc(D3D11_UNORDERED_ACCESS_VIEW_DESC* desc) {
    if (desc == nullptr) {
        return;
    }
    *desc = {};
    desc->Format = desc_.Format;
    desc->ViewDimension = desc_.ViewDimension;
    switch (desc_.ViewDimension) {
        case D3D11_UAV_DIMENSION_BUFFER:
            desc->Buffer = desc_.Buffer;
            break;
        case D3D11_UAV_DIMENSION_TEXTURE1D:
            desc->Texture1D = desc_.Texture1D;
            break;
        case D3D11_UAV_DIMENSION_TEXTURE1DARRAY:
            desc->Texture1DArray = desc_.Texture1DArray;
            break;
        case D3D11_UAV_DIMENSION_TEXTURE2D:
            // The newer 2D structures also have a plane member that the older ones lack, so they
            // are different types and the fields are copied one by one. The other structures are
            // the same type in both and are assigned whole.
            desc->Texture2D.MipSlice = desc_.Texture2D.MipSlice;
            break;
        case D3D11_UAV_DIMENSION_TEXTURE2DARRAY:
            desc->Texture2DArray.MipSlice = desc_.Texture2DArray.MipSlice;
            desc->Texture2DArray.FirstArraySlice = desc_.Texture2DArray.FirstArraySlice;
            desc->Texture2DArray.ArraySize = desc_.Texture2DArray.ArraySize;
            break;
        case D3D11_UAV_DIMENSION_TEXTURE3D:
            desc->Texture3D = desc_.Texture3D;
            break;
        default:
            break;
    }
}

// --- Shared textures -----------------------------------------------------------------------------

HRESULT QuerySharedTextureParts(D3D11Storage* storage,
                                D3D11DxgiResource* resource,
                                D3D11KeyedMutex* keyed_mutex,
                                REFIID riid,
                                void** object) {
    // Lets a texture answer for its DXGI side. One without a shared record has neither part, so
    // the query ends here.
    if (object == nullptr || storage->shared == nullptr) {
        return E_NOINTERFACE;
    }
    // These four interfaces form one inheritance chain that ends in IDXGIResource1, so a single
    // pointer serves for all of them.
    if (riid == __uuidof(IDXGIResource) || riid == __uuidof(IDXGIResource1) ||
        riid == __uuidof(IDXGIDeviceSubObject) || riid == __uuidof(IDXGIObject)) {
        resource->AddRef();
        *object = static_cast<IDXGIResource1*>(resource);
        return S_OK;
    }
    // The mutex is offered only to textures made with the keyed-mutex flag; those shared in
    // another way answer E_NOINTERFACE.
    if (riid == __uuidof(IDXGIKeyedMutex) &&
        (storage->misc_flags & D3D11_RESOURCE_MISC_SHARED_KEYEDMUTEX) != 0) {
        keyed_mutex->AddRef();
        *object = static_cast<IDXGIKeyedMutex*>(keyed_mutex);
        return S_OK;
    }
    return E_NOINTERFACE;
}

// The device a part of a resource answers is the resource's.
HRESULT DeviceOfChild(ID3D11DeviceChild* child, REFIID riid, void** device) {
    if (device == nullptr) {
        return E_INVALIDARG;
    }
    ComPtr<ID3D11Device> owner;
    child->GetDevice(&owner);
    return owner->QueryInterface(riid, device);
}

// The out pointer is cleared even though the call fails, so a caller that ignores the result does
// not use a stale one.
HRESULT D3D11DxgiResource::GetParent(REFIID, void** parent) {
    if (parent != nullptr) {
        *parent = nullptr;
    }
    return E_NOINTERFACE;
}

HRESULT D3D11DxgiResource::GetDevice(REFIID riid, void** device) {
    return DeviceOfChild(child_, riid, device);
}

// Only handles of the kind that CreateSharedHandle makes are offered.
HRESULT D3D11DxgiResource::GetSharedHandle(HANDLE* handle) {
    if (handle != nullptr) {
        *handle = nullptr;
    }
    return E_NOTIMPL;
}

// Translates the bind flags for render targets, shader resources and unordered access into DXGI
// usage bits. Other bind flags add nothing, so a texture with none of the three has a usage of 0.
HRESULT D3D11DxgiResource::GetUsage(DXGI_USAGE* usage) {
    if (usage == nullptr) {
        return E_INVALIDARG;
    }
    *usage =
        ((storage_->bind_flags & D3D11_BIND_RENDER_TARGET) != 0 ? DXGI_USAGE_RENDER_TARGET_OUTPUT
                                                                : 0) |
        ((storage_->bind_flags & D3D11_BIND_SHADER_RESOURCE) != 0 ? DXGI_USAGE_SHADER_INPUT : 0) |
        ((storage_->bind_flags & D3D11_BIND_UNORDERED_ACCESS) != 0 ? DXGI_USAGE_UNORDERED_ACCESS
                                                                   : 0);
    return S_OK;
}

HRESULT D3D11DxgiResource::GetEvictionPriority(UINT* priority) {
    if (priority == nullptr) {
        return E_INVALIDARG;
    }
    *priority = 0;
    return S_OK;
}

HRESULT D3D11DxgiResource::CreateSubresourceSurface(UINT, IDXGISurface2** surface) {
    if (surface != nullptr) {
        *surface = nullptr;
    }
    return E_NOTIMPL;
}

// Makes a handle for the shared record and not for this object, so whoever opens it builds a
// texture of its own on the same bytes. The attributes and the name are ignored, and the access
// mask goes no further than the log.
HRESULT D3D11DxgiResource::CreateSharedHandle(const SECURITY_ATTRIBUTES*,
                                              DWORD access,
                                              const WCHAR*,
                                              HANDLE* handle) {
    LogCall(absl::StrFormat("IDXGIResource1::CreateSharedHandle(%s, 0x%x)", ObjectName(child_),
                            access));
    if (handle == nullptr) {
        return E_INVALIDARG;
    }
    *handle = nullptr;
    // MakeTexture gives textures with this flag a shared record, so the pointer used below is set.
    // A texture shared without the flag is refused.
    if ((storage_->misc_flags & D3D11_RESOURCE_MISC_SHARED_NTHANDLE) == 0) {
        return E_INVALIDARG;
    }
    *handle = ShareObject(storage_->shared);
    return *handle != nullptr ? S_OK : E_OUTOFMEMORY;
}

HRESULT D3D11KeyedMutex::GetParent(REFIID, void** parent) {
    if (parent != nullptr) {
        *parent = nullptr;
    }
    return E_NOINTERFACE;
}

HRESULT D3D11KeyedMutex::GetDevice(REFIID riid, void** device) {
    return DeviceOfChild(child_, riid, device);
}

// Takes the mutex if it is free and was last released with this key. It answers at once in either
// case and does not wait out the milliseconds. After ReleaseSync(1), AcquireSync(0) times out and
// AcquireSync(1) succeeds.
HRESULT D3D11KeyedMutex::AcquireSync(UINT64 key, DWORD milliseconds) {
    LogCall(absl::StrFormat("IDXGIKeyedMutex::AcquireSync(%s, %u)", ObjectName(child_), key));
    // A result set in the runtime's settings replaces the real answer, and the mutex is left
    // untouched. This lets a caller's failure path be run at will.
    if (HRESULT injected = Runtime::Get().GetSettings().acquire_sync_result; injected != 0) {
        return injected;
    }
    D3D11SharedTexture& shared = *storage_->shared;
    // The record is common to every texture opened from the handle, so devices on different
    // threads can meet here; the lock covers testing and setting the holder as one step.
    std::lock_guard<std::mutex> lock(shared.mutex);
    // A second acquire by the present holder times out as well, since the mutex does not count how
    // often it is held.
    if (shared.holder != nullptr || shared.released_key != key) {
        return kWaitTimeout;
    }
    shared.holder = this;
    return S_OK;
}

// Hands the texture on under a key, which the next AcquireSync must name. The key need not be the
// one it was acquired with.
HRESULT D3D11KeyedMutex::ReleaseSync(UINT64 key) {
    LogCall(absl::StrFormat("IDXGIKeyedMutex::ReleaseSync(%s, %u)", ObjectName(child_), key));
    D3D11SharedTexture& shared = *storage_->shared;
    std::lock_guard<std::mutex> lock(shared.mutex);
    // The holder is this mutex object itself, so a texture opened elsewhere, with its own mutex
    // object, cannot release what this one holds.
    if (shared.holder != this) {
        return DXGI_ERROR_INVALID_CALL;
    }
    shared.holder = nullptr;
    shared.released_key = key;
    return S_OK;
}

// --- Fence and info queue ------------------------------------------------------------------------

HRESULT D3D11FenceObject::CreateSharedHandle(const SECURITY_ATTRIBUTES*,
                                             DWORD,
                                             const WCHAR*,
                                             HANDLE* handle) {
    LogCall("ID3D11Fence::CreateSharedHandle");
    if (handle == nullptr) {
        return E_INVALIDARG;
    }
    *handle = ShareObject(timeline_);
    return *handle != nullptr ? S_OK : E_OUTOFMEMORY;
}

UINT64 D3D11FenceObject::GetCompletedValue() {
    return timeline_->GetCompletedValue();
}

HRESULT D3D11FenceObject::SetEventOnCompletion(UINT64 value, HANDLE event) {
    return timeline_->SetEventOnCompletion("ID3D11Fence", value, event);
}

void D3D11InfoQueue::ClearStoredMessages() {
    store_.Clear();
}

HRESULT D3D11InfoQueue::GetMessage(UINT64 index, D3D11_MESSAGE* message, SIZE_T* length) {
    return store_.Read(index, message, length);
}

UINT64 D3D11InfoQueue::GetNumMessagesAllowedByStorageFilter() {
    return store_.StoredCount();
}

UINT64 D3D11InfoQueue::GetNumStoredMessages() {
    return store_.StoredCount();
}

UINT64 D3D11InfoQueue::GetNumStoredMessagesAllowedByRetrievalFilter() {
    return store_.RetrievableCount();
}

HRESULT D3D11InfoQueue::PushStorageFilter(D3D11_INFO_QUEUE_FILTER* filter) {
    LogCall("ID3D11InfoQueue::PushStorageFilter");
    if (filter == nullptr) {
        return E_INVALIDARG;
    }
    // A filter holds pointers to lists that belong to the caller, so a copy of it goes onto the
    // stack instead of the caller's structure.
    store_.PushStorageFilter(MessageStore::CopyFilter(*filter));
    return S_OK;
}

void D3D11InfoQueue::PopStorageFilter() {
    LogCall("ID3D11InfoQueue::PopStorageFilter");
    store_.PopStorageFilter();
}

UINT D3D11InfoQueue::GetStorageFilterStackSize() {
    return store_.StorageFilterDepth();
}

HRESULT D3D11InfoQueue::PushRetrievalFilter(D3D11_INFO_QUEUE_FILTER* filter) {
    LogCall("ID3D11InfoQueue::PushRetrievalFilter");
    if (filter == nullptr) {
        return E_INVALIDARG;
    }
    store_.PushRetrievalFilter(MessageStore::CopyFilter(*filter));
    return S_OK;
}

void D3D11InfoQueue::PopRetrievalFilter() {
    LogCall("ID3D11InfoQueue::PopRetrievalFilter");
    store_.PopRetrievalFilter();
}

UINT D3D11InfoQueue::GetRetrievalFilterStackSize() {
    return store_.RetrievalFilterDepth();
}

// Stores a message under the queue's filters. S_OK means that the arguments were acceptable; it
// does not tell whether the store kept the message. Report also comes through here.
HRESULT D3D11InfoQueue::AddMessage(D3D11_MESSAGE_CATEGORY category,
                                   D3D11_MESSAGE_SEVERITY severity,
                                   D3D11_MESSAGE_ID id,
                                   LPCSTR description) {
    if (description == nullptr) {
        return E_INVALIDARG;
    }
    store_.Add({category, severity, id, description});
    return S_OK;
}

// --- Device --------------------------------------------------------------------------------------

D3D11Device::D3D11Device(AdapterProfile profile, D3D_FEATURE_LEVEL feature_level, UINT flags)
    : profile_(std::move(profile)),
      feature_level_(feature_level),
      flags_(flags),
      checking_((flags & D3D11_CREATE_DEVICE_DEBUG) != 0 ||
                Runtime::Get().GetDebugLayerState().checks_forced),
      context_(new D3D11ImmediateContext(this)),
      info_queue_((flags & D3D11_CREATE_DEVICE_DEBUG) != 0 ? new D3D11InfoQueue() : nullptr) {
    // Only the debug flag brings a queue. Checks forced by the runtime turn on checking_ without
    // one, which is why Report and Warn test the pointer.
    if (info_queue_ != nullptr) {
        // The new queue's own reference moves into the pointer.
        info_queue_->Release();
    }
}

D3D11Device::~D3D11Device() {
    // The device owns its context outright and deletes it instead of releasing a reference.
    delete context_;
}

// The info queue is a separate object that is reached by querying the device. A device made
// without the debug flag clears the out pointer and answers E_NOINTERFACE; other interfaces are
// left to ComObject.
HRESULT D3D11Device::QueryInterface(REFIID riid, void** object) {
    if (object != nullptr && riid == __uuidof(ID3D11InfoQueue)) {
        if (info_queue_ == nullptr) {
            *object = nullptr;
            return E_NOINTERFACE;
        }
        info_queue_->AddRef();
        *object = static_cast<ID3D11InfoQueue*>(info_queue_.Get());
        return S_OK;
    }
    return ComObject::QueryInterface(riid, object);
}

HRESULT D3D11Device::CreateBuffer(const D3D11_BUFFER_DESC* desc,
                                  const D3D11_SUBRESOURCE_DATA* initial_data,
                                  ID3D11Buffer** buffer) {
    if (desc == nullptr) {
        return E_INVALIDARG;
    }
    LogCall(absl::StrFormat(
        "ID3D11Device::CreateBuffer(%u, usage %d, bind 0x%x, cpu 0x%x, misc 0x%x)", desc->ByteWidth,
        desc->Usage, desc->BindFlags, desc->CPUAccessFlags, desc->MiscFlags));
    // A constant buffer's size must be a multiple of 16, so 20 bytes are refused and 32 accepted.
    // An immutable buffer needs initial data, since it cannot be written after its creation.
    if (desc->ByteWidth == 0 || desc->ByteWidth > kMaxBufferBytes ||
        (desc->Usage == D3D11_USAGE_IMMUTABLE && initial_data == nullptr) ||
        ((desc->BindFlags & D3D11_BIND_CONSTANT_BUFFER) != 0 && desc->ByteWidth % 16 != 0)) {
        return E_INVALIDARG;
    }
    auto* object = new D3D11BufferObject(this, *desc);
    object->dimension = D3D11_RESOURCE_DIMENSION_BUFFER;
    object->usage = desc->Usage;
    object->bind_flags = desc->BindFlags;
    object->cpu_access_flags = desc->CPUAccessFlags;
    object->misc_flags = desc->MiscFlags;
    // The stride counts only with the structured flag. SetElements treats a nonzero stride as a
    // structured buffer, so one given without the flag must not get through.
    object->structure_stride = (desc->MiscFlags & D3D11_RESOURCE_MISC_BUFFER_STRUCTURED) != 0
                                   ? desc->StructureByteStride
                                   : 0;
    // A buffer is one row of ByteWidth one-byte texels. Its mip, layer and sample counts are those
    // a new storage starts with.
    if (!object->Allocate(desc->ByteWidth, 1, 1)) {
        object->Release();
        return E_OUTOFMEMORY;
    }
    object->Initialize(initial_data);
    return HandOutObject<ID3D11Buffer>(object, buffer);
}

// The texture's mip count (the full chain for 0), or 0 when its description is beyond the
// platform's limits.
uint32_t CheckTexture(D3D11_RESOURCE_DIMENSION dimension,
                      uint32_t width,
                      uint32_t height,
                      uint32_t depth,
                      uint32_t layers,
                      uint32_t mips,
                      uint32_t samples,
                      D3D11_USAGE usage,
                      const D3D11_SUBRESOURCE_DATA* initial_data) {
    // The limit applies to each extent. Depth is tested against it too, which costs 1D and 2D
    // textures nothing because their creators pass a depth of 1.
    uint32_t max_extent =
        dimension == D3D11_RESOURCE_DIMENSION_TEXTURE3D ? kMaxExtent3D : kMaxExtent1D2D;
    if (width == 0 || height == 0 || depth == 0 || width > max_extent || height > max_extent ||
        depth > max_extent || layers == 0 || layers > kMaxLayers || samples == 0 || samples > 32 ||
        (usage == D3D11_USAGE_IMMUTABLE && initial_data == nullptr)) {
        return 0;
    }
    // A request may be for fewer mips than the full chain but not for more. For 256x64 the chain
    // has 9, so asking for 10 gives 0, the mark of a bad description, and asking for 0 gives 9.
    uint32_t full = FullMipCount(width, height, depth);
    if (mips > full || (samples > 1 && mips > 1)) {
        return 0;
    }
    return mips == 0 ? full : mips;
}

// Makes a texture object from its description, whose mip count is then resolved.
template <typename Object, typename Interface, typename Desc>
HRESULT MakeTexture(ID3D11Device* device,
                    D3D11_RESOURCE_DIMENSION dimension,
                    Desc desc,
                    uint32_t height,
                    uint32_t depth,
                    uint32_t layers,
                    uint32_t samples,
                    const D3D11_SUBRESOURCE_DATA* initial_data,
                    Interface** out) {
    // Extents that a kind of texture lacks come in as 1 from the Create calls, so one check and
    // one layout routine serve 1D, 2D and 3D.
    uint32_t mips = CheckTexture(dimension, desc.Width, height, depth, layers, desc.MipLevels,
                                 samples, desc.Usage, initial_data);
    if (mips == 0 || !FitsVideoFormat(desc.Format, dimension == D3D11_RESOURCE_DIMENSION_TEXTURE2D,
                                      desc.Width, height, samples != 1)) {
        return E_INVALIDARG;
    }
    // The description is a copy, so the resolved count can be written into it before the object
    // and the shared record receive it; the caller's structure keeps its 0.
    desc.MipLevels = mips;
    auto* object = new Object(device, desc);
    // Allocate reads most of these fields, so they are filled in before it is called.
    object->dimension = dimension;
    object->format = desc.Format;
    object->usage = desc.Usage;
    object->bind_flags = desc.BindFlags;
    object->cpu_access_flags = desc.CPUAccessFlags;
    object->misc_flags = desc.MiscFlags;
    object->mip_levels = mips;
    object->array_size = layers;
    object->sample_count = samples;
    if (!object->Allocate(desc.Width, height, depth)) {
        object->Release();
        return E_OUTOFMEMORY;
    }
    object->Initialize(initial_data);
    // The shared record holds a 2D description, so the branch is compiled for 2D textures alone;
    // sharing flags on the other kinds make no record.
    if constexpr (std::is_same_v<Desc, D3D11_TEXTURE2D_DESC>) {
        if ((desc.MiscFlags & kSharingFlags) != 0) {
            auto shared = std::make_shared<D3D11SharedTexture>();
            shared->desc = desc;
            // The layouts are copied, while the memory is the same block that this texture uses.
            // That is how writes through one texture are seen by the others.
            shared->subresources = object->subresources;
            shared->memory = object->memory;
            object->shared = std::move(shared);
        }
    }
    return HandOutObject<Interface>(object, out);
}

HRESULT D3D11Device::CreateTexture1D(const D3D11_TEXTURE1D_DESC* desc,
                                     const D3D11_SUBRESOURCE_DATA* initial_data,
                                     ID3D11Texture1D** texture) {
    if (desc == nullptr) {
        return E_INVALIDARG;
    }
    LogCall(absl::StrFormat(
        "ID3D11Device::CreateTexture1D(%u, %u layers, %u mips, format %d, "
        "usage %d, bind 0x%x)",
        desc->Width, desc->ArraySize, desc->MipLevels, desc->Format, desc->Usage, desc->BindFlags));
    // A 1D texture goes through as one texel high and deep, with a single sample.
    return MakeTexture<D3D11Texture1DObject>(this, D3D11_RESOURCE_DIMENSION_TEXTURE1D, *desc, 1, 1,
                                             desc->ArraySize, 1, initial_data, texture);
}

HRESULT D3D11Device::CreateTexture2D(const D3D11_TEXTURE2D_DESC* desc,
                                     const D3D11_SUBRESOURCE_DATA* initial_data,
                                     ID3D11Texture2D** texture) {
    if (desc == nullptr) {
        return E_INVALIDARG;
    }
    LogCall(absl::StrFormat(
        "ID3D11Device::CreateTexture2D(%ux%u, %u layers, %u mips, %u samples, "
        "format %d, usage %d, bind 0x%x, misc 0x%x)",
        desc->Width, desc->Height, desc->ArraySize, desc->MipLevels, desc->SampleDesc.Count,
        desc->Format, desc->Usage, desc->BindFlags, desc->MiscFlags));
    return MakeTexture<D3D11Texture2DObject>(this, D3D11_RESOURCE_DIMENSION_TEXTURE2D, *desc,
                                             desc->Height, 1, desc->ArraySize,
                                             desc->SampleDesc.Count, initial_data, texture);
}

HRESULT D3D11Device::CreateTexture3D(const D3D11_TEXTURE3D_DESC* desc,
                                     const D3D11_SUBRESOURCE_DATA* initial_data,
                                     ID3D11Texture3D** texture) {
    if (desc == nullptr) {
        return E_INVALIDARG;
    }
    LogCall(
        absl::StrFormat("ID3D11Device::CreateTexture3D(%ux%ux%u, %u mips, format %d, usage %d, "
                        "bind 0x%x)",
                        desc->Width, desc->Height, desc->Depth, desc->MipLevels, desc->Format,
                        desc->Usage, desc->BindFlags));
    // A 3D texture has one layer and one sample; its third extent goes in as depth, which shrinks
    // with the mips as layers do not.
    return MakeTexture<D3D11Texture3DObject>(this, D3D11_RESOURCE_DIMENSION_TEXTURE3D, *desc,
                                             desc->Height, desc->Depth, 1, 1, initial_data,
                                             texture);
}

HRESULT D3D11Device::CreateShaderResourceView(ID3D11Resource* resource,
                                              const D3D11_SHADER_RESOURCE_VIEW_DESC* desc,
                                              ID3D11ShaderResourceView** view) {
    // Shader-resource views cover their whole resource; the shape only says whether they are
    // views of 2D textures.
    ViewShape shape = ViewShape::kWhole;
    // The shape matters for video formats here: MakeView accepts a view of one plane only when it
    // is a 2D or 2D-array view with a description.
    if (desc != nullptr && desc->ViewDimension == D3D11_SRV_DIMENSION_TEXTURE2D) {
        shape = ViewShape::k2D;
    } else if (desc != nullptr && desc->ViewDimension == D3D11_SRV_DIMENSION_TEXTURE2DARRAY) {
        shape = ViewShape::k2DArray;
    }
    return MakeView<D3D11ShaderResourceViewObject>(this, "CreateShaderResourceView", resource, desc,
                                                   D3D11_BIND_SHADER_RESOURCE, shape, view);
}

HRESULT D3D11Device::CreateUnorderedAccessView(ID3D11Resource* resource,
                                               const D3D11_UNORDERED_ACCESS_VIEW_DESC* desc,
                                               ID3D11UnorderedAccessView** view) {
    // Widens the older description into the newer one, so that both calls share one path. The
    // plane members, which the older form lacks, keep the zeroes set here.
    D3D11_UNORDERED_ACCESS_VIEW_DESC1 made = {};
    if (desc != nullptr) {
        made.Format = desc->Format;
        made.ViewDimension = desc->ViewDimension;
        switch (desc->ViewDimension) {
            case D3D11_UAV_DIMENSION_BUFFER:
                made.Buffer = desc->Buffer;
                break;
            case D3D11_UAV_DIMENSION_TEXTURE1D:
                made.Texture1D = desc->Texture1D;
                break;
            case D3D11_UAV_DIMENSION_TEXTURE1DARRAY:
                made.Texture1DArray = desc->Texture1DArray;
                break;
            case D3D11_UAV_DIMENSION_TEXTURE2D:
                made.Texture2D.MipSlice = desc->Texture2D.MipSlice;
                break;
            case D3D11_UAV_DIMENSION_TEXTURE2DARRAY:
                made.Texture2DArray.MipSlice = desc->Texture2DArray.MipSlice;
                made.Texture2DArray.FirstArraySlice = desc->Texture2DArray.FirstArraySlice;
                made.Texture2DArray.ArraySize = desc->Texture2DArray.ArraySize;
                break;
            case D3D11_UAV_DIMENSION_TEXTURE3D:
                made.Texture3D = desc->Texture3D;
                break;
            default:
                break;
        }
    }
    ComPtr<ID3D11UnorderedAccessView1> made_view;
    // Null pointers are passed on as null, because both have a meaning further down: no
    // description asks for a view of the whole resource, and no out pointer asks for the checks
    // alone.
    HRESULT result = CreateUnorderedAccessView1(resource, desc != nullptr ? &made : nullptr,
                                                view != nullptr ? &made_view : nullptr);
    // Detach passes the reference on without changing the count. After a failure the ComPtr is
    // empty, so the caller's pointer becomes null.
    if (view != nullptr) {
        *view = made_view.Detach();
    }
    return result;
}

HRESULT D3D11Device::CreateUnorderedAccessView1(ID3D11Resource* resource,
                                                const D3D11_UNORDERED_ACCESS_VIEW_DESC1* desc,
                                                ID3D11UnorderedAccessView1** view) {
    ViewShape shape = ViewShape::kWhole;
    if (desc != nullptr) {
        switch (desc->ViewDimension) {
            case D3D11_UAV_DIMENSION_BUFFER:
                shape = ViewShape::kBuffer;
                break;
            case D3D11_UAV_DIMENSION_TEXTURE1D:
                shape = ViewShape::k1D;
                break;
            case D3D11_UAV_DIMENSION_TEXTURE1DARRAY:
                shape = ViewShape::k1DArray;
                break;
            case D3D11_UAV_DIMENSION_TEXTURE2D:
                shape = ViewShape::k2D;
                break;
            case D3D11_UAV_DIMENSION_TEXTURE2DARRAY:
                shape = ViewShape::k2DArray;
                break;
            case D3D11_UAV_DIMENSION_TEXTURE3D:
                shape = ViewShape::k3D;
                break;
            default:
                break;
        }
    }
    // Logged under the older method's name for either entry point, since CreateUnorderedAccessView
    // comes through here as well.
    return MakeView<D3D11UnorderedAccessViewObject>(this, "CreateUnorderedAccessView", resource,
                                                    desc, D3D11_BIND_UNORDERED_ACCESS, shape, view);
}

HRESULT D3D11Device::CreateRenderTargetView(ID3D11Resource* resource,
                                            const D3D11_RENDER_TARGET_VIEW_DESC* desc,
                                            ID3D11RenderTargetView** view) {
    // Dimensions that the switch does not list keep this value, so the view covers what it would
    // cover without a description, though its format is still honoured.
    ViewShape shape = ViewShape::kWhole;
    if (desc != nullptr) {
        switch (desc->ViewDimension) {
            case D3D11_RTV_DIMENSION_TEXTURE1D:
                shape = ViewShape::k1D;
                break;
            case D3D11_RTV_DIMENSION_TEXTURE1DARRAY:
                shape = ViewShape::k1DArray;
                break;
            case D3D11_RTV_DIMENSION_TEXTURE2D:
                shape = ViewShape::k2D;
                break;
            case D3D11_RTV_DIMENSION_TEXTURE2DARRAY:
                shape = ViewShape::k2DArray;
                break;
            case D3D11_RTV_DIMENSION_TEXTURE2DMS:
                shape = ViewShape::k2DMS;
                break;
            case D3D11_RTV_DIMENSION_TEXTURE2DMSARRAY:
                shape = ViewShape::k2DMSArray;
                break;
            case D3D11_RTV_DIMENSION_TEXTURE3D:
                shape = ViewShape::k3D;
                break;
            default:
                break;
        }
    }
    return MakeView<D3D11RenderTargetViewObject>(this, "CreateRenderTargetView", resource, desc,
                                                 D3D11_BIND_RENDER_TARGET, shape, view);
}

HRESULT D3D11Device::CreateDepthStencilView(ID3D11Resource* resource,
                                            const D3D11_DEPTH_STENCIL_VIEW_DESC* desc,
                                            ID3D11DepthStencilView** view) {
    // Depth-stencil views have no 3D dimension, so k3D does not occur among the shapes set here.
    ViewShape shape = ViewShape::kWhole;
    if (desc != nullptr) {
        switch (desc->ViewDimension) {
            case D3D11_DSV_DIMENSION_TEXTURE1D:
                shape = ViewShape::k1D;
                break;
            case D3D11_DSV_DIMENSION_TEXTURE1DARRAY:
                shape = ViewShape::k1DArray;
                break;
            case D3D11_DSV_DIMENSION_TEXTURE2D:
                shape = ViewShape::k2D;
                break;
            case D3D11_DSV_DIMENSION_TEXTURE2DARRAY:
                shape = ViewShape::k2DArray;
                break;
            case D3D11_DSV_DIMENSION_TEXTURE2DMS:
                shape = ViewShape::k2DMS;
                break;
            case D3D11_DSV_DIMENSION_TEXTURE2DMSARRAY:
                shape = ViewShape::k2DMSArray;
                break;
            default:
                break;
        }
    }
    return MakeView<D3D11DepthStencilViewObject>(this, "CreateDepthStencilView", resource, desc,
                                                 D3D11_BIND_DEPTH_STENCIL, shape, view);
}

HRESULT D3D11Device::CreateInputLayout(const D3D11_INPUT_ELEMENT_DESC* elements,
                                       UINT element_count,
                                       const void* bytecode,
                                       SIZE_T bytecode_size,
                                       ID3D11InputLayout** layout) {
    LogCall(absl::StrFormat("ID3D11Device::CreateInputLayout(%u elements)", element_count));
    // Bytecode is required even for a layout without elements, because the layout keeps the input
    // signature read from it.
    if ((elements == nullptr && element_count != 0) || bytecode == nullptr || bytecode_size == 0) {
        return E_INVALIDARG;
    }
    uint32_t input_slots = 0;
    for (UINT i = 0; i < element_count; ++i) {
        // Tested before the shift below, since shifting a 32-bit value by 32 or more is undefined
        // in C++.
        if (elements[i].InputSlot >= kVertexBufferSlots) {
            return E_INVALIDARG;
        }
        // Collects the slots in use as a set of bits: elements in slots 0, 2 and 2 again give
        // 0b101, which is 5.
        input_slots |= uint32_t{1} << elements[i].InputSlot;
    }
    return HandOutObject<ID3D11InputLayout>(
        new D3D11InputLayoutObject(this, InputSignatureOf(bytecode, bytecode_size), input_slots),
        layout);
}

// Every stage's shader needs bytecode; the stand-in keeps it and never runs it.
template <typename Interface>
HRESULT MakeShader(ID3D11Device* device,
                   const char* method,
                   const void* bytecode,
                   SIZE_T size,
                   Interface** shader) {
    LogCall(absl::StrFormat("ID3D11Device::%s(%u bytes)", method, size));
    if (bytecode == nullptr || size == 0) {
        return E_INVALIDARG;
    }
    return HandOutObject<Interface>(new D3D11ShaderObject<Interface>(device, bytecode, size),
                                    shader);
}

HRESULT D3D11Device::CreateVertexShader(const void* bytecode,
                                        SIZE_T size,
                                        ID3D11ClassLinkage*,
                                        ID3D11VertexShader** shader) {
    return MakeShader(this, "CreateVertexShader", bytecode, size, shader);
}

HRESULT D3D11Device::CreateGeometryShader(const void* bytecode,
                                          SIZE_T size,
                                          ID3D11ClassLinkage*,
                                          ID3D11GeometryShader** shader) {
    return MakeShader(this, "CreateGeometryShader", bytecode, size, shader);
}

HRESULT D3D11Device::CreatePixelShader(const void* bytecode,
                                       SIZE_T size,
                                       ID3D11ClassLinkage*,
                                       ID3D11PixelShader** shader) {
    return MakeShader(this, "CreatePixelShader", bytecode, size, shader);
}

HRESULT D3D11Device::CreateHullShader(const void* bytecode,
                                      SIZE_T size,
                                      ID3D11ClassLinkage*,
                                      ID3D11HullShader** shader) {
    return MakeShader(this, "CreateHullShader", bytecode, size, shader);
}

HRESULT D3D11Device::CreateDomainShader(const void* bytecode,
                                        SIZE_T size,
                                        ID3D11ClassLinkage*,
                                        ID3D11DomainShader** shader) {
    return MakeShader(this, "CreateDomainShader", bytecode, size, shader);
}

HRESULT D3D11Device::CreateComputeShader(const void* bytecode,
                                         SIZE_T size,
                                         ID3D11ClassLinkage*,
                                         ID3D11ComputeShader** shader) {
    return MakeShader(this, "CreateComputeShader", bytecode, size, shader);
}

// Makes the four kinds of state object, which differ only in interface and description. Every
// successful call builds a new object, so equal descriptions do not share one.
template <typename Interface, typename Desc>
HRESULT MakeState(ID3D11Device* device, const char* method, const Desc* desc, Interface** state) {
    LogCall(absl::StrFormat("ID3D11Device::%s", method));
    if (desc == nullptr) {
        return E_INVALIDARG;
    }
    return HandOutObject<Interface>(new D3D11StateObject<Interface, Desc>(device, *desc), state);
}

HRESULT D3D11Device::CreateBlendState(const D3D11_BLEND_DESC* desc, ID3D11BlendState** state) {
    return MakeState(this, "CreateBlendState", desc, state);
}

HRESULT D3D11Device::CreateDepthStencilState(const D3D11_DEPTH_STENCIL_DESC* desc,
                                             ID3D11DepthStencilState** state) {
    return MakeState(this, "CreateDepthStencilState", desc, state);
}

HRESULT D3D11Device::CreateRasterizerState(const D3D11_RASTERIZER_DESC* desc,
                                           ID3D11RasterizerState** state) {
    return MakeState(this, "CreateRasterizerState", desc, state);
}

HRESULT D3D11Device::CreateSamplerState(const D3D11_SAMPLER_DESC* desc,
                                        ID3D11SamplerState** state) {
    return MakeState(this, "CreateSamplerState", desc, state);
}

HRESULT D3D11Device::CreateQuery(const D3D11_QUERY_DESC* desc, ID3D11Query** query) {
    if (desc == nullptr) {
        return E_INVALIDARG;
    }
    LogCall(absl::StrFormat("ID3D11Device::CreateQuery(type %d)", desc->Query));
    // An occlusion predicate has to be an ID3D11Predicate object even when asked for as a query,
    // so it is made by CreatePredicate and handed back through its base interface. Such a call
    // appears in the log under both names.
    if (desc->Query == D3D11_QUERY_OCCLUSION_PREDICATE) {
        ComPtr<ID3D11Predicate> predicate;
        HRESULT result = CreatePredicate(desc, query != nullptr ? &predicate : nullptr);
        if (query != nullptr) {
            *query = predicate.Detach();
        }
        return result;
    }
    // The query types are numbered without gaps, so testing the two ends is enough.
    if (desc->Query < D3D11_QUERY_EVENT ||
        desc->Query > D3D11_QUERY_SO_OVERFLOW_PREDICATE_STREAM3) {
        return E_INVALIDARG;
    }
    return HandOutObject<ID3D11Query>(new D3D11QueryObjectOfQuery(this, *desc), query);
}

HRESULT D3D11Device::CreatePredicate(const D3D11_QUERY_DESC* desc, ID3D11Predicate** predicate) {
    if (desc == nullptr) {
        return E_INVALIDARG;
    }
    LogCall(absl::StrFormat("ID3D11Device::CreatePredicate(type %d)", desc->Query));
    // Of the predicate types, these two are accepted here; the per-stream overflow ones are
    // refused and have to be made through CreateQuery.
    if (desc->Query != D3D11_QUERY_OCCLUSION_PREDICATE &&
        desc->Query != D3D11_QUERY_SO_OVERFLOW_PREDICATE) {
        return E_INVALIDARG;
    }
    return HandOutObject<ID3D11Predicate>(new D3D11PredicateObject(this, *desc), predicate);
}

HRESULT D3D11Device::CheckFormatSupport(DXGI_FORMAT format, UINT* support) {
    if (support == nullptr) {
        return E_INVALIDARG;
    }
    // Every format the stand-in lays out is supported for every use.
    *support = format == DXGI_FORMAT_UNKNOWN ? 0 : ~0u;
    return format == DXGI_FORMAT_UNKNOWN ? E_FAIL : S_OK;
}

HRESULT D3D11Device::CheckMultisampleQualityLevels(DXGI_FORMAT format,
                                                   UINT sample_count,
                                                   UINT* levels) {
    if (levels == nullptr) {
        return E_INVALIDARG;
    }
    // One quality level is offered for 1, 2, 4 and 8 samples. An unsupported combination still
    // answers S_OK, with 0 levels, so callers must look at the number and not at the result.
    bool supported = format != DXGI_FORMAT_UNKNOWN && (sample_count == 1 || sample_count == 2 ||
                                                       sample_count == 4 || sample_count == 8);
    *levels = supported ? 1 : 0;
    return S_OK;
}

HRESULT D3D11Device::CheckFeatureSupport(D3D11_FEATURE feature, void* data, UINT size) {
    LogCall(absl::StrFormat("ID3D11Device::CheckFeatureSupport(%d)", feature));
    if (data == nullptr) {
        return E_INVALIDARG;
    }
    // Copies a finished record out if the caller's size matches its structure exactly. A wrong
    // size leaves the caller's memory untouched.
    auto answer = [&](const auto& record) {
        if (size != sizeof(record)) {
            return E_INVALIDARG;
        }
        std::memcpy(data, &record, sizeof(record));
        return S_OK;
    };
    switch (feature) {
        case D3D11_FEATURE_THREADING:
            return answer(D3D11_FEATURE_DATA_THREADING{TRUE, FALSE});
        case D3D11_FEATURE_DOUBLES:
            return answer(D3D11_FEATURE_DATA_DOUBLES{TRUE});
        case D3D11_FEATURE_D3D10_X_HARDWARE_OPTIONS:
            return answer(D3D11_FEATURE_DATA_D3D10_X_HARDWARE_OPTIONS{TRUE});
        case D3D11_FEATURE_D3D11_OPTIONS: {
            // Options that are not named here stay FALSE from the zeroed structure.
            D3D11_FEATURE_DATA_D3D11_OPTIONS options = {};
            options.OutputMergerLogicOp = TRUE;
            options.MapNoOverwriteOnDynamicConstantBuffer = TRUE;
            options.MapNoOverwriteOnDynamicBufferSRV = TRUE;
            options.ClearView = TRUE;
            options.ConstantBufferOffsetting = TRUE;
            return answer(options);
        }
        case D3D11_FEATURE_D3D11_OPTIONS2: {
            D3D11_FEATURE_DATA_D3D11_OPTIONS2 options = {};
            options.TypedUAVLoadAdditionalFormats = TRUE;
            options.ROVsSupported = TRUE;
            // Follows the adapter's profile, as the shared-resource tier does further down; the
            // other answers are the same for every adapter.
            options.UnifiedMemoryArchitecture = profile_.uma ? TRUE : FALSE;
            return answer(options);
        }
        case D3D11_FEATURE_D3D11_OPTIONS3:
            return answer(D3D11_FEATURE_DATA_D3D11_OPTIONS3{TRUE});
        case D3D11_FEATURE_D3D11_OPTIONS4:
            return answer(D3D11_FEATURE_DATA_D3D11_OPTIONS4{FALSE});
        case D3D11_FEATURE_D3D11_OPTIONS5:
            return answer(D3D11_FEATURE_DATA_D3D11_OPTIONS5{
                static_cast<D3D11_SHARED_RESOURCE_TIER>(profile_.shared_resource_tier)});
        case D3D11_FEATURE_ARCHITECTURE_INFO:
            return answer(D3D11_FEATURE_DATA_ARCHITECTURE_INFO{FALSE});
        case D3D11_FEATURE_SHADER_MIN_PRECISION_SUPPORT:
            return answer(D3D11_FEATURE_DATA_SHADER_MIN_PRECISION_SUPPORT{0, 0});
        default:
            // A feature that is not listed is refused, which a caller has to treat as not
            // supported.
            return E_INVALIDARG;
    }
}

HRESULT D3D11Device::GetPrivateData(REFGUID guid, UINT* size, void* data) {
    return private_data_.Get(guid, size, data);
}

HRESULT D3D11Device::SetPrivateData(REFGUID guid, UINT size, const void* data) {
    return private_data_.Set(guid, size, data);
}

HRESULT D3D11Device::SetPrivateDataInterface(REFGUID, const IUnknown*) {
    return E_NOTIMPL;
}

D3D_FEATURE_LEVEL D3D11Device::GetFeatureLevel() {
    return feature_level_;
}

UINT D3D11Device::GetCreationFlags() {
    return flags_;
}

HRESULT D3D11Device::GetDeviceRemovedReason() {
    LogCall("ID3D11Device::GetDeviceRemovedReason");
    // The setting is read at each call, so a device can be made to look removed after it was
    // created.
    return Runtime::Get().GetSettings().device_removed ? DXGI_ERROR_DEVICE_REMOVED : S_OK;
}

void D3D11Device::GetImmediateContext(ID3D11DeviceContext** context) {
    // The context is one object for the device's whole life. Every call adds a reference to that
    // object, which the caller must release, and the numbered variants below hand out the same
    // one.
    if (context != nullptr) {
        context_->AddRef();
        *context = context_;
    }
}

void D3D11Device::GetImmediateContext1(ID3D11DeviceContext1** context) {
    if (context != nullptr) {
        context_->AddRef();
        *context = context_;
    }
}

void D3D11Device::GetImmediateContext2(ID3D11DeviceContext2** context) {
    if (context != nullptr) {
        context_->AddRef();
        *context = context_;
    }
}

void D3D11Device::GetImmediateContext3(ID3D11DeviceContext3** context) {
    if (context != nullptr) {
        context_->AddRef();
        *context = context_;
    }
}

HRESULT D3D11Device::SetExceptionMode(UINT flags) {
    exception_mode_ = flags;
    return S_OK;
}

UINT D3D11Device::GetExceptionMode() {
    return exception_mode_;
}

HRESULT D3D11Device::CreateFence(UINT64 initial_value,
                                 D3D11_FENCE_FLAG flags,
                                 REFIID riid,
                                 void** fence) {
    LogCall(absl::StrFormat("ID3D11Device5::CreateFence(%u, flags 0x%x)", initial_value, flags));
    if (fence == nullptr) {
        return E_INVALIDARG;
    }
    // The timeline is held by a shared pointer because CreateSharedHandle may pass it on to other
    // fence objects, which then advance together with this one.
    auto* object = new D3D11FenceObject(this, std::make_shared<FenceTimeline>(initial_value));
    return HandOut(static_cast<ID3D11Fence*>(object), riid, fence);
}

// Opens the fences whose handles the stand-in's Direct3D 12 and 11 fences shared.
HRESULT D3D11Device::OpenSharedFence(HANDLE handle, REFIID riid, void** fence) {
    LogCall("ID3D11Device5::OpenSharedFence");
    if (fence == nullptr) {
        return E_INVALIDARG;
    }
    *fence = nullptr;
    // A handle that does not lead to a timeline gives null. The out pointer was cleared just
    // before, so the caller then finds null there too.
    std::shared_ptr<FenceTimeline> timeline = OpenSharedObject<FenceTimeline>(handle);
    if (timeline == nullptr) {
        return E_INVALIDARG;
    }
    return HandOut(static_cast<ID3D11Fence*>(new D3D11FenceObject(this, std::move(timeline))), riid,
                   fence);
}

// A texture that another device of the stand-in shared; it shares its bytes and keyed mutex.
HRESULT D3D11Device::OpenSharedResource1(HANDLE handle, REFIID riid, void** resource) {
    LogCall("ID3D11Device1::OpenSharedResource1");
    if (resource == nullptr) {
        return E_INVALIDARG;
    }
    *resource = nullptr;
    std::shared_ptr<D3D11SharedTexture> shared = OpenSharedObject<D3D11SharedTexture>(handle);
    if (shared == nullptr) {
        return E_INVALIDARG;
    }
    // Rebuilds by hand what MakeTexture would set up, from the description whose mip count is
    // already resolved. Allocate is not called, because it would zero the bytes that the sharing
    // texture is using.
    auto* texture = new D3D11Texture2DObject(this, shared->desc);
    texture->dimension = D3D11_RESOURCE_DIMENSION_TEXTURE2D;
    texture->format = shared->desc.Format;
    texture->usage = shared->desc.Usage;
    texture->bind_flags = shared->desc.BindFlags;
    texture->cpu_access_flags = shared->desc.CPUAccessFlags;
    texture->misc_flags = shared->desc.MiscFlags;
    texture->mip_levels = shared->desc.MipLevels;
    texture->array_size = shared->desc.ArraySize;
    texture->sample_count = shared->desc.SampleDesc.Count;
    texture->subresources = shared->subresources;
    texture->memory = shared->memory;
    // The flags for mapped subresources belong to this object and start out clear, whatever the
    // other textures on the same memory have mapped.
    texture->mapped.assign(shared->subresources.size(), false);
    // Comes last because the lines above still read through the pointer that is moved away here.
    texture->shared = std::move(shared);
    return HandOut(static_cast<ID3D11Texture2D*>(texture), riid, resource);
}

// --- D3D11CreateDevice ---------------------------------------------------------------------------

HRESULT WINAPI D3D11CreateDevice(IDXGIAdapter* adapter,
                                 D3D_DRIVER_TYPE driver_type,
                                 HMODULE,
                                 UINT flags,
                                 const D3D_FEATURE_LEVEL* feature_levels,
                                 UINT feature_level_count,
                                 UINT sdk_version,
                                 ID3D11Device** device,
                                 D3D_FEATURE_LEVEL* feature_level,
                                 ID3D11DeviceContext** immediate_context) {
    Settings settings = Runtime::Get().GetSettings();
    LogCall(absl::StrFormat("D3D11CreateDevice(driver %d, flags 0x%x, %u feature levels)",
                            driver_type, flags, feature_level_count));
    // An adapter has to come with the driver type UNKNOWN, and UNKNOWN has to come with an
    // adapter: either one without the other is refused, as on the platform.
    if (sdk_version != D3D11_SDK_VERSION ||
        (adapter != nullptr && driver_type != D3D_DRIVER_TYPE_UNKNOWN) ||
        (adapter == nullptr && driver_type == D3D_DRIVER_TYPE_UNKNOWN) ||
        (feature_levels == nullptr && feature_level_count != 0)) {
        return E_INVALIDARG;
    }
    AdapterProfile profile;
    if (adapter != nullptr) {
        auto* stand_in = dynamic_cast<Adapter*>(adapter);
        if (stand_in == nullptr) {
            return E_INVALIDARG;
        }
        profile = stand_in->GetProfile();
    } else if (!settings.adapters.empty()) {
        // Without an adapter the first one in the settings serves as the default; with none
        // configured there is no device to make.
        profile = settings.adapters.front();
    } else {
        return DXGI_ERROR_UNSUPPORTED;
    }
    // The platform's list when none is given; the first level the adapter has is chosen.
    const D3D_FEATURE_LEVEL kDefaultLevels[] = {D3D_FEATURE_LEVEL_11_0, D3D_FEATURE_LEVEL_10_1,
                                                D3D_FEATURE_LEVEL_10_0};
    if (feature_levels == nullptr) {
        feature_levels = kDefaultLevels;
        feature_level_count = 3;
    }
    // The caller's order decides, not the highest level. On an adapter of level 11_0, the list
    // 11_1, 11_0, 10_0 gives 11_0, but 10_0, 11_0 gives 10_0. An empty list, or one wholly above
    // the adapter, finds nothing and is refused.
    const D3D_FEATURE_LEVEL* chosen =
        std::find_if(feature_levels, feature_levels + feature_level_count,
                     [&](D3D_FEATURE_LEVEL level) { return level <= profile.feature_level; });
    if (chosen == feature_levels + feature_level_count) {
        return E_INVALIDARG;
    }
    // Written before the early return below, so a caller can ask for the level alone and have no
    // device made.
    if (feature_level != nullptr) {
        *feature_level = *chosen;
    }
    if (device == nullptr && immediate_context == nullptr) {
        return S_FALSE;
    }
    auto* made = new D3D11Device(std::move(profile), *chosen, flags);
    if (immediate_context != nullptr) {
        // Taken before the device's creation reference is dealt with below, while the new device
        // is certain to be alive.
        made->GetImmediateContext(immediate_context);
    }
    if (device != nullptr) {
        *device = made;
    } else {
        // A caller that asked for the context alone gets no device pointer, so the reference from
        // creation is given up here.
        made->Release();
    }
    return S_OK;
}

}  // namespace vorn::platform::d3d_standin
