// ResidencyManager: keeps the heaps the device uses within the memory budget DXGI grants.

#include "vorn/native/d3d12/residency_manager.h"

#include <algorithm>
#include <utility>

#include "vorn/native/d3d/d3d_error.h"
#include "vorn/native/d3d12/device_d3d12.h"
#include "vorn/native/d3d12/physical_device_d3d12.h"
#include "vorn/native/queue.h"
#include "vorn/native/toggles.h"

namespace vorn::native::d3d12 {
namespace {

// What one more round of eviction asks for when MakeResident fails although the budget
// allowed it.
constexpr uint64_t kRetryEvictionBytes = 50'000'000;

}  // namespace

// Tracks heaps per memory segment and evicts the least recently submitted ones when a request
// would reach the segment's budget. Creation, locking and submission all go through
// EnsureCanMakeResident, which refreshes usage from DXGI, takes heaps off the head of the
// segment's LRU and evicts them in one call. Membership in the LRU and the lock count together
// encode a heap's state, so each path updates them along with the residency calls. A heap stamped
// with the pending serial stops eviction, which protects the submit being assembled.
Pageable::Pageable(ComPtr<ID3D12Pageable> pageable, MemorySegment segment, uint64_t size)
    : pageable_(std::move(pageable)), segment_(segment), size_(size) {}

Pageable::~Pageable() = default;

ResidencyManager::ResidencyManager(Device* device)
    : device_(device), enabled_(device->IsToggleEnabled(Toggle::UseD3D12ResidencyManagement)) {
    // The segment groups must be set before the refresh, since UpdateSegment passes them to the
    // DXGI query.
    local_.dxgiSegment = DXGI_MEMORY_SEGMENT_GROUP_LOCAL;
    non_local_.dxgiSegment = DXGI_MEMORY_SEGMENT_GROUP_NON_LOCAL;
    RefreshMemoryInfo();
}

ResidencyManager::~ResidencyManager() {
    // Heaps that outlive the manager must not point into its lists.
    for (MemorySegmentInfo* segment : {&local_, &non_local_}) {
        while (!segment->lru.empty()) {
            segment->lru.head()->RemoveFromList();
        }
    }
}

ResidencyManager::MemorySegmentInfo* ResidencyManager::GetSegment(MemorySegment segment) {
    return segment == MemorySegment::Local ? &local_ : &non_local_;
}

const ResidencyManager::MemorySegmentInfo& ResidencyManager::GetSegmentInfo(
    MemorySegment segment) const {
    return segment == MemorySegment::Local ? local_ : non_local_;
}

void ResidencyManager::UpdateSegment(MemorySegmentInfo* segment) {
    DXGI_QUERY_VIDEO_MEMORY_INFO info = {};
    IDXGIAdapter3* adapter =
        static_cast<PhysicalDevice*>(device_->GetPhysicalDevice())->GetDXGIAdapter();
    // A failed query leaves zeros: every request then counts as over budget and evicts what it
    // can, which is safe.
    if (FAILED(adapter->QueryVideoMemoryInfo(0, segment->dxgiSegment, &info))) {
        info = {};
    }
    // The full request is kept in externalRequest and capped again at each update, so the granted
    // part follows the budget. With a 20 MiB budget, a request for 30 MiB is granted 10 MiB. The
    // cap also keeps the subtraction from the budget below from wrapping.
    segment->externalReservation = std::min(segment->externalRequest, info.Budget / 2);
    // The inner minimum stops the unsigned subtraction at zero when the reservation exceeds
    // current usage.
    segment->usage = info.CurrentUsage - std::min(info.CurrentUsage, segment->externalReservation);
    // A frozen budget stays put while usage and reservation still follow the query. Otherwise 5%
    // is held back: 20 MiB with 4 MiB reserved gives 95% of 16 MiB, about 15.2 MiB.
    if (!budget_frozen_) {
        float budget = static_cast<float>(info.Budget - segment->externalReservation) * 0.95f;
        segment->budget = static_cast<uint64_t>(budget);
    }
}

void ResidencyManager::RefreshMemoryInfo() {
    UpdateSegment(&local_);
    if (!device_->GetDeviceInfo().isUma) {
        UpdateSegment(&non_local_);
    }
}

uint64_t ResidencyManager::SetExternalReservation(MemorySegment segment, uint64_t requested) {
    MemorySegmentInfo* info = GetSegment(segment);
    info->externalRequest = requested;
    UpdateSegment(info);
    return info->externalReservation;
}

void ResidencyManager::FreezeBudget(uint64_t extra_bytes) {
    budget_frozen_ = true;
    // The flag is already set, so this refreshes usage without touching the budgets, which are
    // then derived from that usage.
    RefreshMemoryInfo();
    local_.budget = local_.usage + extra_bytes;
    if (!device_->GetDeviceInfo().isUma) {
        non_local_.budget = non_local_.usage + extra_bytes;
    }
}

MaybeError ResidencyManager::LockAllocation(Pageable* pageable) {
    if (!enabled_) {
        return {};
    }
    // Neither listed nor locked means evicted, so the heap has to be made resident first. A
    // failure returns before the lock is counted.
    if (!pageable->IsInLRU() && !pageable->IsResidencyLocked()) {
        ID3D12Pageable* native = pageable->GetD3D12Pageable();
        VORN_TRY(MakeAllocationsResident(GetSegment(pageable->GetMemorySegment()),
                                         pageable->GetSize(), 1, &native));
    }
    // Off the list, a locked heap cannot be picked for eviction.
    if (pageable->IsInLRU()) {
        pageable->RemoveFromList();
    }
    pageable->IncrementResidencyLock();
    return {};
}

void ResidencyManager::UnlockAllocation(Pageable* pageable) {
    if (!enabled_ || !pageable->IsResidencyLocked()) {
        return;
    }
    // Locks nest: only the release that brings the count to zero puts the heap back in the LRU.
    pageable->DecrementResidencyLock();
    if (pageable->IsResidencyLocked()) {
        return;
    }
    GetSegment(pageable->GetMemorySegment())->lru.Append(pageable);
}

void ResidencyManager::AppendToLRU(Pageable* pageable) {
    if (!enabled_ || pageable->IsInLRU()) {
        return;
    }
    GetSegment(pageable->GetMemorySegment())->lru.Append(pageable);
}

MaybeError ResidencyManager::EnsureCanAllocate(uint64_t size, MemorySegment segment) {
    if (!enabled_) {
        return {};
    }
    // Success does not promise that the bytes fit: eviction may stop early when no heap qualifies,
    // and the amount freed is dropped here.
    VORN_TRY_ASSIGN(uint64_t evicted, EnsureCanMakeResident(size, GetSegment(segment)));
    (void)evicted;
    return {};
}

ResultOrError<uint64_t> ResidencyManager::EnsureCanMakeResident(uint64_t size,
                                                                MemorySegmentInfo* segment) {
    UpdateSegment(segment);
    uint64_t needed = segment->usage + size;
    if (needed < segment->budget) {
        return uint64_t{0};
    }
    // With a 19 MiB budget, 16 MiB used and 4 MiB requested, the target is 1 MiB; evicting one 4
    // MiB heap meets it and 4 MiB is returned.
    uint64_t target = needed - segment->budget;
    uint64_t evicted = 0;
    std::vector<ID3D12Pageable*> to_evict;
    while (evicted < target) {
        VORN_TRY_ASSIGN(Pageable * pageable, RemoveSingleEntryFromLRU(segment));
        // Running out of candidates is not an error; the caller sees a smaller total than the
        // target.
        if (pageable == nullptr) {
            break;
        }
        evicted += pageable->GetSize();
        to_evict.push_back(pageable->GetD3D12Pageable());
    }
    if (!to_evict.empty()) {
        VORN_TRY(d3d::CheckHRESULTImpl(
            device_->GetD3D12Device()->Evict(static_cast<UINT>(to_evict.size()), to_evict.data()),
            "Evicting resident heaps to free memory"));
    }
    return evicted;
}

ResultOrError<Pageable*> ResidencyManager::RemoveSingleEntryFromLRU(MemorySegmentInfo* segment) {
    if (segment->lru.empty()) {
        return static_cast<Pageable*>(nullptr);
    }
    Pageable* head = segment->lru.head()->value();
    // The heaps of the submit being made are newest; evicting them would undo it.
    if (head->GetLastSubmission() == device_->GetPendingCommandSerial()) {
        return static_cast<Pageable*>(nullptr);
    }
    // The GPU may still be using the heap until its last submission completes, so eviction blocks
    // on that serial. The heap leaves the list only after the wait succeeds.
    if (head->GetLastSubmission() > device_->GetQueue()->GetCompletedSerial()) {
        VORN_TRY(device_->WaitForSerial(head->GetLastSubmission()));
    }
    head->RemoveFromList();
    return head;
}

MaybeError ResidencyManager::MakeAllocationsResident(MemorySegmentInfo* segment,
                                                     uint64_t size,
                                                     uint32_t count,
                                                     ID3D12Pageable* const* pageables) {
    VORN_TRY_ASSIGN(uint64_t evicted, EnsureCanMakeResident(size, segment));
    (void)evicted;
    // Each failure evicts more before trying again. A round that frees nothing ends the loop with
    // an error, so it cannot spin forever.
    while (FAILED(device_->GetD3D12Device()->MakeResident(count, pageables))) {
        VORN_TRY_ASSIGN(evicted, EnsureCanMakeResident(kRetryEvictionBytes, segment));
        if (evicted == 0) {
            return VORN_OUT_OF_MEMORY_ERROR(
                "MakeResident has failed due to excessive video memory usage.");
        }
    }
    return {};
}

MaybeError ResidencyManager::MakeSubmittedHeapsResident(Pageable* const* heaps, size_t count) {
    if (!enabled_) {
        return {};
    }
    uint64_t local_size = 0;
    uint64_t non_local_size = 0;
    std::vector<ID3D12Pageable*> local_heaps;
    std::vector<ID3D12Pageable*> non_local_heaps;
    ExecutionSerial pending = device_->GetPendingCommandSerial();
    for (size_t index = 0; index < count; ++index) {
        Pageable* heap = heaps[index];
        if (heap->IsResidencyLocked()) {
            continue;
        }
        // A listed heap is already resident and just moves to the tail. This also covers
        // duplicates: the first occurrence of an evicted heap appends it, so a second one finds it
        // listed and does not count its size twice.
        if (heap->IsInLRU()) {
            heap->RemoveFromList();
        } else if (heap->GetMemorySegment() == MemorySegment::Local) {
            local_size += heap->GetSize();
            local_heaps.push_back(heap->GetD3D12Pageable());
        } else {
            non_local_size += heap->GetSize();
            non_local_heaps.push_back(heap->GetD3D12Pageable());
        }
        // Stamping and appending come before the MakeResident calls below, so evictions made for
        // this submit stop at its own heaps.
        heap->SetLastSubmission(pending);
        GetSegment(heap->GetMemorySegment())->lru.Append(heap);
    }
    // A zero size means no heap of this segment was evicted, and the call is skipped. An error
    // here returns before the non-local segment is handled.
    if (local_size != 0) {
        VORN_TRY(MakeAllocationsResident(
            &local_, local_size, static_cast<uint32_t>(local_heaps.size()), local_heaps.data()));
    }
    if (non_local_size != 0) {
        VORN_TRY(MakeAllocationsResident(&non_local_, non_local_size,
                                         static_cast<uint32_t>(non_local_heaps.size()),
                                         non_local_heaps.data()));
    }
    return {};
}

}  // namespace vorn::native::d3d12
