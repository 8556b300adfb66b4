// Queue: the Direct3D 11 queue: submits and writes run at once on the immediate context.

#ifndef SRC_VORN_NATIVE_D3D11_QUEUE_D3D11_H_
#define SRC_VORN_NATIVE_D3D11_QUEUE_D3D11_H_

#include "vorn/native/queue.h"

namespace vorn::native::d3d11 {

// Declares the queue as a thin layer over QueueBase: the overrides reach the device through
// GetD3D11Device, and the class has no fields. Construction goes through Create, since the
// constructor is private.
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

    // Casts the base class's device pointer; this holds because Create accepts a Direct3D 11
    // device only.
    Device* GetD3D11Device() const;
    ResultOrError<ExecutionSerial> CheckAndUpdateCompletedSerials() override;
    // Runs the commands in array order; stops at the first error, before the serial advances.
    MaybeError SubmitImpl(uint32_t command_count, CommandBufferBase* const* commands) override;
    MaybeError WriteBufferImpl(BufferBase* buffer,
                               uint64_t buffer_offset,
                               const void* data,
                               size_t size) override;
    MaybeError WriteTextureImpl(const WGPUImageCopyTexture& destination,
                                const void* data,
                                const WGPUTextureDataLayout& data_layout,
                                const WGPUExtent3D& write_size) override;
};

}  // namespace vorn::native::d3d11

#endif  // SRC_VORN_NATIVE_D3D11_QUEUE_D3D11_H_
