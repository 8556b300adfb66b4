// The stand-in's Direct3D 12 device, its memory and descriptors, and D3D12CreateDevice.

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <limits>
#include <map>
#include <mutex>
#include <new>
#include <set>
#include <string>
#include <utility>

#include <unistd.h>

#include "absl/strings/str_format.h"
#include "vorn/platform/d3d_standin/d3d12_objects.h"
#include "vorn/platform/d3d_standin/dxgi_adapter.h"
#include "vorn/platform/d3d_standin/exports.h"
#include "vorn/platform/d3d_standin/shared_handle.h"
#include "vorn/platform/d3d_standin/texel_format.h"
#include "vorn/platform/d3d_standin/texture_layout.h"

namespace vorn::platform::d3d_standin {
namespace {

// The placement alignments are also the granularity of the sizes: AllocationInfo rounds a
// resource's bytes up to the alignment it returns with them. The 64 KiB step also spaces the GPU
// addresses of shader-visible descriptor heaps.
constexpr uint64_t kDefaultAlignment = D3D12_DEFAULT_RESOURCE_PLACEMENT_ALIGNMENT;    // 64 KiB
constexpr uint64_t kSmallAlignment = D3D12_SMALL_RESOURCE_PLACEMENT_ALIGNMENT;        // 4 KiB
constexpr uint64_t kMsaaAlignment = D3D12_DEFAULT_MSAA_RESOURCE_PLACEMENT_ALIGNMENT;  // 4 MiB
// The size AllocationInfo gives for a description it refuses, all bits set as the platform's own
// query answers. Callers have to compare with it before any arithmetic, because adding to it or
// rounding it up would wrap.
constexpr uint64_t kInvalidSize = ~uint64_t{0};
// The limits below are tested before any size is computed. A width of at most 2^40 bytes can be
// rounded up to 64 KiB without coming near the end of 64 bits.
constexpr uint64_t kMaxBufferSize = uint64_t{1} << 40;
constexpr uint64_t kMaxTextureExtent = 16384;
constexpr uint32_t kMaxTextureLayers = 2048;
constexpr uint32_t kMaxMipLevels = 15;

// Rounds up to a multiple of `alignment`, which must not be zero but need not be a power of two:
// 257 at 256 gives 512, 256 stays 256 and 0 stays 0. The sum wraps for values within `alignment`
// of 2^64, so callers bound their input first.
uint64_t AlignUp(uint64_t value, uint64_t alignment) {
    return (value + alignment - 1) / alignment * alignment;
}

// The layout of one subresource in a buffer: rows padded to 256 bytes.
// A plane of a video format is laid out in its own plane's format.
D3D12_SUBRESOURCE_FOOTPRINT Footprint(const D3D12_RESOURCE_DESC& desc,
                                      uint32_t mip,
                                      uint32_t plane,
                                      uint32_t* rows,
                                      uint64_t* row_size) {
    // The texel size comes from the plane's format and not the resource's, because the planes of a
    // video format can differ in bytes per texel.
    const DXGI_FORMAT format = PlaneFormat(desc.Format, plane);
    TexelSize texel = SizeOfTexel(format);
    // Past 31 halvings every extent is 1.
    uint32_t shift = std::min<uint32_t>(mip, 31);
    // An extent halves with each mip and stops at 1: a width of 100 gives 12 at mip 3 and 1 from
    // mip 6 on. The shift is capped because shifting a 32-bit height by 32 or more is undefined.
    uint32_t width = std::max<uint32_t>(static_cast<uint32_t>(desc.Width >> shift), 1);
    uint32_t height = std::max<uint32_t>(desc.Height >> shift, 1);
    // The plane's extent has to be settled before the block counts below, which round these
    // adjusted values.
    PlaneExtent(desc.Format, plane, &width, &height);
    // Only a 3D texture has depth within one subresource. For the other dimensions the same field
    // is an array size, and each slice is a subresource of its own with depth 1.
    uint32_t depth = desc.Dimension == D3D12_RESOURCE_DIMENSION_TEXTURE3D
                         ? std::max<uint32_t>(desc.DepthOrArraySize >> shift, 1)
                         : 1;
    // Partial blocks count as whole ones. With 4x4 blocks of 8 bytes, a 10x10 mip is (10 + 3) / 4
    // = 3 blocks wide and 3 rows high, so a row holds 24 bytes and the pitch below becomes 256.
    uint32_t blocks_wide = (width + texel.block - 1) / texel.block;
    *rows = (height + texel.block - 1) / texel.block;
    *row_size = uint64_t{blocks_wide} * texel.bytes;
    D3D12_SUBRESOURCE_FOOTPRINT footprint = {};
    footprint.Format = format;
    footprint.Width = width;
    footprint.Height = height;
    footprint.Depth = depth;
    // The pitch is the padded row, while `row_size` stays unpadded. GetCopyableFootprints needs
    // both, since the last row of a subresource is not padded.
    footprint.RowPitch = static_cast<UINT>(AlignUp(*row_size, D3D12_TEXTURE_DATA_PITCH_ALIGNMENT));
    return footprint;
}

// The platform's placement rules: buffers at 64 KiB; textures at 64 KiB, 4 MiB when
// multisampled, and 4 KiB only when asked for and the texture is small and no attachment.
D3D12_RESOURCE_ALLOCATION_INFO AllocationInfo(const D3D12_RESOURCE_DESC& desc) {
    // Beyond the platform's largest resources the sizes below would overflow.
    if (desc.Width > kMaxBufferSize ||
        (desc.Dimension != D3D12_RESOURCE_DIMENSION_BUFFER &&
         (desc.Width > kMaxTextureExtent || desc.Height > kMaxTextureExtent ||
          desc.DepthOrArraySize > kMaxTextureLayers || desc.MipLevels > kMaxMipLevels ||
          desc.SampleDesc.Count > 32))) {
        return {kInvalidSize, kDefaultAlignment};
    }
    // Buffers leave before the format and height checks, which only apply to textures. A buffer of
    // 100 bytes takes 65,536, and one of width zero gets size zero and is still accepted.
    if (desc.Dimension == D3D12_RESOURCE_DIMENSION_BUFFER) {
        // An alignment of zero asks for the default, so for a buffer it means the same as 64 KiB,
        // and any other value is refused.
        if (desc.Alignment != 0 && desc.Alignment != kDefaultAlignment) {
            return {kInvalidSize, kDefaultAlignment};
        }
        return {AlignUp(desc.Width, kDefaultAlignment), kDefaultAlignment};
    }
    if (desc.Dimension == D3D12_RESOURCE_DIMENSION_UNKNOWN || desc.Width == 0 || desc.Height == 0) {
        return {kInvalidSize, kDefaultAlignment};
    }
    // The format has a say in which extents, dimension and sampling are possible, so this comes
    // before TextureBytes computes a size from them.
    if (!FitsVideoFormat(desc.Format, desc.Dimension == D3D12_RESOURCE_DIMENSION_TEXTURE2D,
                         desc.Width, desc.Height, desc.SampleDesc.Count > 1)) {
        return {kInvalidSize, kDefaultAlignment};
    }
    uint64_t bytes = TextureBytes(desc);
    bool multisampled = desc.SampleDesc.Count > 1;
    bool attachment = (desc.Flags & (D3D12_RESOURCE_FLAG_ALLOW_RENDER_TARGET |
                                     D3D12_RESOURCE_FLAG_ALLOW_DEPTH_STENCIL)) != 0;
    // 4 KiB is used only on request and never chosen here for the caller. A texture of 65,536
    // bytes still qualifies, while one of 65,537 rounds up to 69,632 and is refused, which tells
    // the caller to ask again with the default alignment.
    if (desc.Alignment == kSmallAlignment) {
        if (multisampled || attachment || AlignUp(bytes, kSmallAlignment) > kDefaultAlignment) {
            return {kInvalidSize, kSmallAlignment};
        }
        return {AlignUp(bytes, kSmallAlignment), kSmallAlignment};
    }
    // Any other requested alignment of a texture is not looked at: the result depends on
    // multisampling alone, and callers place the resource by the alignment returned.
    uint64_t alignment = multisampled ? kMsaaAlignment : kDefaultAlignment;
    return {AlignUp(bytes, alignment), alignment};
}

// Turns both ways a huge allocation can fail, no memory and a length the container cannot hold,
// into null, so that no exception crosses a COM method. Callers must test for null and answer
// E_OUTOFMEMORY.
HostMemory AllocateHostMemory(uint64_t size) {
    try {
        return std::make_shared<HostBytes>(static_cast<size_t>(size));
    } catch (const std::bad_alloc&) {
        return nullptr;
    } catch (const std::length_error&) {
        return nullptr;
    }
}

// The live descriptor heaps' host storage, so that view writes and descriptor copies only touch
// descriptors that exist, and the latest released ones, which findings name.
struct DescriptorRanges {
    // Guards both containers. The destructor of a descriptor heap takes it too, so a heap found
    // under this lock cannot finish its destruction until the lock is released.
    std::mutex mutex;
    // Keyed by start and then end, in bytes of host memory. The ranges are separate live
    // allocations, so they do not overlap, and RangeAtLocked relies on that to look at a single
    // candidate. The heap pointers hold no reference.
    std::map<std::pair<uintptr_t, uintptr_t>, DescriptorHeap*> ranges;  // [start, end)
    // The oldest range comes first and is dropped when the list is full. A range also leaves the
    // list when a new heap's storage overlaps it, so an address is not called released while a
    // live heap covers it.
    std::vector<std::pair<uintptr_t, uintptr_t>> released;
};
// Bounds the memory and the linear search of the released list. Once this many newer heaps have
// been released, a stale handle is reported as being in no heap rather than in a released one.
constexpr size_t kReleasedHeapsKept = 256;

// The live buffers by their GPU addresses [start, end).
struct BufferAddresses {
    std::mutex mutex;
    // From the start address to the exclusive end and the buffer, which is not referenced.
    // FindBuffer takes a reference under the lock before it hands the buffer on.
    std::map<uint64_t, std::pair<uint64_t, Resource*>> buffers;
};

// Allocated once and never deleted, like the other registries here, so a buffer released while the
// process is exiting still finds a lock and a map to leave.
BufferAddresses& GetBufferAddresses() {
    static BufferAddresses* addresses = new BufferAddresses();
    return *addresses;
}

// The live resources, which descriptors name by address.
struct LiveResources {
    std::mutex mutex;
    // Holds the addresses of the ID3D12Resource interface, the same value a view stores in its
    // descriptor. A descriptor keeps no reference, so membership here is what tells whether the
    // address it names may be followed.
    std::set<uint64_t> resources;
};

LiveResources& GetLiveResources() {
    static LiveResources* live = new LiveResources();
    return *live;
}

DescriptorRanges& GetDescriptorRanges() {
    static DescriptorRanges* ranges = new DescriptorRanges();
    return *ranges;
}

// The live heap's range that starts last at or before `start`, the only one that can hold it (the
// ranges do not overlap); null when none does. The ranges' lock is held.
const std::pair<const std::pair<uintptr_t, uintptr_t>, DescriptorHeap*>* RangeAtLocked(
    const DescriptorRanges& live,
    uintptr_t start) {
    // Pairing `start` with the largest possible end makes the bound pass over a range that begins
    // exactly at `start`, so stepping back one entry lands on it. With ranges from 100 and 200, a
    // start of 200 gives the second and 150 the first.
    auto after = live.ranges.upper_bound({start, std::numeric_limits<uintptr_t>::max()});
    if (after == live.ranges.begin()) {
        return nullptr;
    }
    return &*std::prev(after);
}

// True when `size` bytes from `start` lie in one live heap. The start is compared with the end
// before the subtraction, which would otherwise wrap to a huge room for an address behind the
// heap. A handle at the very end passes only with size zero.
bool IsLiveDescriptorRange(SIZE_T start, uint64_t size) {
    DescriptorRanges& live = GetDescriptorRanges();
    std::lock_guard<std::mutex> lock(live.mutex);
    const auto* at = RangeAtLocked(live, start);
    return at != nullptr && start <= at->first.second && size <= at->first.second - start;
}

// Indexed by the value of the heap type, so the order must follow the enumeration, and the length
// decides which types are accepted. An entry must be at least as large as the largest record a
// view of that type writes, or a write would spill into the next descriptor.
constexpr UINT kIncrements[] = {
    64,  // D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV
    32,  // D3D12_DESCRIPTOR_HEAP_TYPE_SAMPLER
    32,  // D3D12_DESCRIPTOR_HEAP_TYPE_RTV
    32,  // D3D12_DESCRIPTOR_HEAP_TYPE_DSV
};

// What a view writes into its descriptor: its kind and the resource it names.
struct DescriptorRecord {
    uint32_t kind;
    // Fills the gap before the 64-bit address, so the record has no padding of undefined content
    // and the address sits at byte 8, where BufferViewRecord has its target.
    uint32_t reserved;
    uint64_t resource;
};

// Writes the short record of 16 bytes, used for null views and samplers. Bytes of the descriptor
// past those keep what an earlier view wrote, so a null resource has to be recognised before any
// further field is read. A handle outside the live heaps is ignored here, and CheckDescriptorWrite
// is what reports it.
void WriteDescriptor(D3D12_CPU_DESCRIPTOR_HANDLE handle, uint32_t kind, const void* resource) {
    if (!IsLiveDescriptorRange(handle.ptr, sizeof(DescriptorRecord))) {
        return;
    }
    DescriptorRecord record = {kind, 0, reinterpret_cast<uintptr_t>(resource)};
    std::memcpy(reinterpret_cast<void*>(handle.ptr), &record, sizeof(record));
}

// The record types differ in length, so this and the writers below check for their own size: near
// the end of a heap a short record may fit where a longer one does not.
void WriteResourceView(D3D12_CPU_DESCRIPTOR_HANDLE handle, const ResourceViewRecord& record) {
    if (IsLiveDescriptorRange(handle.ptr, sizeof(record))) {
        std::memcpy(reinterpret_cast<void*>(handle.ptr), &record, sizeof(record));
    }
}

// Views of buffers also keep the range they see: a constant buffer view its size in bytes,
// the others their first element and element count.
struct BufferViewRecord {
    uint32_t kind;
    uint32_t size;
    // A GPU address for a constant buffer view but the address of the resource object for the
    // other buffer views. The kind tells a reader which of the two it has, and so whether to look
    // it up with FindBuffer or FindLive.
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

// What is wrong with `count` descriptors from a CPU handle, or empty when they are in a live heap.
std::string DescriptorRangeFault(SIZE_T handle, uint64_t count) {
    if (FindDescriptorHeap(handle, count) != nullptr) {
        return "";
    }
    if (IsInReleasedDescriptorHeap(handle)) {
        return "the handle is in a released descriptor heap";
    }
    if (FindDescriptorHeap(handle, 1) != nullptr) {
        return absl::StrFormat("%u descriptors from the handle reach past the end of its heap",
                               count);
    }
    return "the handle is in no descriptor heap";
}

// Reduces the view dimensions to mips, slices and plane, so that WriteTextureView can treat them
// alike. Counts are passed on as given, including all bits set for "to the end", and are clamped
// there. Multisampled 2D and unlisted dimensions keep the default range.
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
            range = {0, 1, desc.Texture2DMSArray.FirstArraySlice, desc.Texture2DMSArray.ArraySize,
                     0};
            break;
        case D3D12_SRV_DIMENSION_TEXTURE3D:
            range = {desc.Texture3D.MostDetailedMip, desc.Texture3D.MipLevels, 0, 1, 0};
            break;
        // A cube is six consecutive array slices, so one cube covers slices 0 to 5. In the cube
        // array below, a first face of 6 with 2 cubes covers the 12 slices from 6 to 17.
        case D3D12_SRV_DIMENSION_TEXTURECUBE:
            range = {desc.TextureCube.MostDetailedMip, desc.TextureCube.MipLevels, 0, 6, 0};
            break;
        case D3D12_SRV_DIMENSION_TEXTURECUBEARRAY:
            range = {desc.TextureCubeArray.MostDetailedMip, desc.TextureCubeArray.MipLevels,
                     desc.TextureCubeArray.First2DArrayFace, desc.TextureCubeArray.NumCubes * 6, 0};
            break;
        default:
            break;
    }
    return range;
}

// An unordered access view sees a single mip, hence the fixed count of 1, where a shader resource
// view carries a count of its own.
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

// Query structures must match in size exactly. CheckFeatureSupport calls this before it casts the
// caller's pointer, since a shorter buffer would be written past its end.
template <typename T>
HRESULT CheckSize(UINT size) {
    return size == sizeof(T) ? S_OK : E_INVALIDARG;
}

}  // namespace

// Returns the live heap that holds `count` descriptors from the handle, with a reference, or null.
// The count is scaled by that heap's own increment: in a heap of 10 descriptors, the handle of the
// eighth leaves room for 3. A handle at the end of the heap is refused even for a count of zero.
ComPtr<DescriptorHeap> FindDescriptorHeap(SIZE_T cpu_handle, uint64_t count) {
    DescriptorRanges& live = GetDescriptorRanges();
    std::lock_guard<std::mutex> lock(live.mutex);
    const auto* at = RangeAtLocked(live, cpu_handle);
    if (at == nullptr || cpu_handle >= at->first.second ||
        count * at->second->Increment() > at->first.second - cpu_handle) {
        return nullptr;
    }
    // The heap's destructor waits for the lock, so a heap whose last reference has gone is still
    // there to refuse one.
    ComPtr<DescriptorHeap> found;
    // A plain AddRef could raise a count that has already reached zero and hand out a heap in
    // destruction. Attach takes over the reference that TryAddRef added, so it is not counted
    // twice.
    if (at->second->TryAddRef()) {
        found.Attach(at->second);
    }
    return found;
}

// Serves the wording of findings only. It remembers a limited number of heaps, so false does not
// prove that the handle never was in one.
bool IsInReleasedDescriptorHeap(SIZE_T cpu_handle) {
    DescriptorRanges& live = GetDescriptorRanges();
    std::lock_guard<std::mutex> lock(live.mutex);
    for (const auto& [begin, end] : live.released) {
        if (cpu_handle >= begin && cpu_handle < end) {
            return true;
        }
    }
    return false;
}

// Copies the descriptor out and accepts it only as a render target or depth stencil view. When the
// kind is another one, `record` has already been overwritten, so its content counts only if the
// result is true.
bool ReadAttachmentView(D3D12_CPU_DESCRIPTOR_HANDLE handle, AttachmentViewRecord* record) {
    if (!IsLiveDescriptorRange(handle.ptr, sizeof(*record))) {
        return false;
    }
    std::memcpy(record, reinterpret_cast<const void*>(handle.ptr), sizeof(*record));
    return record->kind == kRenderTargetViewKind || record->kind == kDepthStencilViewKind;
}

// --- Memory usage --------------------------------------------------------------------------------

MemoryUsage::MemoryUsage(uint64_t luid, uint32_t segment, uint64_t bytes)
    : luid_(luid), segment_(segment), bytes_(bytes) {
    // Charges the bytes to the adapter's segment as soon as the object exists. The destructor goes
    // through SetResident, so an object that was evicted before its release is not taken off a
    // second time.
    Runtime::Get().AddMemoryUsage(luid_, segment_, static_cast<int64_t>(bytes_));
}

MemoryUsage::~MemoryUsage() {
    SetResident(false);
}

void MemoryUsage::SetResident(bool resident) {
    // Making an object resident twice counts it once, and so does evicting it. Without this test
    // repeated calls would make the adapter's usage drift away from what is held.
    if (resident == resident_) {
        return;
    }
    resident_ = resident;
    int64_t bytes = static_cast<int64_t>(bytes_);
    Runtime::Get().AddMemoryUsage(luid_, segment_, resident ? bytes : -bytes);
}

// --- Fence ---------------------------------------------------------------------------------------

Fence::Fence(ID3D12Device* device, uint64_t initial_value)
    : D3D12DeviceChild(device), timeline_(std::make_shared<FenceTimeline>(initial_value)) {}

namespace {

// The fences whose timelines were shared, by timeline: opening the handle of a fence that still
// lives gives that fence, as opening a handle of the same process's fence does on the platform.
struct SharedFences {
    std::mutex mutex;
    // The fences are not referenced, so sharing a fence does not keep it alive. Each removes its
    // own entry in the destructor. The key stays valid because the fence listed holds the
    // timeline.
    std::map<const FenceTimeline*, Fence*> fences;
};

SharedFences& GetSharedFences() {
    static SharedFences* shared = new SharedFences();
    return *shared;
}

}  // namespace

// Used when a shared handle is opened: the new fence has no value of its own and sees signals made
// through any other fence on the same timeline.
Fence::Fence(ID3D12Device* device, std::shared_ptr<FenceTimeline> timeline)
    : D3D12DeviceChild(device), timeline_(std::move(timeline)) {}

Fence::~Fence() {
    SharedFences& shared = GetSharedFences();
    std::lock_guard<std::mutex> lock(shared.mutex);
    auto found = shared.fences.find(timeline_.get());
    // Several fences can stand on one timeline while only one is listed. Comparing with `this`
    // keeps an opened fence from removing the entry of the one that was shared.
    if (found != shared.fences.end() && found->second == this) {
        shared.fences.erase(found);
    }
}

UINT64 Fence::GetCompletedValue() {
    return timeline_->GetCompletedValue();
}

// The queues finish their work before they signal, so a wait can only be for a value that the
// settings hold back.
HRESULT Fence::SetEventOnCompletion(UINT64 value, HANDLE event) {
    return timeline_->SetEventOnCompletion("ID3D12Fence", value, event);
}

// Moves the shared timeline, so waits and completed values of the other fences that stand on it
// change as well.
HRESULT Fence::Signal(UINT64 value) {
    timeline_->Signal(value);
    return S_OK;
}

// --- Heap and resources --------------------------------------------------------------------------

Heap::Heap(ID3D12Device* device, const D3D12_HEAP_DESC& desc)
    : D3D12DeviceChild(device), desc_(desc), memory_(AllocateHostMemory(desc.SizeInBytes)) {}

// Wraps memory that exists already, as OpenExistingHeapFromAddress does. The constructor above
// allocates instead and leaves a null memory when that fails, which CreateHeap tests.
Heap::Heap(ID3D12Device* device, const D3D12_HEAP_DESC& desc, HostMemory memory)
    : D3D12DeviceChild(device), desc_(desc), memory_(std::move(memory)) {}

D3D12_HEAP_DESC Heap::GetDesc() {
    return desc_;
}

// Withdraws the resource from the registries before its members go, so that lookups by address, by
// GPU address and by shared handle stop finding it. The locks are taken one after another and
// never held together.
Resource::~Resource() {
    {
        LiveResources& live = GetLiveResources();
        std::lock_guard<std::mutex> lock(live.mutex);
        // The key must be the interface address that the constructor stored. With several bases,
        // the address of the object itself may be a different number, and the entry would stay
        // behind.
        live.resources.erase(reinterpret_cast<uintptr_t>(static_cast<ID3D12Resource*>(this)));
    }
    if (IsBuffer()) {
        BufferAddresses& addresses = GetBufferAddresses();
        std::lock_guard<std::mutex> lock(addresses.mutex);
        auto found = addresses.buffers.find(address_);
        // A buffer of width zero uses up no GPU addresses, so the next buffer can get the same
        // start and take over the entry. Only the buffer that owns the entry may remove it.
        if (found != addresses.buffers.end() && found->second.second == this) {
            addresses.buffers.erase(found);
        }
    }
    if (shared_ != nullptr) {
        std::lock_guard<std::mutex> lock(shared_->mutex);
        // A shared handle can outlive the resource. It then still opens the SharedResource, finds
        // null in it, and OpenSharedHandle answers E_INVALIDARG.
        shared_->resource = nullptr;
    }
}

// Made on the first request and kept, so that further handles to this resource lead to the same
// object. It points back without a reference, and the destructor clears that pointer.
const std::shared_ptr<SharedResource>& Resource::Shared() {
    if (shared_ == nullptr) {
        shared_ = std::make_shared<SharedResource>();
        shared_->resource = this;
    }
    return shared_;
}

Resource::Resource(ID3D12Device* device,
                   const D3D12_RESOURCE_DESC& desc,
                   const D3D12_HEAP_PROPERTIES& heap_properties,
                   HostMemory memory,
                   uint64_t offset,
                   uint64_t size,
                   D3D12_GPU_VIRTUAL_ADDRESS address,
                   D3D12_RESOURCE_STATES initial_state)
    : D3D12DeviceChild(device),
      desc_(desc),
      heap_properties_(heap_properties),
      memory_(std::move(memory)),
      offset_(offset),
      size_(size),
      address_(address),
      // Upload heaps hold their resources in the generic read state and readback heaps in the
      // copy destination, whatever the creation names.
      states_(desc.Dimension == D3D12_RESOURCE_DIMENSION_BUFFER ? 1 : SubresourceCount(desc),
              heap_properties.Type == D3D12_HEAP_TYPE_UPLOAD     ? D3D12_RESOURCE_STATE_GENERIC_READ
              : heap_properties.Type == D3D12_HEAP_TYPE_READBACK ? D3D12_RESOURCE_STATE_COPY_DEST
                                                                 : initial_state,
              desc.Dimension == D3D12_RESOURCE_DIMENSION_BUFFER ||
                  (desc.Flags & D3D12_RESOURCE_FLAG_ALLOW_SIMULTANEOUS_ACCESS) != 0,
              heap_properties.Type == D3D12_HEAP_TYPE_UPLOAD ||
                  heap_properties.Type == D3D12_HEAP_TYPE_READBACK) {
    // The end is exclusive, so a buffer of zero bytes is given one byte of range, without which
    // its own address would not be found. `size_` is the width asked for and not the padded
    // allocation.
    if (IsBuffer()) {
        BufferAddresses& addresses = GetBufferAddresses();
        std::lock_guard<std::mutex> lock(addresses.mutex);
        addresses.buffers[address_] = {address_ + std::max<uint64_t>(size_, 1), this};
    }
    LiveResources& live = GetLiveResources();
    std::lock_guard<std::mutex> lock(live.mutex);
    live.resources.insert(reinterpret_cast<uintptr_t>(static_cast<ID3D12Resource*>(this)));
}

// Turns an address kept in a descriptor into a reference, or null when no live resource has that
// address. The pointer is only converted after it was found in the set, because anything else
// could point at freed memory.
ComPtr<Resource> Resource::FindLive(uint64_t pointer) {
    LiveResources& live = GetLiveResources();
    std::lock_guard<std::mutex> lock(live.mutex);
    if (live.resources.count(pointer) == 0) {
        return nullptr;
    }
    auto* resource = static_cast<Resource*>(reinterpret_cast<ID3D12Resource*>(pointer));
    ComPtr<Resource> found;
    // The destructor needs the same lock to remove the entry, so the object still exists here even
    // if its last reference has just gone. TryAddRef then fails and the result is null.
    if (resource->TryAddRef()) {
        found.Attach(resource);
    }
    return found;
}

// Finds the buffer that contains a GPU address, not only one that starts there. A buffer of 100
// bytes at 0x10000 answers for 0x10000 up to 0x10063, and 0x10064 gives null although the
// allocation is padded further.
ComPtr<Resource> Resource::FindBuffer(D3D12_GPU_VIRTUAL_ADDRESS address) {
    BufferAddresses& addresses = GetBufferAddresses();
    std::lock_guard<std::mutex> lock(addresses.mutex);
    // upper_bound gives the first buffer that starts after the address, so the one before it is
    // the only candidate, and at the beginning of the map there is none.
    auto found = addresses.buffers.upper_bound(address);
    if (found == addresses.buffers.begin()) {
        return nullptr;
    }
    --found;
    if (address >= found->second.first) {
        return nullptr;
    }
    ComPtr<Resource> resource;
    if (found->second.second->TryAddRef()) {
        resource.Attach(found->second.second);
    }
    return resource;
}

// The pointer returned leads directly into the host memory, so nothing is copied and the range
// argument is not needed. A null `data` is accepted and only checks that mapping is possible.
HRESULT Resource::Map(UINT subresource, const D3D12_RANGE*, void** data) {
    // Only upload and readback memory can be seen from the host.
    if (heap_properties_.Type == D3D12_HEAP_TYPE_DEFAULT || subresource != 0) {
        return E_INVALIDARG;
    }
    if (data != nullptr) {
        *data = Bytes();
    }
    return S_OK;
}

// Nothing to undo or flush: what was written through the mapped pointer already is the resource's
// content.
void Resource::Unmap(UINT, const D3D12_RANGE*) {}

D3D12_RESOURCE_DESC Resource::GetDesc() {
    return desc_;
}

// Textures get an address at creation like buffers, but report zero, since on the platform only
// buffers have one that can be used.
D3D12_GPU_VIRTUAL_ADDRESS Resource::GetGPUVirtualAddress() {
    return desc_.Dimension == D3D12_RESOURCE_DIMENSION_BUFFER ? address_ : 0;
}

HRESULT Resource::GetHeapProperties(D3D12_HEAP_PROPERTIES* properties, D3D12_HEAP_FLAGS* flags) {
    if (properties != nullptr) {
        *properties = heap_properties_;
    }
    if (flags != nullptr) {
        *flags = D3D12_HEAP_FLAG_NONE;
    }
    return S_OK;
}

// --- Descriptor heaps ----------------------------------------------------------------------------

DescriptorHeap::DescriptorHeap(ID3D12Device* device,
                               const D3D12_DESCRIPTOR_HEAP_DESC& desc,
                               UINT increment,
                               uint64_t gpu_start)
    : D3D12DeviceChild(device),
      desc_(desc),
      increment_(increment),
      descriptors_(uint64_t{desc.NumDescriptors} * increment),
      gpu_start_(gpu_start) {
    // Registers the storage once it exists. The descriptors are host bytes at a fixed place, so
    // their addresses can serve directly as CPU handles and the heap must not resize them later.
    DescriptorRanges& live = GetDescriptorRanges();
    std::lock_guard<std::mutex> lock(live.mutex);
    auto start = reinterpret_cast<uintptr_t>(descriptors_.data());
    live.ranges[{start, start + descriptors_.size()}] = this;
    // The allocator may hand out memory of a heap released earlier. Such old ranges are forgotten
    // when they overlap the new one, as otherwise a handle into this live heap would also count as
    // released.
    std::erase_if(live.released, [&](const std::pair<uintptr_t, uintptr_t>& released) {
        return released.first < start + descriptors_.size() && start < released.second;
    });
}

// Runs before the members are destroyed, so the range leaves the live map while the storage still
// exists. No other heap can have received the same addresses yet.
DescriptorHeap::~DescriptorHeap() {
    DescriptorRanges& live = GetDescriptorRanges();
    std::lock_guard<std::mutex> lock(live.mutex);
    auto start = reinterpret_cast<uintptr_t>(descriptors_.data());
    live.ranges.erase({start, start + descriptors_.size()});
    if (live.released.size() == kReleasedHeapsKept) {
        live.released.erase(live.released.begin());
    }
    live.released.push_back({start, start + descriptors_.size()});
}

// The GPU counterpart of FindDescriptorHeap for a heap already known. Distances are compared
// rather than end addresses: with 4 descriptors of 32 bytes, an offset of 96 leaves 32 bytes,
// which is room for one. A heap that is not shader visible has no GPU range.
bool DescriptorHeap::HoldsGpuRange(uint64_t gpu_handle, uint64_t count) const {
    return IsShaderVisible() && gpu_handle >= gpu_start_ &&
           gpu_handle - gpu_start_ <= descriptors_.size() &&
           count * increment_ <= descriptors_.size() - (gpu_handle - gpu_start_);
}

D3D12_DESCRIPTOR_HEAP_DESC DescriptorHeap::GetDesc() {
    return desc_;
}

D3D12_CPU_DESCRIPTOR_HANDLE DescriptorHeap::GetCPUDescriptorHandleForHeapStart() {
    return {reinterpret_cast<SIZE_T>(descriptors_.data())};
}

D3D12_GPU_DESCRIPTOR_HANDLE DescriptorHeap::GetGPUDescriptorHandleForHeapStart() {
    return {gpu_start_};
}

// --- Device --------------------------------------------------------------------------------------

Device::Device(AdapterProfile profile, D3D_FEATURE_LEVEL feature_level)
    : profile_(std::move(profile)), feature_level_(feature_level) {
    // The debug layer's state is read once, here. Enabling it later does not give an existing
    // device an info queue, and without one messages go only to the runtime's findings.
    if (Runtime::Get().GetDebugLayerState().enabled) {
        info_queue_.Attach(new InfoQueue());
    }
}

HRESULT Device::QueryInterface(REFIID riid, void** object) {
    // The info queue is an object of its own and not a base of the device, so the request is
    // passed on to it. Without the debug layer the interface is reported as missing.
    if (object != nullptr && riid == __uuidof(ID3D12InfoQueue)) {
        if (info_queue_ == nullptr) {
            *object = nullptr;
            return E_NOINTERFACE;
        }
        return info_queue_->QueryInterface(riid, object);
    }
    // Hides the newer interfaces when the profile has no Device3, although this class implements
    // them. Callers then meet the same refusal as on an older runtime. The output is cleared, as
    // COM asks of a failed query.
    if (object != nullptr && !profile_.device3 &&
        (riid == __uuidof(ID3D12Device1) || riid == __uuidof(ID3D12Device2) ||
         riid == __uuidof(ID3D12Device3))) {
        *object = nullptr;
        return E_NOINTERFACE;
    }
    return D3D12Object::QueryInterface(riid, object);
}

UINT Device::GetNodeCount() {
    return 1;
}

HRESULT Device::CreateCommandQueue(const D3D12_COMMAND_QUEUE_DESC* desc, REFIID riid, void** out) {
    Runtime::Get().GetCallLog().Record("ID3D12Device::CreateCommandQueue");
    if (desc == nullptr || out == nullptr) {
        return E_INVALIDARG;
    }
    // The queue gets the adapter's profile together with the device, so the profile's settings can
    // shape how it behaves.
    return HandOut(static_cast<ID3D12CommandQueue*>(new CommandQueue(this, *desc, profile_)), riid,
                   out);
}

HRESULT Device::CreateCommandAllocator(D3D12_COMMAND_LIST_TYPE, REFIID riid, void** out) {
    Runtime::Get().GetCallLog().Record("ID3D12Device::CreateCommandAllocator");
    if (out == nullptr) {
        return E_INVALIDARG;
    }
    return HandOut(static_cast<ID3D12CommandAllocator*>(new CommandAllocator(this)), riid, out);
}

HRESULT Device::CreateCommandList(UINT,
                                  D3D12_COMMAND_LIST_TYPE type,
                                  ID3D12CommandAllocator* allocator,
                                  ID3D12PipelineState*,
                                  REFIID riid,
                                  void** out) {
    // The allocator has to be given but is not kept: the new list depends only on the device and
    // the type. The initial pipeline state is ignored as well.
    if (allocator == nullptr || out == nullptr) {
        return E_INVALIDARG;
    }
    return HandOut(static_cast<ID3D12GraphicsCommandList*>(new CommandList(this, type)), riid, out);
}

// Answers from the adapter profile. Each case checks the structure's size before the cast, and a
// feature that is not listed is refused with E_INVALIDARG, as a runtime that does not know it
// would do.
HRESULT Device::CheckFeatureSupport(D3D12_FEATURE feature, void* data, UINT size) {
    if (data == nullptr) {
        return E_INVALIDARG;
    }
    switch (feature) {
        case D3D12_FEATURE_ARCHITECTURE: {
            if (FAILED(CheckSize<D3D12_FEATURE_DATA_ARCHITECTURE>(size))) {
                return E_INVALIDARG;
            }
            auto* architecture = static_cast<D3D12_FEATURE_DATA_ARCHITECTURE*>(data);
            architecture->TileBasedRenderer = FALSE;
            architecture->UMA = profile_.uma;
            architecture->CacheCoherentUMA = profile_.uma;
            return S_OK;
        }
        case D3D12_FEATURE_D3D12_OPTIONS: {
            if (FAILED(CheckSize<D3D12_FEATURE_DATA_D3D12_OPTIONS>(size))) {
                return E_INVALIDARG;
            }
            auto* options = static_cast<D3D12_FEATURE_DATA_D3D12_OPTIONS*>(data);
            *options = {};
            options->ResourceBindingTier = D3D12_RESOURCE_BINDING_TIER_3;
            options->ResourceHeapTier = D3D12_RESOURCE_HEAP_TIER_2;
            options->TiledResourcesTier = D3D12_TILED_RESOURCES_TIER_NOT_SUPPORTED;
            return S_OK;
        }
        case D3D12_FEATURE_SHADER_MODEL: {
            if (FAILED(CheckSize<D3D12_FEATURE_DATA_SHADER_MODEL>(size))) {
                return E_INVALIDARG;
            }
            auto* model = static_cast<D3D12_FEATURE_DATA_SHADER_MODEL*>(data);
            // The field is input and output: the caller names the highest model it knows and gets
            // the lower of that and the profile's. A request of 0x65 on a profile of 0x60 comes
            // back as 0x60. The root signature version below works the same way.
            model->HighestShaderModel = static_cast<D3D_SHADER_MODEL>(
                std::min<int32_t>(model->HighestShaderModel, profile_.highest_shader_model));
            return S_OK;
        }
        case D3D12_FEATURE_ROOT_SIGNATURE: {
            if (FAILED(CheckSize<D3D12_FEATURE_DATA_ROOT_SIGNATURE>(size))) {
                return E_INVALIDARG;
            }
            auto* root_signature = static_cast<D3D12_FEATURE_DATA_ROOT_SIGNATURE*>(data);
            root_signature->HighestVersion =
                static_cast<D3D_ROOT_SIGNATURE_VERSION>(std::min<int32_t>(
                    root_signature->HighestVersion, profile_.highest_root_signature_version));
            return S_OK;
        }
        case D3D12_FEATURE_FEATURE_LEVELS: {
            if (FAILED(CheckSize<D3D12_FEATURE_DATA_FEATURE_LEVELS>(size))) {
                return E_INVALIDARG;
            }
            auto* levels = static_cast<D3D12_FEATURE_DATA_FEATURE_LEVELS*>(data);
            if (levels->pFeatureLevelsRequested == nullptr) {
                return E_INVALIDARG;
            }
            // Picks the highest requested level that the device reaches, in whatever order the
            // list is. For 11_0, 12_1 and 12_0 on a 12_0 device the answer is 12_0. When none
            // fits, or the list is empty, the zero stays and becomes DXGI_ERROR_UNSUPPORTED.
            levels->MaxSupportedFeatureLevel = static_cast<D3D_FEATURE_LEVEL>(0);
            for (UINT i = 0; i < levels->NumFeatureLevels; ++i) {
                D3D_FEATURE_LEVEL level = levels->pFeatureLevelsRequested[i];
                if (level <= feature_level_ && level > levels->MaxSupportedFeatureLevel) {
                    levels->MaxSupportedFeatureLevel = level;
                }
            }
            return levels->MaxSupportedFeatureLevel != 0 ? S_OK : DXGI_ERROR_UNSUPPORTED;
        }
        case D3D12_FEATURE_D3D12_OPTIONS1: {
            if (FAILED(CheckSize<D3D12_FEATURE_DATA_D3D12_OPTIONS1>(size))) {
                return E_INVALIDARG;
            }
            auto* options = static_cast<D3D12_FEATURE_DATA_D3D12_OPTIONS1*>(data);
            *options = {};
            options->WaveOps = profile_.wave_ops;
            options->WaveLaneCountMin = profile_.wave_lane_count_min;
            options->WaveLaneCountMax = profile_.wave_lane_count_max;
            // Derived and not taken from the profile: a maximum wave size of 64 lanes reports 1024
            // in total.
            options->TotalLaneCount = profile_.wave_lane_count_max * 16;
            options->Int64ShaderOps = TRUE;
            return S_OK;
        }
        case D3D12_FEATURE_D3D12_OPTIONS2: {
            if (FAILED(CheckSize<D3D12_FEATURE_DATA_D3D12_OPTIONS2>(size))) {
                return E_INVALIDARG;
            }
            auto* options = static_cast<D3D12_FEATURE_DATA_D3D12_OPTIONS2*>(data);
            *options = {};
            options->ProgrammableSamplePositionsTier =
                static_cast<D3D12_PROGRAMMABLE_SAMPLE_POSITIONS_TIER>(
                    profile_.programmable_sample_positions_tier);
            return S_OK;
        }
        case D3D12_FEATURE_D3D12_OPTIONS3: {
            if (FAILED(CheckSize<D3D12_FEATURE_DATA_D3D12_OPTIONS3>(size))) {
                return E_INVALIDARG;
            }
            auto* options = static_cast<D3D12_FEATURE_DATA_D3D12_OPTIONS3*>(data);
            *options = {};
            options->CastingFullyTypedFormatSupported = profile_.casting_fully_typed_format;
            return S_OK;
        }
        case D3D12_FEATURE_D3D12_OPTIONS4: {
            if (FAILED(CheckSize<D3D12_FEATURE_DATA_D3D12_OPTIONS4>(size))) {
                return E_INVALIDARG;
            }
            auto* options = static_cast<D3D12_FEATURE_DATA_D3D12_OPTIONS4*>(data);
            *options = {};
            options->MSAA64KBAlignedTextureSupported = profile_.msaa_64kb_aligned_texture;
            options->SharedResourceCompatibilityTier =
                static_cast<D3D12_SHARED_RESOURCE_COMPATIBILITY_TIER>(
                    profile_.shared_resource_tier);
            options->Native16BitShaderOpsSupported = profile_.native_16bit_shader_ops;
            return S_OK;
        }
        case D3D12_FEATURE_D3D12_OPTIONS5: {
            if (FAILED(CheckSize<D3D12_FEATURE_DATA_D3D12_OPTIONS5>(size))) {
                return E_INVALIDARG;
            }
            auto* options = static_cast<D3D12_FEATURE_DATA_D3D12_OPTIONS5*>(data);
            *options = {};
            options->RenderPassesTier =
                static_cast<D3D12_RENDER_PASS_TIER>(profile_.render_passes_tier);
            return S_OK;
        }
        case D3D12_FEATURE_D3D12_OPTIONS7: {
            // A profile can stand for a runtime older than this query. It is then refused like an
            // unknown feature, before the size is looked at.
            if (!profile_.answers_options7) {
                return E_INVALIDARG;
            }
            if (FAILED(CheckSize<D3D12_FEATURE_DATA_D3D12_OPTIONS7>(size))) {
                return E_INVALIDARG;
            }
            *static_cast<D3D12_FEATURE_DATA_D3D12_OPTIONS7*>(data) = {};
            return S_OK;
        }
        case D3D12_FEATURE_FORMAT_SUPPORT: {
            if (FAILED(CheckSize<D3D12_FEATURE_DATA_FORMAT_SUPPORT>(size))) {
                return E_INVALIDARG;
            }
            // Only the answer that applications read for storage of B8G8R8A8_UNORM is modelled.
            auto* support = static_cast<D3D12_FEATURE_DATA_FORMAT_SUPPORT*>(data);
            support->Support1 = D3D12_FORMAT_SUPPORT1_NONE;
            support->Support2 = D3D12_FORMAT_SUPPORT2_NONE;
            if (support->Format == DXGI_FORMAT_B8G8R8A8_UNORM && profile_.bgra8_typed_uav) {
                support->Support1 = D3D12_FORMAT_SUPPORT1_TYPED_UNORDERED_ACCESS_VIEW;
            }
            return S_OK;
        }
        case D3D12_FEATURE_EXISTING_HEAPS: {
            if (FAILED(CheckSize<D3D12_FEATURE_DATA_EXISTING_HEAPS>(size))) {
                return E_INVALIDARG;
            }
            static_cast<D3D12_FEATURE_DATA_EXISTING_HEAPS*>(data)->Supported =
                profile_.existing_heaps;
            return S_OK;
        }
        default:
            return E_INVALIDARG;
    }
}

HRESULT Device::CreateDescriptorHeap(const D3D12_DESCRIPTOR_HEAP_DESC* desc,
                                     REFIID riid,
                                     void** out) {
    // The unsigned cast turns a negative type into a large number, so one comparison covers both
    // ends of the table. A heap without descriptors is refused too, and kIncrements can then be
    // indexed without a further check.
    if (desc == nullptr || out == nullptr ||
        static_cast<uint32_t>(desc->Type) >= std::size(kIncrements) || desc->NumDescriptors == 0) {
        return E_INVALIDARG;
    }
    // Lets the settings make the creation fail. Only failure codes count here, and the arguments
    // are checked first, so an invalid call keeps its own error.
    if (HRESULT result = Runtime::Get().GetSettings().create_descriptor_heap_result;
        FAILED(result)) {
        return result;
    }
    UINT increment = kIncrements[desc->Type];
    uint64_t gpu_start = 0;
    if (desc->Flags & D3D12_DESCRIPTOR_HEAP_FLAG_SHADER_VISIBLE) {
        // The lock covers the counter from which committed and placed resources take their
        // addresses too. 1,025 descriptors of 64 bytes need 65,600 bytes and move it on by
        // 131,072. If the heap then cannot be allocated, the addresses are simply left unused.
        std::lock_guard<std::mutex> lock(mutex_);
        gpu_start = next_gpu_address_;
        next_gpu_address_ += AlignUp(uint64_t{desc->NumDescriptors} * increment, kDefaultAlignment);
    }
    DescriptorHeap* heap;
    try {
        heap = new DescriptorHeap(this, *desc, increment, gpu_start);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    return HandOut(static_cast<ID3D12DescriptorHeap*>(heap), riid, out);
}

UINT Device::GetDescriptorHandleIncrementSize(D3D12_DESCRIPTOR_HEAP_TYPE type) {
    // Zero for an unknown type. CopyDescriptorRange relies on it: the byte count becomes zero and
    // nothing is copied.
    return static_cast<uint32_t>(type) < std::size(kIncrements) ? kIncrements[type] : 0;
}

// Only reports. The creating method goes on, and the write that follows does its own check and
// drops what lies outside the live heaps.
void Device::CheckDescriptorWrite(const char* method, D3D12_CPU_DESCRIPTOR_HANDLE destination) {
    std::string fault = DescriptorRangeFault(destination.ptr, 1);
    if (!fault.empty()) {
        Report(D3D12_MESSAGE_ID_INVALID_DESCRIPTOR_HANDLE,
               absl::StrFormat("invalid descriptor: ID3D12Device::%s: %s", method, fault));
    }
}

void Device::CreateConstantBufferView(const D3D12_CONSTANT_BUFFER_VIEW_DESC* desc,
                                      D3D12_CPU_DESCRIPTOR_HANDLE destination) {
    CheckDescriptorWrite("CreateConstantBufferView", destination);
    if (desc == nullptr) {
        // A null description makes a null view: the kind is kept and the target is null.
        WriteDescriptor(destination, 1, nullptr);
        return;
    }
    // The view keeps the GPU address it was given, without looking for a buffer there. Element
    // range and count stay zero, since a constant buffer view is measured in bytes.
    WriteBufferView(destination, {1, desc->SizeInBytes, desc->BufferLocation, 0, 0});
}

void Device::CreateShaderResourceView(ID3D12Resource* resource,
                                      const D3D12_SHADER_RESOURCE_VIEW_DESC* desc,
                                      D3D12_CPU_DESCRIPTOR_HANDLE destination) {
    CheckDescriptorWrite("CreateShaderResourceView", destination);
    if (desc != nullptr && desc->ViewDimension == D3D12_SRV_DIMENSION_BUFFER) {
        WriteBufferView(destination, {2, 0, reinterpret_cast<uintptr_t>(resource),
                                      desc->Buffer.FirstElement, desc->Buffer.NumElements});
        return;
    }
    // A video-format texture is read one plane at a time, in that plane's format.
    if (resource != nullptr && IsVideoFormat(resource->GetDesc().Format)) {
        const DXGI_FORMAT format = resource->GetDesc().Format;
        // Starts beyond any plane number, so a missing description or another view dimension fails
        // the first comparison below. That comparison must stay first, because it keeps `desc`
        // from being read when it is null.
        uint32_t plane = ~0u;
        if (desc != nullptr && desc->ViewDimension == D3D12_SRV_DIMENSION_TEXTURE2D) {
            plane = desc->Texture2D.PlaneSlice;
        } else if (desc != nullptr && desc->ViewDimension == D3D12_SRV_DIMENSION_TEXTURE2DARRAY) {
            plane = desc->Texture2DArray.PlaneSlice;
        }
        if (plane >= PlaneCount(format) || desc->Format != PlaneFormat(format, plane)) {
            Runtime::Get().GetCallLog().Record("invalid view: not one plane of a video format");
        } else {
            Runtime::Get().GetCallLog().Record(
                absl::StrFormat("ID3D12Device::CreateShaderResourceView(plane %u, format %d)",
                                plane, static_cast<int>(desc->Format)));
        }
    }
    // Without a description the view covers the whole texture: counts of all bits set are cut down
    // to the mips and slices that exist. A video format goes through here as well, whether or not
    // its view was recorded as invalid.
    WriteTextureView(
        destination, kShaderResourceViewKind, resource,
        desc != nullptr ? ShaderResourceViewRange(*desc) : Device::ViewRange{0, ~0u, 0, ~0u});
}

// A texture view names its subresources; a count of all bits set runs to the texture's end.
void Device::WriteTextureView(D3D12_CPU_DESCRIPTOR_HANDLE destination,
                              uint32_t kind,
                              ID3D12Resource* resource,
                              ViewRange range) {
    if (resource == nullptr) {
        WriteDescriptor(destination, kind, nullptr);
        return;
    }
    D3D12_RESOURCE_DESC desc = resource->GetDesc();
    uint32_t mips = MipCount(desc);
    uint32_t slices = ArraySize(desc);
    // Starts out as one mip and one slice from zero, which is what a view of a buffer resource
    // keeps.
    ResourceViewRecord record = {kind, 0, reinterpret_cast<uintptr_t>(resource), 0, 1, 0, 1, 0, 0};
    if (desc.Dimension != D3D12_RESOURCE_DIMENSION_BUFFER) {
        // The start is clamped before the count, so the subtraction cannot go below zero. With 10
        // mips, a start of 3 and a count of all bits set gives 7 mips, and a start of 12 becomes
        // 10 with a count of zero.
        record.firstMip = std::min(range.firstMip, mips);
        record.mipCount = std::min(range.mipCount, mips - record.firstMip);
        record.firstSlice = std::min(range.firstSlice, slices);
        record.sliceCount = std::min(range.sliceCount, slices - record.firstSlice);
        record.planeSlice = range.planeSlice;
    }
    WriteResourceView(destination, record);
}

// The counter resource is ignored. Without a description the range is the default one of ViewRange
// and not the whole texture, unlike in CreateShaderResourceView.
void Device::CreateUnorderedAccessView(ID3D12Resource* resource,
                                       ID3D12Resource*,
                                       const D3D12_UNORDERED_ACCESS_VIEW_DESC* desc,
                                       D3D12_CPU_DESCRIPTOR_HANDLE destination) {
    CheckDescriptorWrite("CreateUnorderedAccessView", destination);
    if (desc != nullptr && desc->ViewDimension == D3D12_UAV_DIMENSION_BUFFER) {
        WriteBufferView(destination, {3, 0, reinterpret_cast<uintptr_t>(resource),
                                      desc->Buffer.FirstElement, desc->Buffer.NumElements});
        return;
    }
    WriteTextureView(destination, kUnorderedAccessViewKind, resource,
                     desc != nullptr ? UnorderedAccessViewRange(*desc) : Device::ViewRange{});
}

// Attachment views also keep the subresources they name, which clears write.
void Device::CreateRenderTargetView(ID3D12Resource* resource,
                                    const D3D12_RENDER_TARGET_VIEW_DESC* desc,
                                    D3D12_CPU_DESCRIPTOR_HANDLE destination) {
    CheckDescriptorWrite("CreateRenderTargetView", destination);
    AttachmentViewRecord record = {
        kRenderTargetViewKind, 0, reinterpret_cast<uintptr_t>(resource), 0, 0, 1, 0, 0};
    // Without a description the record keeps its initial values, and so do the fields that a view
    // dimension does not name. Mips and slices are stored as given and not clamped to the texture,
    // so whoever reads the record has to bound them.
    if (desc != nullptr) {
        record.format = desc->Format;
        switch (desc->ViewDimension) {
            case D3D12_RTV_DIMENSION_TEXTURE2D:
                record.mipSlice = desc->Texture2D.MipSlice;
                record.planeSlice = desc->Texture2D.PlaneSlice;
                break;
            case D3D12_RTV_DIMENSION_TEXTURE2DARRAY:
                record.mipSlice = desc->Texture2DArray.MipSlice;
                record.firstSlice = desc->Texture2DArray.FirstArraySlice;
                record.sliceCount = desc->Texture2DArray.ArraySize;
                record.planeSlice = desc->Texture2DArray.PlaneSlice;
                break;
            case D3D12_RTV_DIMENSION_TEXTURE3D:
                record.mipSlice = desc->Texture3D.MipSlice;
                // For a 3D texture the slice fields hold depth slices of the chosen mip and not
                // array slices. A reader must look at the resource's dimension to tell them apart.
                record.firstSlice = desc->Texture3D.FirstWSlice;
                record.sliceCount = desc->Texture3D.WSize;
                break;
            default:
                break;
        }
    }
    WriteAttachmentView(destination, record);
}

void Device::CreateDepthStencilView(ID3D12Resource* resource,
                                    const D3D12_DEPTH_STENCIL_VIEW_DESC* desc,
                                    D3D12_CPU_DESCRIPTOR_HANDLE destination) {
    CheckDescriptorWrite("CreateDepthStencilView", destination);
    AttachmentViewRecord record = {
        kDepthStencilViewKind, 0, reinterpret_cast<uintptr_t>(resource), 0, 0, 1, 0, 0};
    if (desc != nullptr) {
        record.format = desc->Format;
        switch (desc->ViewDimension) {
            case D3D12_DSV_DIMENSION_TEXTURE2D:
                record.mipSlice = desc->Texture2D.MipSlice;
                break;
            case D3D12_DSV_DIMENSION_TEXTURE2DARRAY:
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

void Device::CreateSampler(const D3D12_SAMPLER_DESC*, D3D12_CPU_DESCRIPTOR_HANDLE destination) {
    CheckDescriptorWrite("CreateSampler", destination);
    // Only the kind is kept. The sampler's description is not stored, so a copied or read sampler
    // descriptor says no more than that one was written.
    WriteDescriptor(destination, 6, nullptr);
}

// Copies one contiguous range and returns false when it was refused, which stops CopyDescriptors.
// The destination is checked before the source, and only the first fault is reported.
bool Device::CopyDescriptorRange(const char* method,
                                 D3D12_CPU_DESCRIPTOR_HANDLE destination,
                                 D3D12_CPU_DESCRIPTOR_HANDLE source,
                                 UINT count,
                                 D3D12_DESCRIPTOR_HEAP_TYPE type) {
    // The count is widened before the multiplication, as a large count times 64 would not fit 32
    // bits. A count of zero, or an unknown type, is a success that does nothing and does not look
    // at the handles.
    uint64_t bytes = uint64_t{count} * GetDescriptorHandleIncrementSize(type);
    if (bytes == 0) {
        return true;
    }
    for (auto [side, handle] :
         {std::pair{"destination", destination.ptr}, std::pair{"source", source.ptr}}) {
        std::string fault = DescriptorRangeFault(handle, count);
        if (!fault.empty()) {
            Report(D3D12_MESSAGE_ID_COPY_DESCRIPTORS_INVALID_RANGES,
                   absl::StrFormat("invalid descriptor: ID3D12Device::%s: the %s range: %s", method,
                                   side, fault));
            return false;
        }
    }
    // The check above counts in the increment of the heap found, while this one counts in the
    // increment of `type`. One descriptor copied as a shader resource needs 64 bytes, so in a heap
    // holding a single 32-byte descriptor it passes above and is stopped here.
    if (!IsLiveDescriptorRange(destination.ptr, bytes) ||
        !IsLiveDescriptorRange(source.ptr, bytes)) {
        return false;
    }
    // Source and destination may overlap within one heap, which memmove allows and memcpy does
    // not.
    std::memmove(reinterpret_cast<void*>(destination.ptr),
                 reinterpret_cast<const void*>(source.ptr), bytes);
    return true;
}

void Device::CopyDescriptorsSimple(UINT count,
                                   D3D12_CPU_DESCRIPTOR_HANDLE destination,
                                   D3D12_CPU_DESCRIPTOR_HANDLE source,
                                   D3D12_DESCRIPTOR_HEAP_TYPE type) {
    CopyDescriptorRange("CopyDescriptorsSimple", destination, source, count, type);
}

// The ranges on both sides run through the same descriptors in order, whatever their sizes; a
// size of null means ranges of one.
void Device::CopyDescriptors(UINT destination_range_count,
                             const D3D12_CPU_DESCRIPTOR_HANDLE* destination_starts,
                             const UINT* destination_sizes,
                             UINT source_range_count,
                             const D3D12_CPU_DESCRIPTOR_HANDLE* source_starts,
                             const UINT* source_sizes,
                             D3D12_DESCRIPTOR_HEAP_TYPE type) {
    if (destination_starts == nullptr || source_starts == nullptr) {
        return;
    }
    auto size_of = [](const UINT* sizes, UINT index) {
        return sizes != nullptr ? sizes[index] : 1u;
    };
    // The totals are 64 bits wide because a sum of 32-bit sizes can exceed 32 bits. They are
    // compared before anything is copied, so a mismatch leaves the descriptors untouched.
    uint64_t destination_total = 0;
    uint64_t source_total = 0;
    for (UINT i = 0; i < destination_range_count; ++i) {
        destination_total += size_of(destination_sizes, i);
    }
    for (UINT i = 0; i < source_range_count; ++i) {
        source_total += size_of(source_sizes, i);
    }
    if (destination_total != source_total) {
        Report(D3D12_MESSAGE_ID_COPY_DESCRIPTORS_INVALID_RANGES,
               absl::StrFormat("invalid descriptor: ID3D12Device::CopyDescriptors: %u destination "
                               "descriptors for %u source descriptors",
                               destination_total, source_total));
        return;
    }
    UINT increment = GetDescriptorHandleIncrementSize(type);
    UINT destination_index = 0;
    UINT source_index = 0;
    uint64_t destination_done = 0;
    uint64_t source_done = 0;
    // Each pass copies the longest piece that stays within the current range on both sides. One
    // destination range of 3 with source ranges of 1 and 2 takes two passes: 1 descriptor, then 2
    // more at destination offset 1.
    while (destination_index < destination_range_count && source_index < source_range_count) {
        uint64_t destination_left =
            size_of(destination_sizes, destination_index) - destination_done;
        uint64_t source_left = size_of(source_sizes, source_index) - source_done;
        uint64_t count = std::min(destination_left, source_left);
        // A range of size zero gives a count of zero, is not copied, and is stepped over by the
        // comparisons below, so the loop still moves on. A refused piece ends the call, while the
        // pieces before it stay copied.
        if (count != 0 &&
            !CopyDescriptorRange(
                "CopyDescriptors",
                {destination_starts[destination_index].ptr + destination_done * increment},
                {source_starts[source_index].ptr + source_done * increment},
                static_cast<UINT>(count), type)) {
            return;
        }
        destination_done += count;
        source_done += count;
        if (destination_done == size_of(destination_sizes, destination_index)) {
            ++destination_index;
            destination_done = 0;
        }
        if (source_done == size_of(source_sizes, source_index)) {
            ++source_index;
            source_done = 0;
        }
    }
}

D3D12_RESOURCE_ALLOCATION_INFO Device::GetResourceAllocationInfo(UINT,
                                                                 UINT count,
                                                                 const D3D12_RESOURCE_DESC* descs) {
    // Lays the resources out one after another as they would be placed in a single heap. A buffer
    // of 100 bytes ends at 64 KiB, and a multisampled texture after it starts at 4 MiB. One
    // refused description makes the whole answer invalid, and no descriptions give zero for both
    // fields.
    D3D12_RESOURCE_ALLOCATION_INFO total = {0, 0};
    for (UINT i = 0; descs != nullptr && i < count; ++i) {
        D3D12_RESOURCE_ALLOCATION_INFO info = AllocationInfo(descs[i]);
        if (info.SizeInBytes == kInvalidSize) {
            return {kInvalidSize, info.Alignment};
        }
        total.Alignment = std::max(total.Alignment, info.Alignment);
        total.SizeInBytes = AlignUp(total.SizeInBytes, info.Alignment) + info.SizeInBytes;
    }
    return total;
}

// Describes a standard heap type as the equivalent custom heap. The default type is out of the
// host's reach and lies in L1 unless the adapter has unified memory, where L0 is the only pool.
// Upload memory is write-combined, and other types are write-back.
D3D12_HEAP_PROPERTIES Device::GetCustomHeapProperties(UINT, D3D12_HEAP_TYPE type) {
    D3D12_HEAP_PROPERTIES properties = {};
    properties.Type = D3D12_HEAP_TYPE_CUSTOM;
    properties.CPUPageProperty =
        type == D3D12_HEAP_TYPE_DEFAULT  ? D3D12_CPU_PAGE_PROPERTY_NOT_AVAILABLE
        : type == D3D12_HEAP_TYPE_UPLOAD ? D3D12_CPU_PAGE_PROPERTY_WRITE_COMBINE
                                         : D3D12_CPU_PAGE_PROPERTY_WRITE_BACK;
    properties.MemoryPoolPreference = profile_.uma || type != D3D12_HEAP_TYPE_DEFAULT
                                          ? D3D12_MEMORY_POOL_L0
                                          : D3D12_MEMORY_POOL_L1;
    return properties;
}

HRESULT Device::CreateCommittedResource(const D3D12_HEAP_PROPERTIES* heap_properties,
                                        D3D12_HEAP_FLAGS,
                                        const D3D12_RESOURCE_DESC* desc,
                                        D3D12_RESOURCE_STATES initial_state,
                                        const D3D12_CLEAR_VALUE*,
                                        REFIID riid,
                                        void** out) {
    if (heap_properties == nullptr || desc == nullptr) {
        return E_INVALIDARG;
    }
    Runtime::Get().GetCallLog().Record(absl::StrFormat(
        "ID3D12Device::CreateCommittedResource(%s, %u)",
        desc->Dimension == D3D12_RESOURCE_DIMENSION_BUFFER ? "buffer" : "texture", desc->Width));
    D3D12_RESOURCE_ALLOCATION_INFO info = AllocationInfo(*desc);
    if (info.SizeInBytes == kInvalidSize) {
        return E_INVALIDARG;
    }
    // A null output only asks whether the creation would work, and S_FALSE says that it would. It
    // must come after the description's check and before any memory is allocated.
    if (out == nullptr) {
        return S_FALSE;
    }
    HostMemory memory = AllocateHostMemory(info.SizeInBytes);
    if (memory == nullptr) {
        return E_OUTOFMEMORY;
    }
    D3D12_GPU_VIRTUAL_ADDRESS address;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        address = next_gpu_address_;
        next_gpu_address_ += info.SizeInBytes;
    }
    // For a buffer the resource keeps the width asked for, which bounds address lookups. The
    // memory, the GPU addresses and the counted usage go by the padded size.
    uint64_t size =
        desc->Dimension == D3D12_RESOURCE_DIMENSION_BUFFER ? desc->Width : info.SizeInBytes;
    auto* resource = new Resource(this, *desc, *heap_properties, std::move(memory), 0, size,
                                  address, initial_state);
    resource->CountUsage(CountedUsage(heap_properties->Type, info.SizeInBytes));
    return HandOut(static_cast<ID3D12Resource*>(resource), riid, out);
}

HRESULT Device::CreateHeap(const D3D12_HEAP_DESC* desc, REFIID riid, void** out) {
    if (desc == nullptr || desc->SizeInBytes == 0) {
        return E_INVALIDARG;
    }
    Runtime::Get().GetCallLog().Record(
        absl::StrFormat("ID3D12Device::CreateHeap(%u)", desc->SizeInBytes));
    if (out == nullptr) {
        return S_FALSE;
    }
    auto* heap = new Heap(this, *desc);
    // Takes over the first reference before anything can fail, so a heap without memory is
    // destroyed on the early return. On success the query adds the caller's reference and this one
    // ends with the function.
    ComPtr<ID3D12Heap> owned;
    owned.Attach(heap);
    if (heap->GetMemory() == nullptr) {
        return E_OUTOFMEMORY;
    }
    heap->CountUsage(CountedUsage(desc->Properties.Type, desc->SizeInBytes));
    return owned->QueryInterface(riid, out);
}

HRESULT Device::CreatePlacedResource(ID3D12Heap* heap,
                                     UINT64 offset,
                                     const D3D12_RESOURCE_DESC* desc,
                                     D3D12_RESOURCE_STATES initial_state,
                                     const D3D12_CLEAR_VALUE*,
                                     REFIID riid,
                                     void** out) {
    if (heap == nullptr || desc == nullptr) {
        return E_INVALIDARG;
    }
    // Any value other than zero is returned, success codes included, whereas the setting for
    // descriptor heaps takes effect only for failures. It comes before the description is checked.
    if (HRESULT injected = Runtime::Get().GetSettings().create_placed_resource_result;
        injected != 0) {
        return injected;
    }
    auto* host_heap = static_cast<Heap*>(heap);
    D3D12_RESOURCE_ALLOCATION_INFO info = AllocationInfo(*desc);
    uint64_t heap_size = host_heap->GetDesc().SizeInBytes;
    // The offset is compared with the heap's size before the subtraction, which would wrap
    // otherwise. In a heap of 1 MiB, a 64 KiB buffer fits at 960 KiB exactly, and one of 128 KiB
    // does not.
    if (info.SizeInBytes == kInvalidSize || offset % info.Alignment != 0 || offset > heap_size ||
        info.SizeInBytes > heap_size - offset) {
        return E_INVALIDARG;
    }
    if (out == nullptr) {
        return S_FALSE;
    }
    uint64_t size =
        desc->Dimension == D3D12_RESOURCE_DIMENSION_BUFFER ? desc->Width : info.SizeInBytes;
    D3D12_GPU_VIRTUAL_ADDRESS address;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // A placed resource gets a stretch of addresses as long as the heap and sits in it at its
        // offset. Two resources at the same offset therefore share host bytes but not GPU
        // addresses, so FindBuffer can tell them apart.
        address = next_gpu_address_ + offset;
        next_gpu_address_ += heap_size;
    }
    // Shares ownership of the heap's memory, so the bytes outlive the heap object if the resource
    // does. No usage is counted, since the heap's own count already covers these bytes.
    return HandOut(static_cast<ID3D12Resource*>(
                       new Resource(this, *desc, host_heap->GetDesc().Properties,
                                    host_heap->GetMemory(), offset, size, address, initial_state)),
                   riid, out);
}

namespace {

// The bytes from `address` to the end of the mapping of this process that holds it, or 0 when
// no mapping does.
uint64_t MappedBytesFrom(uintptr_t address) {
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line)) {
        unsigned long long start = 0;
        unsigned long long end = 0;
        // A line begins with the range in hexadecimal, its end exclusive. For
        // "7f0000000000-7f0000021000" the address 7f0000001000 gives 0x20000 bytes. Lines that do
        // not start this way are skipped.
        if (std::sscanf(line.c_str(), "%llx-%llx", &start, &end) == 2 && address >= start &&
            address < end) {
            return end - address;
        }
    }
    return 0;
}

}  // namespace

HRESULT Device::OpenExistingHeapFromAddress(const void* address, REFIID riid, void** out) {
    Runtime::Get().GetCallLog().Record("ID3D12Device3::OpenExistingHeapFromAddress");
    // The same profile field answers the feature query, so a caller that asks first does not get
    // here without support.
    if (!profile_.existing_heaps) {
        return DXGI_ERROR_UNSUPPORTED;
    }
    constexpr uintptr_t kPageSize = 4096;
    auto start = reinterpret_cast<uintptr_t>(address);
    if (address == nullptr || out == nullptr || start % kPageSize != 0) {
        return E_INVALIDARG;
    }
    // The heap reaches from the address to the end of its mapping, as the caller passes no size.
    // An address in the middle of a mapping gives only what follows it.
    uint64_t size = MappedBytesFrom(start);
    if (size == 0) {
        return E_INVALIDARG;
    }
    D3D12_HEAP_DESC desc = {};
    desc.SizeInBytes = size;
    desc.Properties.Type = D3D12_HEAP_TYPE_CUSTOM;
    desc.Properties.CPUPageProperty = D3D12_CPU_PAGE_PROPERTY_WRITE_BACK;
    desc.Properties.MemoryPoolPreference = D3D12_MEMORY_POOL_L0;
    desc.Alignment = kDefaultAlignment;
    desc.Flags = D3D12_HEAP_FLAG_SHARED | D3D12_HEAP_FLAG_SHARED_CROSS_ADAPTER;
    // Uses the mapped pages themselves, so what the heap's resources write shows at the caller's
    // address and the other way round. The caller has to keep the mapping in place while the heap
    // or a resource in it is used.
    auto memory =
        std::make_shared<HostBytes>(reinterpret_cast<uint8_t*>(start), static_cast<size_t>(size));
    return HandOut(static_cast<ID3D12Heap*>(new Heap(this, desc, std::move(memory))), riid, out);
}

// Finds the usage through the interfaces, as a pageable object may be a heap, a resource or
// something without a count, for which it returns null. The local reference ends here, so the
// result is valid only while the caller keeps the object alive.
MemoryUsage* Device::UsageOf(ID3D12Pageable* pageable) {
    ComPtr<ID3D12Heap> heap;
    if (SUCCEEDED(pageable->QueryInterface(IID_PPV_ARGS(&heap)))) {
        return static_cast<Heap*>(heap.Get())->GetUsage();
    }
    ComPtr<ID3D12Resource> resource;
    if (SUCCEEDED(pageable->QueryInterface(IID_PPV_ARGS(&resource)))) {
        return static_cast<Resource*>(resource.Get())->GetUsage();
    }
    return nullptr;
}

HRESULT Device::SetResidency(UINT count, ID3D12Pageable* const* objects, bool resident) {
    if (count != 0 && objects == nullptr) {
        return E_INVALIDARG;
    }
    // The whole list is checked before the first change, so a null entry leaves the residency of
    // the others as it was.
    for (UINT i = 0; i < count; ++i) {
        if (objects[i] == nullptr) {
            return E_INVALIDARG;
        }
    }
    for (UINT i = 0; i < count; ++i) {
        if (MemoryUsage* usage = UsageOf(objects[i]); usage != nullptr) {
            usage->SetResident(resident);
        }
    }
    return S_OK;
}

HRESULT Device::MakeResident(UINT count, ID3D12Pageable* const* objects) {
    Runtime::Get().GetCallLog().Record(absl::StrFormat("ID3D12Device::MakeResident(%u)", count));
    HRESULT result = Runtime::Get().GetSettings().make_resident_result;
    // An injected failure is returned before the objects are touched, so the usage stays as it
    // was.
    if (FAILED(result)) {
        return result;
    }
    return SetResidency(count, objects, true);
}

HRESULT Device::Evict(UINT count, ID3D12Pageable* const* objects) {
    Runtime::Get().GetCallLog().Record(absl::StrFormat("ID3D12Device::Evict(%u)", count));
    return SetResidency(count, objects, false);
}

HRESULT Device::CreateFence(UINT64 initial_value, D3D12_FENCE_FLAGS, REFIID riid, void** out) {
    Runtime::Get().GetCallLog().Record(
        absl::StrFormat("ID3D12Device::CreateFence(%u)", initial_value));
    if (out == nullptr) {
        return E_INVALIDARG;
    }
    return HandOut(static_cast<ID3D12Fence*>(new Fence(this, initial_value)), riid, out);
}

// A shared handle is a descriptor plus one, as on the platform's other shared handles here. A
// fence's handle names its timeline, which another device may open; a resource's names the
// resource while it lives.
HRESULT Device::CreateSharedHandle(ID3D12DeviceChild* object,
                                   const SECURITY_ATTRIBUTES*,
                                   DWORD,
                                   LPCWSTR,
                                   HANDLE* handle) {
    Runtime::Get().GetCallLog().Record("ID3D12Device::CreateSharedHandle");
    if (object == nullptr || handle == nullptr) {
        return E_INVALIDARG;
    }
    if (auto* fence = dynamic_cast<Fence*>(object)) {
        *handle = ShareObject(fence->GetTimeline());
        if (*handle == nullptr) {
            return E_OUTOFMEMORY;
        }
        SharedFences& shared = GetSharedFences();
        std::lock_guard<std::mutex> lock(shared.mutex);
        // The entry lets a later open find this very fence. emplace keeps an existing entry, so
        // sharing the same fence again changes nothing.
        shared.fences.emplace(fence->GetTimeline().get(), fence);
        return S_OK;
    }
    // A resource's handle names the resource; any other object's names nothing to open.
    auto* resource = dynamic_cast<Resource*>(object);
    *handle = resource != nullptr ? ShareObject(resource->Shared())
                                  : ShareObject(std::make_shared<Shareable>());
    return *handle != nullptr ? S_OK : E_OUTOFMEMORY;
}

HRESULT Device::OpenSharedHandle(HANDLE handle, REFIID riid, void** out) {
    Runtime::Get().GetCallLog().Record("ID3D12Device::OpenSharedHandle");
    if (handle == nullptr || out == nullptr) {
        return E_INVALIDARG;
    }
    *out = nullptr;
    // A fence's handle names its timeline: the fence opened here shares it.
    if (std::shared_ptr<FenceTimeline> timeline = OpenSharedObject<FenceTimeline>(handle)) {
        {
            SharedFences& shared = GetSharedFences();
            std::lock_guard<std::mutex> lock(shared.mutex);
            // Looks for the fence that was shared before making a new one, so that opening a
            // handle in the same process gives back the same object. If that fence has gone, the
            // timeline still lives through the handle, and a new fence takes it over with its
            // current value.
            auto found = shared.fences.find(timeline.get());
            if (found != shared.fences.end()) {
                return static_cast<ID3D12Fence*>(found->second)->QueryInterface(riid, out);
            }
        }
        return HandOut(static_cast<ID3D12Fence*>(new Fence(this, std::move(timeline))), riid, out);
    }
    // Tried second, as the type of the shared object is only known from which open succeeds. A
    // handle to some other kind of object matches neither and ends in E_INVALIDARG.
    if (std::shared_ptr<SharedResource> shared = OpenSharedObject<SharedResource>(handle)) {
        std::lock_guard<std::mutex> lock(shared->mutex);
        if (shared->resource != nullptr) {
            return static_cast<ID3D12Resource*>(shared->resource)->QueryInterface(riid, out);
        }
    }
    return E_INVALIDARG;
}

HRESULT Device::GetDeviceRemovedReason() {
    return Runtime::Get().GetSettings().device_removed ? DXGI_ERROR_DEVICE_REMOVED : S_OK;
}

// Computes where consecutive subresources go in a buffer. The output arrays are optional, and the
// total is computed even if it is the only one asked for. With a null description the outputs are
// not written.
void Device::GetCopyableFootprints(const D3D12_RESOURCE_DESC* desc,
                                   UINT first,
                                   UINT count,
                                   UINT64 base_offset,
                                   D3D12_PLACED_SUBRESOURCE_FOOTPRINT* layouts,
                                   UINT* row_counts,
                                   UINT64* row_sizes,
                                   UINT64* total_bytes) {
    if (desc == nullptr) {
        return;
    }
    uint64_t offset = base_offset;
    uint64_t total = 0;
    uint32_t mips = MipCount(*desc);
    for (UINT i = 0; i < count; ++i) {
        uint32_t rows = 1;
        uint64_t row_size = desc->Width;
        D3D12_SUBRESOURCE_FOOTPRINT footprint = {};
        if (desc->Dimension == D3D12_RESOURCE_DIMENSION_BUFFER) {
            footprint = {
                DXGI_FORMAT_UNKNOWN, static_cast<UINT>(desc->Width), 1, 1,
                static_cast<UINT>(AlignUp(desc->Width, D3D12_TEXTURE_DATA_PITCH_ALIGNMENT))};
        } else {
            // Subresources are numbered by mip first, then by slice, then by plane. With 4 mips
            // and 2 slices, index 9 is mip 9 % 4 = 1 of plane 9 / 8 = 1. The slice is not needed,
            // because slices have equal layouts.
            footprint = Footprint(*desc, (first + i) % mips,
                                  (first + i) / (mips * ArraySize(*desc)), &rows, &row_size);
        }
        // Each subresource starts at a multiple of 512 in the buffer itself and not relative to
        // the base offset, so the total can include a gap before the first one.
        offset = AlignUp(offset, D3D12_TEXTURE_DATA_PLACEMENT_ALIGNMENT);
        if (layouts != nullptr) {
            layouts[i] = {offset, footprint};
        }
        if (row_counts != nullptr) {
            row_counts[i] = rows;
        }
        if (row_sizes != nullptr) {
            row_sizes[i] = row_size;
        }
        // The last row is not padded to the pitch. For 100x50 texels of 4 bytes the row is 400 and
        // the pitch 512, giving 512 * 49 + 400 = 25,488 bytes. The next subresource still starts
        // after 50 full rows, at 25,600.
        uint64_t bytes =
            uint64_t{footprint.RowPitch} * (uint64_t{rows} * footprint.Depth - 1) + row_size;
        total = offset + bytes - base_offset;
        offset += uint64_t{footprint.RowPitch} * rows * footprint.Depth;
    }
    if (total_bytes != nullptr) {
        *total_bytes = total;
    }
}

HRESULT Device::SetStablePowerState(BOOL) {
    return S_OK;
}

std::unique_ptr<MemoryUsage> Device::CountedUsage(D3D12_HEAP_TYPE type, uint64_t bytes) const {
    // Joins the two halves of the adapter's identifier into one key, high half on top: a high part
    // of 1 and a low part of 2 give 0x100000002. The cast to unsigned is needed because the braces
    // refuse a signed value.
    uint64_t luid = (uint64_t{static_cast<uint32_t>(profile_.luid_high)} << 32) | profile_.luid_low;
    // Segment 0 takes default heaps, and everything on an adapter with unified memory. Only the
    // other heap types of an adapter with its own memory count in segment 1.
    uint32_t segment = profile_.uma || type == D3D12_HEAP_TYPE_DEFAULT ? 0 : 1;
    return std::make_unique<MemoryUsage>(luid, segment, bytes);
}

LUID Device::GetAdapterLuid() {
    return {profile_.luid_low, profile_.luid_high};
}

// Sends a finding to the device the object belongs to, so that it also reaches that device's info
// queue. Without an object or a device it still goes to the runtime.
void ReportFinding(ID3D12DeviceChild* object, D3D12_MESSAGE_ID id, const std::string& message) {
    ComPtr<ID3D12Device> device;
    if (object == nullptr || FAILED(object->GetDevice(IID_PPV_ARGS(&device)))) {
        Runtime::Get().ReportFinding(message);
        return;
    }
    static_cast<Device*>(device.Get())->Report(id, message);
}

// The info queue exists only with the debug layer, but the runtime is told in either case, so
// findings do not depend on that setting.
void Device::Report(D3D12_MESSAGE_ID id, const std::string& message) {
    if (info_queue_ != nullptr) {
        info_queue_->AddMessage(D3D12_MESSAGE_CATEGORY_EXECUTION, D3D12_MESSAGE_SEVERITY_ERROR, id,
                                message.c_str());
    }
    Runtime::Get().ReportFinding(message);
}

// --- D3D12CreateDevice ---------------------------------------------------------------------------

HRESULT WINAPI D3D12CreateDevice(IUnknown* adapter,
                                 D3D_FEATURE_LEVEL minimum_feature_level,
                                 REFIID riid,
                                 void** device) {
    Settings settings = Runtime::Get().GetSettings();
    AdapterProfile profile;
    if (adapter != nullptr) {
        ComPtr<IDXGIAdapter3> dxgi_adapter;
        auto* stand_in = adapter->QueryInterface(IID_PPV_ARGS(&dxgi_adapter)) == S_OK
                             ? dynamic_cast<Adapter*>(dxgi_adapter.Get())
                             : nullptr;
        if (stand_in == nullptr) {
            return E_INVALIDARG;
        }
        profile = stand_in->GetProfile();
    } else if (!settings.adapters.empty()) {
        profile = settings.adapters.front();
    } else {
        return DXGI_ERROR_UNSUPPORTED;
    }
    Runtime::Get().GetCallLog().Record(
        absl::StrFormat("D3D12CreateDevice(0x%x)", static_cast<int>(minimum_feature_level)));
    if (minimum_feature_level > profile.feature_level) {
        return DXGI_ERROR_UNSUPPORTED;
    }
    // A null output asks only whether the adapter reaches the feature level. It comes after that
    // comparison, so S_FALSE means yes.
    if (device == nullptr) {
        return S_FALSE;
    }
    // Read into a variable first because the profile is moved in the next statement, where the
    // order in which the arguments are evaluated is not fixed. The device gets the profile's full
    // level and not the minimum asked for.
    auto feature_level = static_cast<D3D_FEATURE_LEVEL>(profile.feature_level);
    return HandOut(static_cast<ID3D12Device*>(new Device(std::move(profile), feature_level)), riid,
                   device);
}

}  // namespace vorn::platform::d3d_standin
