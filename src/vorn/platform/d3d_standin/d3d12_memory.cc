// The stand-in's Direct3D 12 memory: heaps and resources on the host, placement and residency.

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <limits>
#include <map>
#include <mutex>
#include <new>
#include <set>
#include <string>
#include <utility>

#include "absl/strings/str_format.h"
#include "vorn/platform/d3d_standin/d3d12_objects.h"
#include "vorn/platform/d3d_standin/texel_format.h"
#include "vorn/platform/d3d_standin/texture_layout.h"

namespace vorn::platform::d3d_standin {
namespace {

// Backs Direct3D 12 heaps and resources with host memory and gives resources GPU addresses from a
// counter in the device. AllocationInfo settles size and alignment first; creation then allocates
// host bytes or shares a heap's, reserves an address range under the device's mutex and builds the
// object. Two process-wide tables, each under its own mutex, turn a bare address or pointer back
// into a live buffer or resource; resources enter them on construction and leave on destruction.
// Usage objects report bytes to the runtime as memory is created, evicted, made resident and
// destroyed.
constexpr uint64_t kDefaultAlignment = D3D12_DEFAULT_RESOURCE_PLACEMENT_ALIGNMENT;    // 64 KiB
constexpr uint64_t kSmallAlignment = D3D12_SMALL_RESOURCE_PLACEMENT_ALIGNMENT;        // 4 KiB
constexpr uint64_t kMsaaAlignment = D3D12_DEFAULT_MSAA_RESOURCE_PLACEMENT_ALIGNMENT;  // 4 MiB
// Marks a description that cannot be allocated. Callers compare SizeInBytes with it before they
// use the size.
constexpr uint64_t kInvalidSize = ~uint64_t{0};
constexpr uint64_t kMaxBufferSize = uint64_t{1} << 40;
constexpr uint64_t kMaxTextureExtent = 16384;
constexpr uint32_t kMaxTextureLayers = 2048;
constexpr uint32_t kMaxMipLevels = 15;

// Divides rather than masks, so the alignment need not be a power of two, but it must not be zero.
// AlignUp(300, 256) is 555 / 256 * 256 = 512. A value too close to the 64-bit maximum would wrap
// round, so sizes are bounded before they get here.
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
    const DXGI_FORMAT format = PlaneFormat(desc.Format, plane);
    TexelSize texel = SizeOfTexel(format);
    // Past 31 halvings every extent is 1.
    uint32_t shift = std::min<uint32_t>(mip, 31);
    // Halving can reach zero, as 5 >> 3 does, while the smallest mip is still one texel wide.
    uint32_t width = std::max<uint32_t>(static_cast<uint32_t>(desc.Width >> shift), 1);
    uint32_t height = std::max<uint32_t>(desc.Height >> shift, 1);
    // Turns the mip's extent into the plane's, so it has to run before the blocks are counted.
    PlaneExtent(desc.Format, plane, &width, &height);
    // Only a 3D texture has a depth that halves with each mip. For the others the same field
    // counts array layers, and each layer is a subresource of its own with depth 1.
    uint32_t depth = desc.Dimension == D3D12_RESOURCE_DIMENSION_TEXTURE3D
                         ? std::max<uint32_t>(desc.DepthOrArraySize >> shift, 1)
                         : 1;
    // Partial blocks count as whole ones: with 4x4 blocks a width of 10 gives (10 + 3) / 4 = 3
    // blocks. At 8 bytes a block the row holds 24 bytes, and its pitch becomes 256.
    uint32_t blocks_wide = (width + texel.block - 1) / texel.block;
    *rows = (height + texel.block - 1) / texel.block;
    *row_size = uint64_t{blocks_wide} * texel.bytes;
    D3D12_SUBRESOURCE_FOOTPRINT footprint = {};
    footprint.Format = format;
    footprint.Width = width;
    footprint.Height = height;
    footprint.Depth = depth;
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
    if (desc.Dimension == D3D12_RESOURCE_DIMENSION_BUFFER) {
        // A buffer may leave the alignment at zero or name 64 KiB; 4 KiB and 4 MiB are refused.
        if (desc.Alignment != 0 && desc.Alignment != kDefaultAlignment) {
            return {kInvalidSize, kDefaultAlignment};
        }
        // Width is a buffer's length in bytes: 100 bytes take 65536, and 65537 bytes take 131072.
        return {AlignUp(desc.Width, kDefaultAlignment), kDefaultAlignment};
    }
    if (desc.Dimension == D3D12_RESOURCE_DIMENSION_UNKNOWN || desc.Width == 0 || desc.Height == 0) {
        return {kInvalidSize, kDefaultAlignment};
    }
    if (!FitsVideoFormat(desc.Format, desc.Dimension == D3D12_RESOURCE_DIMENSION_TEXTURE2D,
                         desc.Width, desc.Height, desc.SampleDesc.Count > 1)) {
        return {kInvalidSize, kDefaultAlignment};
    }
    uint64_t bytes = TextureBytes(desc);
    bool multisampled = desc.SampleDesc.Count > 1;
    bool attachment = (desc.Flags & (D3D12_RESOURCE_FLAG_ALLOW_RENDER_TARGET |
                                     D3D12_RESOURCE_FLAG_ALLOW_DEPTH_STENCIL)) != 0;
    if (desc.Alignment == kSmallAlignment) {
        // The limit applies to the rounded size: 61441 bytes round up to 65536 and pass, while
        // 65537 round up to 69632 and fail. The request then fails outright and does not fall back
        // to 64 KiB.
        if (multisampled || attachment || AlignUp(bytes, kSmallAlignment) > kDefaultAlignment) {
            return {kInvalidSize, kSmallAlignment};
        }
        return {AlignUp(bytes, kSmallAlignment), kSmallAlignment};
    }
    // From here the sample count alone picks the alignment, so a multisampled texture of 5 MiB
    // takes 8 MiB.
    uint64_t alignment = multisampled ? kMsaaAlignment : kDefaultAlignment;
    return {AlignUp(bytes, alignment), alignment};
}

// Returns null instead of throwing, which lets the creation calls answer E_OUTOFMEMORY.
// std::length_error does not derive from std::bad_alloc, so it needs its own handler.
HostMemory AllocateHostMemory(uint64_t size) {
    try {
        return std::make_shared<HostBytes>(static_cast<size_t>(size));
    } catch (const std::bad_alloc&) {
        return nullptr;
    } catch (const std::length_error&) {
        return nullptr;
    }
}

// The live buffers by their GPU addresses [start, end).
struct BufferAddresses {
    std::mutex mutex;
    // Start address to end address and buffer. The map is ordered so that FindBuffer can step to
    // the last start at or below an address. The pointers hold no reference; each buffer removes
    // its own entry when destroyed.
    std::map<uint64_t, std::pair<uint64_t, Resource*>> buffers;
};

// The table is never deleted, so a resource released during static destruction can still take the
// mutex and erase itself.
BufferAddresses& GetBufferAddresses() {
    static BufferAddresses* addresses = new BufferAddresses();
    return *addresses;
}

// The live resources, which descriptors name by address.
struct LiveResources {
    std::mutex mutex;
    // Numeric values of ID3D12Resource pointers, the form in which FindLive receives them. They
    // keep nothing alive.
    std::set<uint64_t> resources;
};

LiveResources& GetLiveResources() {
    static LiveResources* live = new LiveResources();
    return *live;
}

}  // namespace

// --- Memory usage --------------------------------------------------------------------------------

MemoryUsage::MemoryUsage(uint64_t luid, uint32_t segment, uint64_t bytes)
    : luid_(luid), segment_(segment), bytes_(bytes) {
    Runtime::Get().AddMemoryUsage(luid_, segment_, static_cast<int64_t>(bytes_));
}

// Takes the bytes back only if they are still counted; for evicted memory SetResident returns
// early, as they were subtracted before.
MemoryUsage::~MemoryUsage() {
    SetResident(false);
}

void MemoryUsage::SetResident(bool resident) {
    // Repeating a state changes nothing, so two evictions in a row subtract the bytes once.
    if (resident == resident_) {
        return;
    }
    resident_ = resident;
    // The size is made signed first, because it is negated when the memory is evicted.
    int64_t bytes = static_cast<int64_t>(bytes_);
    Runtime::Get().AddMemoryUsage(luid_, segment_, resident ? bytes : -bytes);
}

// --- Heaps and resources -------------------------------------------------------------------------

Heap::Heap(ID3D12Device* device, const D3D12_HEAP_DESC& desc)
    : D3D12DeviceChild(device), desc_(desc), memory_(AllocateHostMemory(desc.SizeInBytes)) {}

// Uses memory that exists already, as OpenExistingHeapFromAddress needs. The constructor above
// allocates instead and may leave the memory null, which CreateHeap checks.
Heap::Heap(ID3D12Device* device, const D3D12_HEAP_DESC& desc, HostMemory memory)
    : D3D12DeviceChild(device), desc_(desc), memory_(std::move(memory)) {}

D3D12_HEAP_DESC Heap::GetDesc() {
    return desc_;
}

// Lookups on other threads may still reach this object until its entries are gone. Each table's
// mutex holds the destructor back while a lookup is using the pointer, and TryAddRef lets such a
// lookup refuse an object whose last reference has been released.
Resource::~Resource() {
    {
        LiveResources& live = GetLiveResources();
        std::lock_guard<std::mutex> lock(live.mutex);
        live.resources.erase(reinterpret_cast<uintptr_t>(static_cast<ID3D12Resource*>(this)));
    }
    if (IsBuffer()) {
        BufferAddresses& addresses = GetBufferAddresses();
        std::lock_guard<std::mutex> lock(addresses.mutex);
        auto found = addresses.buffers.find(address_);
        // Another buffer registered at the same start address replaces this one's entry, and that
        // newer entry must survive.
        if (found != addresses.buffers.end() && found->second.second == this) {
            addresses.buffers.erase(found);
        }
    }
    // Other owners can keep the shared record beyond the resource's life, so its raw pointer is
    // cleared under the record's mutex.
    if (shared_ != nullptr) {
        std::lock_guard<std::mutex> lock(shared_->mutex);
        shared_->resource = nullptr;
    }
}

// Creates the record on the first call and returns the same one afterwards. The record points back
// without a reference, so it does not keep the resource alive.
const std::shared_ptr<SharedResource>& Resource::Shared() {
    if (shared_ == nullptr) {
        shared_ = std::make_shared<SharedResource>();
        shared_->resource = this;
    }
    return shared_;
}

// A committed resource brings memory of its own at offset 0; a placed one shares its heap's memory
// at its offset. A buffer has a single tracked state, a texture one for each subresource.
// Registration comes last, when the members are ready, because another thread can find the object
// as soon as a table holds it.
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
    if (IsBuffer()) {
        BufferAddresses& addresses = GetBufferAddresses();
        std::lock_guard<std::mutex> lock(addresses.mutex);
        // The end is exclusive: a 100-byte buffer covers its start address and the 99 after it. A
        // buffer of size 0 still covers one address, so FindBuffer can find it.
        addresses.buffers[address_] = {address_ + std::max<uint64_t>(size_, 1), this};
    }
    LiveResources& live = GetLiveResources();
    std::lock_guard<std::mutex> lock(live.mutex);
    // The cast to the interface comes before the conversion to a number, since an interface
    // pointer can differ from the object's own address. The destructor and FindLive rely on the
    // same form.
    live.resources.insert(reinterpret_cast<uintptr_t>(static_cast<ID3D12Resource*>(this)));
}

// Looks the number up before treating it as a pointer, so a value that is not in the table is
// never dereferenced. The result is also null when the resource is found but is already being
// destroyed.
ComPtr<Resource> Resource::FindLive(uint64_t pointer) {
    LiveResources& live = GetLiveResources();
    std::lock_guard<std::mutex> lock(live.mutex);
    if (live.resources.count(pointer) == 0) {
        return nullptr;
    }
    auto* resource = static_cast<Resource*>(reinterpret_cast<ID3D12Resource*>(pointer));
    ComPtr<Resource> found;
    if (resource->TryAddRef()) {
        // Attach takes over the reference TryAddRef gained; a plain assignment would add a second
        // one and leak the object.
        found.Attach(resource);
    }
    return found;
}

ComPtr<Resource> Resource::FindBuffer(D3D12_GPU_VIRTUAL_ADDRESS address) {
    BufferAddresses& addresses = GetBufferAddresses();
    std::lock_guard<std::mutex> lock(addresses.mutex);
    // Finds the first buffer that starts beyond the address, then steps back one. With buffers at
    // [0x1000, 0x1100) and [0x2000, 0x2040), address 0x1080 lands on 0x2000, steps back to 0x1000
    // and matches; 0x1100 steps back to the same buffer but fails the end test.
    auto found = addresses.buffers.upper_bound(address);
    // Either the table is empty or each buffer starts after the address, and there is no entry to
    // step back to.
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

// Hands out the pointer from Bytes() directly and ignores the read range, so Unmap has nothing to
// do. Custom heaps pass the test below too, and a null data pointer still succeeds.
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

void Resource::Unmap(UINT, const D3D12_RANGE*) {}

D3D12_RESOURCE_DESC Resource::GetDesc() {
    return desc_;
}

D3D12_GPU_VIRTUAL_ADDRESS Resource::GetGPUVirtualAddress() {
    // Textures are given an address at creation as well, but callers are told 0 for them.
    return desc_.Dimension == D3D12_RESOURCE_DIMENSION_BUFFER ? address_ : 0;
}

HRESULT Resource::GetHeapProperties(D3D12_HEAP_PROPERTIES* properties, D3D12_HEAP_FLAGS* flags) {
    if (properties != nullptr) {
        *properties = heap_properties_;
    }
    // The heap flags passed at creation are not kept, so none are reported.
    if (flags != nullptr) {
        *flags = D3D12_HEAP_FLAG_NONE;
    }
    return S_OK;
}

// --- Device: memory ------------------------------------------------------------------------------

D3D12_RESOURCE_ALLOCATION_INFO Device::GetResourceAllocationInfo(UINT,
                                                                 UINT count,
                                                                 const D3D12_RESOURCE_DESC* descs) {
    D3D12_RESOURCE_ALLOCATION_INFO total = {0, 0};
    // A null array yields size 0 and alignment 0.
    for (UINT i = 0; descs != nullptr && i < count; ++i) {
        D3D12_RESOURCE_ALLOCATION_INFO info = AllocationInfo(descs[i]);
        // One description that cannot be allocated fails the whole set.
        if (info.SizeInBytes == kInvalidSize) {
            return {kInvalidSize, info.Alignment};
        }
        total.Alignment = std::max(total.Alignment, info.Alignment);
        // Places the resources one after another in array order. A 100-byte buffer takes 64 KiB; a
        // 4 MiB multisampled texture after it starts at 4 MiB, for a total of 8 MiB with an
        // alignment of 4 MiB.
        total.SizeInBytes = AlignUp(total.SizeInBytes, info.Alignment) + info.SizeInBytes;
    }
    return total;
}

D3D12_HEAP_PROPERTIES Device::GetCustomHeapProperties(UINT, D3D12_HEAP_TYPE type) {
    D3D12_HEAP_PROPERTIES properties = {};
    properties.Type = D3D12_HEAP_TYPE_CUSTOM;
    // Types other than default and upload, readback among them, get write-back pages.
    properties.CPUPageProperty =
        type == D3D12_HEAP_TYPE_DEFAULT  ? D3D12_CPU_PAGE_PROPERTY_NOT_AVAILABLE
        : type == D3D12_HEAP_TYPE_UPLOAD ? D3D12_CPU_PAGE_PROPERTY_WRITE_COMBINE
                                         : D3D12_CPU_PAGE_PROPERTY_WRITE_BACK;
    // L1 is the adapter's own memory, so only default heaps of an adapter without unified memory
    // go there.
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
    // Recorded before the description is checked, so a refused creation shows in the log too,
    // unless a pointer was null.
    Runtime::Get().GetCallLog().Record(absl::StrFormat(
        "ID3D12Device::CreateCommittedResource(%s, %u)",
        desc->Dimension == D3D12_RESOURCE_DIMENSION_BUFFER ? "buffer" : "texture", desc->Width));
    D3D12_RESOURCE_ALLOCATION_INFO info = AllocationInfo(*desc);
    if (info.SizeInBytes == kInvalidSize) {
        return E_INVALIDARG;
    }
    // A null output pointer asks only whether the description is valid. The answer comes before
    // any memory or address is taken.
    if (out == nullptr) {
        return S_FALSE;
    }
    HostMemory memory = AllocateHostMemory(info.SizeInBytes);
    if (memory == nullptr) {
        return E_OUTOFMEMORY;
    }
    D3D12_GPU_VIRTUAL_ADDRESS address;
    {
        // The mutex keeps two threads from getting the same range. Textures use up addresses too,
        // and destroying a resource does not give its range back.
        std::lock_guard<std::mutex> lock(mutex_);
        address = next_gpu_address_;
        next_gpu_address_ += info.SizeInBytes;
    }
    // A buffer keeps its exact length, so address lookups end where it does: 100 bytes register as
    // 100, though 65536 are allocated and the next address is 65536 further on.
    uint64_t size =
        desc->Dimension == D3D12_RESOURCE_DIMENSION_BUFFER ? desc->Width : info.SizeInBytes;
    auto* resource = new Resource(this, *desc, *heap_properties, std::move(memory), 0, size,
                                  address, initial_state);
    // Counts the rounded allocation rather than the buffer's length.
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
    ComPtr<ID3D12Heap> owned;
    // Takes over the new heap's first reference, so each return below releases it. On success
    // QueryInterface has added the caller's own reference; if the interface is not supported, the
    // heap is freed here.
    owned.Attach(heap);
    // The constructor cannot return an error, so a failed allocation shows up as null memory.
    // Checking before CountUsage keeps such a heap out of the usage figures.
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
    // Any non-zero result in the settings, success codes included, is returned in place of
    // creating the resource. The null checks come first, the size and offset checks after.
    if (HRESULT injected = Runtime::Get().GetSettings().create_placed_resource_result;
        injected != 0) {
        return injected;
    }
    auto* host_heap = static_cast<Heap*>(heap);
    D3D12_RESOURCE_ALLOCATION_INFO info = AllocationInfo(*desc);
    uint64_t heap_size = host_heap->GetDesc().SizeInBytes;
    // The offset is compared with the heap size before the subtraction, which would otherwise wrap
    // to a huge remainder. In a 128 KiB heap, offset 64 KiB leaves 64 KiB: a 100-byte buffer fits
    // exactly, while one of 65537 bytes needs 128 KiB and is refused.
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
        // Each placement reserves a range as long as the whole heap. Two resources at the same
        // offset therefore share bytes but have different addresses, and FindBuffer can tell them
        // apart.
        address = next_gpu_address_ + offset;
        next_gpu_address_ += heap_size;
    }
    // No usage is counted here, as CreateHeap has already counted the whole heap. The resource
    // shares ownership of the memory, so the bytes outlast the heap object if need be.
    return HandOut(static_cast<ID3D12Resource*>(
                       new Resource(this, *desc, host_heap->GetDesc().Properties,
                                    host_heap->GetMemory(), offset, size, address, initial_state)),
                   riid, out);
}

namespace {

// The bytes from `address` to the end of the mapping of this process that holds it, or 0 when
// no mapping does.
uint64_t MappedBytesFrom(uintptr_t address) {
    // Linux lists one mapping a line, starting with its bounds in hexadecimal, the end exclusive.
    // For "7f0000000000-7f0000004000" and address 0x7f0000001000 the result is 0x3000, or 12288
    // bytes. If the list cannot be opened, the loop does not run and the result is 0.
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line)) {
        unsigned long long start = 0;
        unsigned long long end = 0;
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
    if (!profile_.existing_heaps) {
        return DXGI_ERROR_UNSUPPORTED;
    }
    constexpr uintptr_t kPageSize = 4096;
    auto start = reinterpret_cast<uintptr_t>(address);
    // Mappings begin on page boundaries, so an address inside a page is refused.
    if (address == nullptr || out == nullptr || start % kPageSize != 0) {
        return E_INVALIDARG;
    }
    // The heap reaches from the address to the end of its mapping; neighbouring mappings are not
    // joined to it.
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
    auto memory =
        std::make_shared<HostBytes>(reinterpret_cast<uint8_t*>(start), static_cast<size_t>(size));
    // CountUsage is not called for this heap, unlike one from CreateHeap.
    return HandOut(static_cast<ID3D12Heap*>(new Heap(this, desc, std::move(memory))), riid, out);
}

// Asks for the heap interface first, then the resource interface, and gives null for other kinds
// of object. The references taken here are dropped on return, so the caller's own reference must
// keep the object, and with it the usage, alive.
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
    // The whole array is checked before the first change, so a null entry leaves every object as
    // it was.
    for (UINT i = 0; i < count; ++i) {
        if (objects[i] == nullptr) {
            return E_INVALIDARG;
        }
    }
    for (UINT i = 0; i < count; ++i) {
        // Objects without a usage of their own are skipped, and the call still succeeds.
        if (MemoryUsage* usage = UsageOf(objects[i]); usage != nullptr) {
            usage->SetResident(resident);
        }
    }
    return S_OK;
}

HRESULT Device::MakeResident(UINT count, ID3D12Pageable* const* objects) {
    Runtime::Get().GetCallLog().Record(absl::StrFormat("ID3D12Device::MakeResident(%u)", count));
    HRESULT result = Runtime::Get().GetSettings().make_resident_result;
    // Only a failure code from the settings stops the call, and it does so before any object
    // changes.
    if (FAILED(result)) {
        return result;
    }
    return SetResidency(count, objects, true);
}

HRESULT Device::Evict(UINT count, ID3D12Pageable* const* objects) {
    Runtime::Get().GetCallLog().Record(absl::StrFormat("ID3D12Device::Evict(%u)", count));
    return SetResidency(count, objects, false);
}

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
        // These values describe a buffer, a single row as long as the buffer itself. Footprint
        // overwrites them for textures.
        uint32_t rows = 1;
        uint64_t row_size = desc->Width;
        D3D12_SUBRESOURCE_FOOTPRINT footprint = {};
        if (desc->Dimension == D3D12_RESOURCE_DIMENSION_BUFFER) {
            footprint = {
                DXGI_FORMAT_UNKNOWN, static_cast<UINT>(desc->Width), 1, 1,
                static_cast<UINT>(AlignUp(desc->Width, D3D12_TEXTURE_DATA_PITCH_ALIGNMENT))};
        } else {
            // Subresources are numbered by mip first, then layer, then plane. With 3 mips and 2
            // layers a plane has 6, so index 7 is mip 7 % 3 = 1 of plane 7 / 6 = 1. The layer is
            // not needed, as all layers have the same layout.
            footprint = Footprint(*desc, (first + i) % mips,
                                  (first + i) / (mips * ArraySize(*desc)), &rows, &row_size);
        }
        // Offsets are absolute and include the base: with a base of 100 the first subresource
        // starts at 512.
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
        // The last row is counted without its padding. Three rows of 24 bytes at pitch 256 need
        // 256 * 2 + 24 = 536 bytes, while the offset below moves on by the full 768.
        uint64_t bytes =
            uint64_t{footprint.RowPitch} * (uint64_t{rows} * footprint.Depth - 1) + row_size;
        // Each pass replaces the total, so the last one leaves the distance from the base to the
        // end of the last row, alignment gaps included. A count of 0 leaves it at 0.
        total = offset + bytes - base_offset;
        offset += uint64_t{footprint.RowPitch} * rows * footprint.Depth;
    }
    if (total_bytes != nullptr) {
        *total_bytes = total;
    }
}

std::unique_ptr<MemoryUsage> Device::CountedUsage(D3D12_HEAP_TYPE type, uint64_t bytes) const {
    // Packs both halves of the adapter's identifier into one key: high 1 and low 2 give
    // 0x100000002.
    uint64_t luid = (uint64_t{static_cast<uint32_t>(profile_.luid_high)} << 32) | profile_.luid_low;
    // The condition groups as (uma || default) ? 0 : 1, so with unified memory all heap types
    // count towards segment 0.
    uint32_t segment = profile_.uma || type == D3D12_HEAP_TYPE_DEFAULT ? 0 : 1;
    return std::make_unique<MemoryUsage>(luid, segment, bytes);
}

}  // namespace vorn::platform::d3d_standin
