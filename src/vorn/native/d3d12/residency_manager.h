// ResidencyManager: keeps the heaps the device uses within the memory budget DXGI grants.

#ifndef SRC_VORN_NATIVE_D3D12_RESIDENCY_MANAGER_H_
#define SRC_VORN_NATIVE_D3D12_RESIDENCY_MANAGER_H_

#include <cstdint>
#include <vector>

#include "vorn/common/linked_list.h"
#include "vorn/native/error.h"
#include "vorn/native/execution_queue.h"
#include "vorn/platform/d3d_headers/d3d_headers.h"

namespace vorn::native::d3d12 {

class Device;

enum class MemorySegment : uint32_t {
    Local = 0,
    NonLocal = 1,
};

/// A heap whose residency the manager tracks. It is in its segment's LRU exactly when it is
/// resident and not locked; a locked one is resident and in no list; an evicted one is in no
/// list and not locked.
class Pageable : public LinkNode<Pageable> {
  public:
    Pageable(ComPtr<ID3D12Pageable> pageable, MemorySegment segment, uint64_t size);
    virtual ~Pageable();

    ID3D12Pageable* GetD3D12Pageable() const { return pageable_.Get(); }
    bool IsInLRU() const { return IsInList(); }
    ExecutionSerial GetLastUsage() const { return last_usage_; }
    void SetLastUsage(ExecutionSerial serial) { last_usage_ = serial; }
    ExecutionSerial GetLastSubmission() const { return last_submission_; }
    void SetLastSubmission(ExecutionSerial serial) { last_submission_ = serial; }
    MemorySegment GetMemorySegment() const { return segment_; }
    uint64_t GetSize() const { return size_; }
    void IncrementResidencyLock() { ++lock_count_; }
    void DecrementResidencyLock() { --lock_count_; }
    bool IsResidencyLocked() const { return lock_count_ != 0; }

  private:
    ComPtr<ID3D12Pageable> pageable_;
    ExecutionSerial last_usage_ = 0;
    ExecutionSerial last_submission_ = 0;
    MemorySegment segment_;
    uint32_t lock_count_ = 0;
    uint64_t size_;
};

class ResidencyManager {
  public:
    struct MemorySegmentInfo {
        DXGI_MEMORY_SEGMENT_GROUP dxgiSegment = DXGI_MEMORY_SEGMENT_GROUP_LOCAL;
        /// Head first: the least recently submitted.
        LinkedList<Pageable> lru;
        uint64_t budget = 0;
        uint64_t usage = 0;
        uint64_t externalReservation = 0;
        uint64_t externalRequest = 0;
    };

    explicit ResidencyManager(Device* device);
    ~ResidencyManager();

    MaybeError LockAllocation(Pageable* pageable);
    void UnlockAllocation(Pageable* pageable);
    /// For a heap or committed resource just created, which is resident.
    void AppendToLRU(Pageable* pageable);
    /// Evicts what it must so that `size` more bytes fit in the segment's budget.
    MaybeError EnsureCanAllocate(uint64_t size, MemorySegment segment);
    /// Makes the evicted heaps of a list resident before it executes, and moves every unlocked
    /// one to the tail of its LRU with the pending serial.
    MaybeError MakeSubmittedHeapsResident(Pageable* const* heaps, size_t count);
    void RefreshMemoryInfo();

    uint64_t SetExternalReservation(MemorySegment segment, uint64_t requested);
    void FreezeBudget(uint64_t extra_bytes);
    const MemorySegmentInfo& GetSegmentInfo(MemorySegment segment) const;

  private:
    MemorySegmentInfo* GetSegment(MemorySegment segment);
    void UpdateSegment(MemorySegmentInfo* segment);
    ResultOrError<uint64_t> EnsureCanMakeResident(uint64_t size, MemorySegmentInfo* segment);
    MaybeError MakeAllocationsResident(MemorySegmentInfo* segment,
                                       uint64_t size,
                                       uint32_t count,
                                       ID3D12Pageable* const* pageables);
    ResultOrError<Pageable*> RemoveSingleEntryFromLRU(MemorySegmentInfo* segment);

    Device* device_;
    bool enabled_;
    bool budget_frozen_ = false;
    MemorySegmentInfo local_;
    MemorySegmentInfo non_local_;
};

}  // namespace vorn::native::d3d12

#endif  // SRC_VORN_NATIVE_D3D12_RESIDENCY_MANAGER_H_
