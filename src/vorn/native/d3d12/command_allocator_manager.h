// CommandAllocatorManager: a pool of at most 32 command allocators, recycled by completed serial.

#ifndef SRC_VORN_NATIVE_D3D12_COMMAND_ALLOCATOR_MANAGER_H_
#define SRC_VORN_NATIVE_D3D12_COMMAND_ALLOCATOR_MANAGER_H_

#include <array>
#include <bitset>
#include <cstdint>
#include <deque>
#include <utility>
#include <vector>

#include "vorn/native/error.h"
#include "vorn/native/execution_queue.h"
#include "vorn/platform/d3d_headers/d3d_headers.h"

namespace vorn::native::d3d12 {

class Device;

/// Allocators are created lazily in slot order; each one is reserved under the pending serial
/// and becomes free again when that serial has completed.
class CommandAllocatorManager {
  public:
    static constexpr uint32_t kMaxCommandAllocators = 32;

    explicit CommandAllocatorManager(Device* device);
    ~CommandAllocatorManager();

    /// Blocks on the oldest serial in flight when every allocator is in use. The allocator stays
    /// owned by the manager.
    ResultOrError<ID3D12CommandAllocator*> ReserveCommandAllocator();
    /// Resets and frees every allocator whose serial is at or below `completed`.
    MaybeError Tick(ExecutionSerial completed);

  private:
    struct InFlight {
        ExecutionSerial serial;
        std::vector<std::pair<ComPtr<ID3D12CommandAllocator>, uint32_t>> allocators;
    };

    Device* device_;
    uint32_t allocator_count_ = 0;
    std::array<ComPtr<ID3D12CommandAllocator>, kMaxCommandAllocators> allocators_;
    std::bitset<kMaxCommandAllocators> free_;
    std::deque<InFlight> in_flight_;
};

}  // namespace vorn::native::d3d12

#endif  // SRC_VORN_NATIVE_D3D12_COMMAND_ALLOCATOR_MANAGER_H_
