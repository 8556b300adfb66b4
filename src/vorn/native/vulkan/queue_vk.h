// The Vulkan queue: records submitted command buffers into the device's context and submits it.

#ifndef SRC_VORN_NATIVE_VULKAN_QUEUE_VK_H_
#define SRC_VORN_NATIVE_VULKAN_QUEUE_VK_H_

#include <memory>

#include "vorn/native/queue.h"

namespace vorn::native::vulkan {

class Device;

/// Holds no Vulkan object: the `VkQueue` belongs to the device, which also answers the serial
/// bookkeeping.
class Queue final : public QueueBase {
  public:
    static Ref<Queue> Create(Device* device, const WGPUQueueDescriptor* descriptor);

    void ForceEventualFlushOfCommands() override;
    MaybeError WaitForIdleForDestruction() override;
    bool HasPendingCommands() const override;
    std::unique_ptr<SerialWait> PrepareSerialWait(ExecutionSerial serial) override;

  protected:
    ~Queue() override;

  private:
    Queue(Device* device, const WGPUQueueDescriptor* descriptor);

    Device* GetVulkanDevice() const;
    ResultOrError<ExecutionSerial> CheckAndUpdateCompletedSerials() override;
    MaybeError SubmitImpl(uint32_t command_count, CommandBufferBase* const* commands) override;
    void SetLabelImpl() override;
};

}  // namespace vorn::native::vulkan

#endif  // SRC_VORN_NATIVE_VULKAN_QUEUE_VK_H_
