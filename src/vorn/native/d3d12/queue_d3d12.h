// Queue: the Direct3D 12 queue: submits record into the device's pending command list.

#ifndef SRC_VORN_NATIVE_D3D12_QUEUE_D3D12_H_
#define SRC_VORN_NATIVE_D3D12_QUEUE_D3D12_H_

#include "vorn/native/queue.h"

namespace vorn::native::d3d12 {

// Adapts the frontend's queue interface to the device, which holds the command queue, the pending
// list and the serials, so the queue has no fields of its own.
class Device;

class Queue final : public QueueBase {
  public:
    static Ref<Queue> Create(Device* device, const WGPUQueueDescriptor* descriptor);

    void ForceEventualFlushOfCommands() override;
    MaybeError WaitForIdleForDestruction() override;
    bool HasPendingCommands() const override;

  private:
    Queue(Device* device, const WGPUQueueDescriptor* descriptor);
    ~Queue() override;

    Device* GetD3D12Device() const;
    void SetLabelImpl() override;
    ResultOrError<ExecutionSerial> CheckAndUpdateCompletedSerials() override;
    // Records the buffers in array order and stops at the first that fails, releasing the pending
    // context before returning the error.
    MaybeError SubmitImpl(uint32_t command_count, CommandBufferBase* const* commands) override;
};

}  // namespace vorn::native::d3d12

#endif  // SRC_VORN_NATIVE_D3D12_QUEUE_D3D12_H_
