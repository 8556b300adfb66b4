// The stand-in's Direct3D 12 descriptor heaps, the live ranges they hold, and descriptor copies.

#include <algorithm>
#include <iterator>
#include <limits>
#include <map>
#include <mutex>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "absl/strings/str_format.h"
#include "vorn/platform/d3d_standin/d3d12_objects.h"

namespace vorn::platform::d3d_standin {
namespace {

// The live descriptor heaps' host storage, so that view writes and descriptor copies only touch
// descriptors that exist, and the latest released ones, which findings name.
struct DescriptorRanges {
    // Guards both containers below; heaps enter and leave them from their constructor and
    // destructor.
    std::mutex mutex;
    // The pointers own nothing. The key's order sorts the heaps by start address, which
    // RangeAtLocked relies on.
    std::map<std::pair<uintptr_t, uintptr_t>, DescriptorHeap*> ranges;  // [start, end)
    // Oldest first, since the destructor appends at the back and drops from the front.
    std::vector<std::pair<uintptr_t, uintptr_t>> released;
};
constexpr size_t kReleasedHeapsKept = 256;

DescriptorRanges& GetDescriptorRanges() {
    // Allocated and not deleted, so that a heap released during static destruction still finds the
    // lock and the map.
    static DescriptorRanges* ranges = new DescriptorRanges();
    return *ranges;
}

// The live heap's range that starts last at or before `start`, the only one that can hold it (the
// ranges do not overlap); null when none does. The ranges' lock is held.
const std::pair<const std::pair<uintptr_t, uintptr_t>, DescriptorHeap*>* RangeAtLocked(
    const DescriptorRanges& live,
    uintptr_t start) {
    // The largest possible end makes the key sort after a range that begins exactly at `start`.
    // With ranges [100, 200) and [300, 400), a start of 300 steps back to the second. A start of
    // 250 steps back to the first, which does not hold it, so callers must still check the end.
    auto after = live.ranges.upper_bound({start, std::numeric_limits<uintptr_t>::max()});
    if (after == live.ranges.begin()) {
        return nullptr;
    }
    return &*std::prev(after);
}

uint64_t AlignUp(uint64_t value, uint64_t alignment) {
    // Rounds up in integer arithmetic: 100 to a multiple of 64 is 163 / 64 = 2, giving 128, while
    // 64 stays 64. The alignment must not be zero.
    return (value + alignment - 1) / alignment * alignment;
}

// Indexed by the heap type's numeric value, so the order must follow the enumeration. The array's
// size is also the bound that tells a known type from an unknown one.
constexpr UINT kIncrements[] = {
    64,  // D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV
    32,  // D3D12_DESCRIPTOR_HEAP_TYPE_SAMPLER
    32,  // D3D12_DESCRIPTOR_HEAP_TYPE_RTV
    32,  // D3D12_DESCRIPTOR_HEAP_TYPE_DSV
};

}  // namespace

bool IsLiveDescriptorRange(SIZE_T start, uint64_t size) {
    DescriptorRanges& live = GetDescriptorRanges();
    std::lock_guard<std::mutex> lock(live.mutex);
    const auto* at = RangeAtLocked(live, start);
    // The start is compared with the end before the subtraction, which would otherwise wrap. An
    // empty range exactly at a heap's end counts as live.
    return at != nullptr && start <= at->first.second && size <= at->first.second - start;
}

namespace {

const char* DescriptorHeapTypeName(D3D12_DESCRIPTOR_HEAP_TYPE type) {
    switch (type) {
        case D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV:
            return "D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV";
        case D3D12_DESCRIPTOR_HEAP_TYPE_SAMPLER:
            return "D3D12_DESCRIPTOR_HEAP_TYPE_SAMPLER";
        case D3D12_DESCRIPTOR_HEAP_TYPE_RTV:
            return "D3D12_DESCRIPTOR_HEAP_TYPE_RTV";
        case D3D12_DESCRIPTOR_HEAP_TYPE_DSV:
            return "D3D12_DESCRIPTOR_HEAP_TYPE_DSV";
        default:
            return "unknown";
    }
}

}  // namespace

// What is wrong with `count` descriptors of `type` from a CPU handle, or empty when they are in a
// live heap of that type, from one of its descriptors.
std::string DescriptorRangeFault(SIZE_T handle, uint64_t count, D3D12_DESCRIPTOR_HEAP_TYPE type) {
    // No descriptors from the handle: the heap that holds the handle itself.
    ComPtr<DescriptorHeap> heap = FindDescriptorHeap(handle, 0);
    // The checks run from the broadest to the narrowest, so the message names the first thing that
    // is wrong: no heap, wrong type, off a boundary, then too long.
    if (heap == nullptr) {
        return IsInReleasedDescriptorHeap(handle) ? "the handle is in a released descriptor heap"
                                                  : "the handle is in no descriptor heap";
    }
    if (heap->Desc().Type != type) {
        return absl::StrFormat("the handle is in a heap of type %s where %s is needed",
                               DescriptorHeapTypeName(heap->Desc().Type),
                               DescriptorHeapTypeName(type));
    }
    uint64_t offset = handle - heap->GetCPUDescriptorHandleForHeapStart().ptr;
    if (offset % heap->Increment() != 0) {
        return absl::StrFormat(
            "the handle is %u bytes from the heap's start, not on a boundary of its descriptors "
            "of %u bytes",
            offset, heap->Increment());
    }
    // In a sampler heap of 4 descriptors of 32 bytes, a handle at byte 96 with a count of 2 needs
    // 64 bytes where 32 are left, so the lookup gives null.
    if (FindDescriptorHeap(handle, count) == nullptr) {
        return absl::StrFormat("%u descriptors from the handle reach past the end of its heap",
                               count);
    }
    return "";
}

// Gives the live heap that holds the handle and `count` descriptors after it, with a reference of
// its own, or null. A handle at the heap's end is refused even for a count of zero, unlike in
// IsLiveDescriptorRange.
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
    // Attach takes over the reference that TryAddRef gained; when that fails, `found` stays null
    // and the heap counts as gone.
    if (at->second->TryAddRef()) {
        found.Attach(at->second);
    }
    return found;
}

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
    DescriptorRanges& live = GetDescriptorRanges();
    std::lock_guard<std::mutex> lock(live.mutex);
    auto start = reinterpret_cast<uintptr_t>(descriptors_.data());
    // The destructor rebuilds this key from `descriptors_`, so the storage must not be resized or
    // reallocated during the heap's life.
    live.ranges[{start, start + descriptors_.size()}] = this;
    // The allocator may reuse a released heap's memory. A released range that overlaps the new
    // storage, even in part, is dropped whole, so that its addresses are no longer named as
    // released.
    std::erase_if(live.released, [&](const std::pair<uintptr_t, uintptr_t>& released) {
        return released.first < start + descriptors_.size() && start < released.second;
    });
}

DescriptorHeap::~DescriptorHeap() {
    DescriptorRanges& live = GetDescriptorRanges();
    // This body runs before `descriptors_` is freed, so the range leaves the map while its memory
    // still belongs to this heap.
    std::lock_guard<std::mutex> lock(live.mutex);
    auto start = reinterpret_cast<uintptr_t>(descriptors_.data());
    live.ranges.erase({start, start + descriptors_.size()});
    // Makes room by forgetting the oldest range, which keeps the list at no more than
    // kReleasedHeapsKept entries.
    if (live.released.size() == kReleasedHeapsKept) {
        live.released.erase(live.released.begin());
    }
    live.released.push_back({start, start + descriptors_.size()});
}

bool DescriptorHeap::HoldsGpuRange(uint64_t gpu_handle, uint64_t count) const {
    // Each comparison makes the next subtraction valid: the handle is not below the start, then
    // its offset is not beyond the size, so neither difference can wrap.
    return IsShaderVisible() && gpu_handle >= gpu_start_ &&
           gpu_handle - gpu_start_ <= descriptors_.size() &&
           count * increment_ <= descriptors_.size() - (gpu_handle - gpu_start_);
}

D3D12_DESCRIPTOR_HEAP_DESC DescriptorHeap::GetDesc() {
    return desc_;
}

D3D12_CPU_DESCRIPTOR_HANDLE DescriptorHeap::GetCPUDescriptorHandleForHeapStart() {
    // The CPU handle is the storage's own host address, which is why handles can be looked up in
    // the address ranges and copied through directly.
    return {reinterpret_cast<SIZE_T>(descriptors_.data())};
}

D3D12_GPU_DESCRIPTOR_HANDLE DescriptorHeap::GetGPUDescriptorHandleForHeapStart() {
    return {gpu_start_};
}

// --- Device: descriptor heaps and copies ---------------------------------------------------------

HRESULT Device::CreateDescriptorHeap(const D3D12_DESCRIPTOR_HEAP_DESC* desc,
                                     REFIID riid,
                                     void** out) {
    // The cast to unsigned turns a negative type into a large number, so one comparison rejects
    // both ends. Refusing zero descriptors also keeps empty ranges out of the map.
    if (desc == nullptr || out == nullptr ||
        static_cast<uint32_t>(desc->Type) >= std::size(kIncrements) || desc->NumDescriptors == 0) {
        return E_INVALIDARG;
    }
    if (HRESULT result = Runtime::Get().GetSettings().create_descriptor_heap_result;
        FAILED(result)) {
        return result;
    }
    UINT increment = kIncrements[desc->Type];
    uint64_t gpu_start = 0;
    // Only shader-visible heaps take GPU addresses; the others keep a start of 0. The lock keeps
    // two threads from being given the same addresses.
    if (desc->Flags & D3D12_DESCRIPTOR_HEAP_FLAG_SHADER_VISIBLE) {
        std::lock_guard<std::mutex> lock(mutex_);
        gpu_start = next_gpu_address_;
        // The next address moves by whole 64 KiB steps: 1000 descriptors of 64 bytes are 64000
        // bytes and take 65536, while 1025 are 65600 bytes and take 131072.
        next_gpu_address_ += AlignUp(uint64_t{desc->NumDescriptors} * increment,
                                     D3D12_DEFAULT_RESOURCE_PLACEMENT_ALIGNMENT);
    }
    DescriptorHeap* heap;
    // The heap's storage is allocated in its constructor, and an exception must not cross the COM
    // interface, so running out of memory becomes a result code.
    try {
        heap = new DescriptorHeap(this, *desc, increment, gpu_start);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    return HandOut(static_cast<ID3D12DescriptorHeap*>(heap), riid, out);
}

UINT Device::GetDescriptorHandleIncrementSize(D3D12_DESCRIPTOR_HEAP_TYPE type) {
    // An unknown type gives 0, which CopyDescriptorRange treats as nothing to copy.
    return static_cast<uint32_t>(type) < std::size(kIncrements) ? kIncrements[type] : 0;
}

// Copies one contiguous run for both public copy methods, with `method` naming the caller in
// reports. Returns false when nothing was copied because a range was refused.
bool Device::CopyDescriptorRange(const char* method,
                                 D3D12_CPU_DESCRIPTOR_HANDLE destination,
                                 D3D12_CPU_DESCRIPTOR_HANDLE source,
                                 UINT count,
                                 D3D12_DESCRIPTOR_HEAP_TYPE type) {
    uint64_t bytes = uint64_t{count} * GetDescriptorHandleIncrementSize(type);
    // A count of zero or an unknown type succeeds without the handles being looked at.
    if (bytes == 0) {
        return true;
    }
    // The destination is checked first, and the first fault ends the copy, so one call reports at
    // most one side.
    for (auto [side, handle] :
         {std::pair{"destination", destination.ptr}, std::pair{"source", source.ptr}}) {
        std::string fault = DescriptorRangeFault(handle, count, type);
        if (!fault.empty()) {
            Report(D3D12_MESSAGE_ID_COPY_DESCRIPTORS_INVALID_RANGES,
                   absl::StrFormat("invalid descriptor: ID3D12Device::%s: the %s range: %s", method,
                                   side, fault));
            return false;
        }
    }
    // The references taken during the checks have been dropped by now, so both ranges are looked
    // up again. One that is no longer live ends the copy without a report.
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
    // The totals are 64-bit because a sum of several UINT sizes could wrap and make unequal sides
    // look equal.
    uint64_t destination_total = 0;
    uint64_t source_total = 0;
    for (UINT i = 0; i < destination_range_count; ++i) {
        destination_total += size_of(destination_sizes, i);
    }
    for (UINT i = 0; i < source_range_count; ++i) {
        source_total += size_of(source_sizes, i);
    }
    // Unequal totals are refused before the first copy, so no descriptors are written in that
    // case.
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
    // Each pass copies the longest run that stays within the current range on both sides.
    // Destination sizes {3, 1} and source sizes {2, 2} give runs of 2, 1 and 1: the first finishes
    // a source range, the second a destination range, the third both.
    while (destination_index < destination_range_count && source_index < source_range_count) {
        uint64_t destination_left =
            size_of(destination_sizes, destination_index) - destination_done;
        uint64_t source_left = size_of(source_sizes, source_index) - source_done;
        uint64_t count = std::min(destination_left, source_left);
        // A range of size zero gives a count of zero; the copy is skipped, but the steps below
        // still move past that range, so the loop goes on.
        if (count != 0 &&
            !CopyDescriptorRange(
                "CopyDescriptors",
                {destination_starts[destination_index].ptr + destination_done * increment},
                {source_starts[source_index].ptr + source_done * increment},
                static_cast<UINT>(count), type)) {
            // Runs copied before the refused one stay in place.
            return;
        }
        destination_done += count;
        source_done += count;
        // The done counts are offsets within the current range, so they start again at zero when
        // the index moves on.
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

}  // namespace vorn::platform::d3d_standin
