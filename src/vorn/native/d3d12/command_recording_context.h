// CommandRecordingContext: the one open command list of the next submit, and what it keeps alive.

#ifndef SRC_VORN_NATIVE_D3D12_COMMAND_RECORDING_CONTEXT_H_
#define SRC_VORN_NATIVE_D3D12_COMMAND_RECORDING_CONTEXT_H_

#include <cstdint>
#include <string>
#include <vector>

#include "vorn/common/ref_counted.h"
#include "vorn/native/error.h"
#include "vorn/native/execution_queue.h"
#include "vorn/platform/d3d_headers/d3d_headers.h"

namespace vorn::native {
class BufferBase;
}  // namespace vorn::native

namespace vorn::native::d3d12 {

class CommandAllocatorManager;
class Device;
class Pageable;
class Texture;

/// The host's and the queue's clocks at one execution, for a trace to line them up.
struct DetailedTiming {
    uint32_t year = 0;
    uint32_t month = 0;
    uint32_t day = 0;
    uint32_t hour = 0;
    uint32_t minute = 0;
    uint32_t second = 0;
    uint32_t milliseconds = 0;
    uint64_t fileTime = 0;
    uint64_t cpuTimestamp = 0;
    uint64_t gpuTimestamp = 0;
    uint64_t cpuFrequency = 0;
    uint64_t gpuFrequency = 0;
};
/// The text of the timing trace event.
std::string DetailedTimingText(const DetailedTiming& timing);

class CommandRecordingContext {
  public:
    CommandRecordingContext();
    ~CommandRecordingContext();

    /// Reserves an allocator and resets the list onto it, or creates the list the first time.
    MaybeError Open(ID3D12Device* device, CommandAllocatorManager* allocators);
    /// Closes and executes the list on the device's queue; nothing when it is not open. The
    /// caller signals the serial afterwards.
    MaybeError ExecuteCommandList(Device* device);
    /// Drops the list and everything collected, without executing.
    void Release();

    void AddToTempBuffers(Ref<BufferBase> buffer);
    /// Lists a heap used at `serial` once per submit, to be made resident before execution.
    void RecordHeapUse(Pageable* heap, ExecutionSerial serial);
    /// An imported texture the list uses: synchronised with its other users around execution.
    void AddToSharedTextureList(Texture* texture);

    ID3D12GraphicsCommandList* GetCommandList() const { return command_list_.Get(); }
    ID3D12GraphicsCommandList4* GetCommandList4() const { return command_list4_.Get(); }
    bool IsOpen() const { return is_open_; }
    bool NeedsSubmit() const { return needs_submit_; }
    void SetNeedsSubmit() { needs_submit_ = true; }

  private:
    /// With "record_detailed_timing_in_trace_events": the clocks at this execution, as a trace
    /// event when tracing.
    void RecordDetailedTiming(Device* device);

    ComPtr<ID3D12GraphicsCommandList> command_list_;
    ComPtr<ID3D12GraphicsCommandList4> command_list4_;
    bool is_open_ = false;
    bool needs_submit_ = false;
    std::vector<Ref<BufferBase>> temp_buffers_;
    std::vector<Pageable*> heaps_pending_usage_;
    std::vector<Ref<Texture>> shared_textures_;
};

}  // namespace vorn::native::d3d12

#endif  // SRC_VORN_NATIVE_D3D12_COMMAND_RECORDING_CONTEXT_H_
