// CommandAllocatorManager: a pool of at most 32 command allocators, recycled by completed serial.

#include "vorn/native/d3d12/command_allocator_manager.h"

#include "vorn/native/d3d/d3d_error.h"
#include "vorn/native/d3d12/device_d3d12.h"

namespace vorn::native::d3d12 {

// Marks the 32 slots as free although allocators_ is still empty. A free bit means that the slot
// may be reserved, not that an allocator exists in it; allocator_count_ tells that.
CommandAllocatorManager::CommandAllocatorManager(Device* device) : device_(device) {
    free_.set();
}

CommandAllocatorManager::~CommandAllocatorManager() {
    in_flight_.clear();
    for (ComPtr<ID3D12CommandAllocator>& allocator : allocators_) {
        allocator.Reset();
    }
}

ResultOrError<ID3D12CommandAllocator*> CommandAllocatorManager::ReserveCommandAllocator() {
    if (free_.none()) {
        // The queue cannot be empty here, as a slot whose bit is cleared goes in flight in the
        // same call. Its front holds the serial that was queued first.
        ExecutionSerial oldest = in_flight_.front().serial;
        VORN_TRY(device_->WaitForSerial(oldest));
        VORN_TRY(Tick(oldest));
    }
    uint32_t index = 0;
    // Taking the lowest free slot fills allocators_ without gaps, so index can equal
    // allocator_count_ but not pass it.
    while (!free_.test(index)) {
        ++index;
    }
    if (index >= allocator_count_) {
        VORN_TRY(d3d::CheckHRESULTImpl(
            device_->GetD3D12Device()->CreateCommandAllocator(D3D12_COMMAND_LIST_TYPE_DIRECT,
                                                              IID_PPV_ARGS(&allocators_[index])),
            "D3D12 create command allocator"));
        ++allocator_count_;
    }
    free_.reset(index);
    ExecutionSerial pending = device_->GetPendingCommandSerial();
    if (in_flight_.empty() || in_flight_.back().serial != pending) {
        in_flight_.push_back({.serial = pending, .allocators = {}});
    }
    in_flight_.back().allocators.emplace_back(allocators_[index], index);
    return allocators_[index].Get();
}

MaybeError CommandAllocatorManager::Tick(ExecutionSerial completed) {
    size_t finished = 0;
    for (InFlight& entry : in_flight_) {
        if (entry.serial > completed) {
            break;
        }
        for (auto& [allocator, index] : entry.allocators) {
            // Null means that an earlier Tick reset and freed this allocator, then returned on a
            // later one's error before erasing the entry. Skipping it keeps a slot that may be
            // reserved again from being freed twice.
            if (allocator != nullptr) {
                VORN_TRY(
                    d3d::CheckHRESULTImpl(allocator->Reset(), "D3D12 reset command allocator"));
                free_.set(index);
                // Drops this entry's reference, unlike the D3D12 Reset above, which reclaims the
                // allocator's memory; allocators_ keeps its own reference.
                allocator.Reset();
            }
        }
        ++finished;
    }
    in_flight_.erase(in_flight_.begin(), in_flight_.begin() + finished);
    return {};
}

}  // namespace vorn::native::d3d12
