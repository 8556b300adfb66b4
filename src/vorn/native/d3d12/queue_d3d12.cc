// Queue: the Direct3D 12 queue: submits record into the device's pending command list.

#include "vorn/native/d3d12/queue_d3d12.h"

#include "vorn/native/d3d12/command_buffer_d3d12.h"
#include "vorn/native/d3d12/device_d3d12.h"
#include "vorn/native/d3d12/utils_d3d12.h"

namespace vorn::native::d3d12 {

Ref<Queue> Queue::Create(Device* device, const WGPUQueueDescriptor* descriptor) {
    Ref<Queue> queue = AcquireRef(new Queue(device, descriptor));
    queue->SetLabelImpl();
    return queue;
}

void Queue::SetLabelImpl() {
    ApplyDebugName(GetDevice(), GetD3D12Device()->GetCommandQueue(), "Vorn_Queue", GetLabel());
}

Queue::Queue(Device* device, const WGPUQueueDescriptor* descriptor)
    : QueueBase(device, descriptor) {}

Queue::~Queue() = default;

Device* Queue::GetD3D12Device() const {
    return static_cast<Device*>(GetDevice());
}

void Queue::ForceEventualFlushOfCommands() {
    GetD3D12Device()->ForceEventualFlushOfCommands();
}

MaybeError Queue::WaitForIdleForDestruction() {
    return GetD3D12Device()->WaitForIdleForDestruction();
}

bool Queue::HasPendingCommands() const {
    return GetD3D12Device()->HasPendingCommands();
}

ResultOrError<ExecutionSerial> Queue::CheckAndUpdateCompletedSerials() {
    return GetD3D12Device()->CheckAndUpdateCompletedSerials();
}

MaybeError Queue::SubmitImpl(uint32_t command_count, CommandBufferBase* const* commands) {
    Device* device = GetD3D12Device();
    // Writes and staging copies recorded earlier were reported as done to the application, so
    // they go to the queue on their own first: a command buffer that fails to record must not
    // take them down with it, nor leave a half-recorded list behind to run later.
    // Each execution ends a serial of its own: the platform decays what an execution promoted
    // when it ends, and the resources' tracking sees that decay only across serials.
    if (command_count != 0 && device->HasOpenPendingCommands()) {
        VORN_TRY(device->SubmitPendingCommands());
        VORN_TRY(device->NextSerial());
    }
    VORN_TRY_ASSIGN(CommandRecordingContext * context, device->GetPendingCommandContext());
    for (uint32_t index = 0; index < command_count; ++index) {
        MaybeError recorded = static_cast<CommandBuffer*>(commands[index])->RecordCommands(context);
        if (recorded.IsError()) {
            context->Release();
            return recorded;
        }
    }
    VORN_TRY(device->SubmitPendingCommands());
    VORN_TRY(device->NextSerial());
    return {};
}

}  // namespace vorn::native::d3d12
