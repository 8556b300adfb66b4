// The Vulkan queue: records submitted command buffers into the device's context and submits it.

#include "vorn/native/vulkan/queue_vk.h"

#include "vorn/native/vulkan/command_buffer_vk.h"
#include "vorn/native/vulkan/device_vk.h"
#include "vorn/native/vulkan/utils_vk.h"
#include "vorn/platform/tracing.h"

namespace vorn::native::vulkan {

// Puts the queue interface in front of the device, which owns the recording context, the serials
// and the `VkQueue`. Most methods forward straight to the device. A submission takes the device's
// pending context, records each command buffer into it and then has the device submit the whole
// context at once.
Ref<Queue> Queue::Create(Device* device, const WGPUQueueDescriptor* descriptor) {
    Ref<Queue> queue = AcquireRef(new Queue(device, descriptor));
    // Runs after construction, because a virtual call from a base constructor would not reach this
    // override. The device must already have its `VkQueue`, which the label is put on.
    queue->SetLabelImpl();
    return queue;
}

Queue::Queue(Device* device, const WGPUQueueDescriptor* descriptor)
    : QueueBase(device, descriptor) {}

Queue::~Queue() = default;

Device* Queue::GetVulkanDevice() const {
    return static_cast<Device*>(GetDevice());
}

void Queue::ForceEventualFlushOfCommands() {
    GetVulkanDevice()->ForceEventualFlushOfCommands();
}

MaybeError Queue::WaitForIdleForDestruction() {
    return GetVulkanDevice()->WaitForIdleForDestruction();
}

bool Queue::HasPendingCommands() const {
    return GetVulkanDevice()->HasPendingCommands();
}

std::unique_ptr<SerialWait> Queue::PrepareSerialWait(ExecutionSerial serial) {
    return GetVulkanDevice()->PrepareSerialWait(serial);
}

ResultOrError<ExecutionSerial> Queue::CheckAndUpdateCompletedSerials() {
    return GetVulkanDevice()->CheckAndUpdateCompletedSerials();
}

MaybeError Queue::SubmitImpl(uint32_t command_count, CommandBufferBase* const* commands) {
    Device* device = GetVulkanDevice();
    platform::Platform* platform = device->GetPlatform();
    const unsigned char* trace_flag = VORN_TRACE_CATEGORY_FLAG(platform, kRecording);
    if (*trace_flag != 0) {
        platform::tracing::AddTraceEvent(platform, platform::tracing::kPhaseBegin, trace_flag,
                                         "CommandBufferVk::RecordCommands", 0, 0, nullptr, nullptr,
                                         nullptr, 0);
    }
    // Asking in the normal mode makes even an empty submission carry earlier staging writes.
    CommandRecordingContext* context = device->GetPendingRecordingContext(SubmitMode::Normal);
    // The buffers share one context and are recorded in array order, so they execute in the order
    // the caller gave. With a count of 0 the loop does nothing and the submission below still
    // happens.
    for (uint32_t index = 0; index < command_count; ++index) {
        // The downcast is unchecked: each entry must be a command buffer of this backend.
        VORN_TRY(static_cast<CommandBuffer*>(commands[index])->RecordCommands(context));
    }
    if (*trace_flag != 0) {
        platform::tracing::AddTraceEvent(platform, platform::tracing::kPhaseEnd, trace_flag,
                                         "CommandBufferVk::RecordCommands", 0, 0, nullptr, nullptr,
                                         nullptr, 0);
    }
    VORN_TRY(device->SubmitPendingCommands());
    return {};
}

void Queue::SetLabelImpl() {
    Device* device = GetVulkanDevice();
    // `VkQueue` is a dispatchable handle, a pointer, while the naming call takes a 64-bit integer,
    // hence the cast. The name lands on the device's own queue object.
    SetDebugNameInternal(device, VK_OBJECT_TYPE_QUEUE,
                         reinterpret_cast<uint64_t>(device->GetVkQueue()), "Vorn_Queue",
                         GetLabel());
}

}  // namespace vorn::native::vulkan
