// The client's queue, and the entry points that reach it.
#include "vorn/wire/client/queue.h"

#include "vorn/wire/client/api_objects_autogen.h"
#include "vorn/wire/client/api_procs_autogen.h"
#include "vorn/wire/client/client.h"

namespace vorn::wire::client {

namespace {

// Carries one work-done callback from OnSubmittedWorkDone to its end. A status from the server's
// reply decides the result if there is one; otherwise the reason for completion does.
class WorkDoneEvent final
    : public StatusEvent<EventKind::WorkDone, WGPUQueueWorkDoneStatus, WGPUQueueWorkDoneCallback> {
  public:
    explicit WorkDoneEvent(const WGPUQueueWorkDoneCallbackInfo& info)
        : StatusEvent(info.mode, info.callback, info.userdata) {}

    // DeviceLost has two sides here. As a stored status it reaches the callback as Success, while
    // a teardown with no stored status reports DeviceLost. Other stored statuses pass unchanged,
    // and a completion without status that isn't a teardown counts as Success.
    void Complete(EventCompletion completion) override {
        if (status_.has_value()) {
            // Work on a lost device is done: nothing of it is left to wait for.
            Call(*status_ == WGPUQueueWorkDoneStatus_DeviceLost ? WGPUQueueWorkDoneStatus_Success
                                                                : *status_);
        } else {
            Call(completion == EventCompletion::Teardown ? WGPUQueueWorkDoneStatus_DeviceLost
                                                         : WGPUQueueWorkDoneStatus_Success);
        }
    }
};

}  // namespace

WGPUFuture Queue::OnSubmittedWorkDone(const WGPUQueueWorkDoneCallbackInfo& callbackInfo) {
    Client* client = GetClient();
    // Tracking comes first because the command needs the event's id, which the server's reply
    // brings back to OnWorkDoneReply.
    EventManager::Tracked event =
        client->GetEventManager().TrackEvent(std::make_unique<WorkDoneEvent>(callbackInfo));
    // An event that isn't tracked has no use for a reply, so no command is sent; the caller still
    // gets the event's id as its future.
    if (event.tracked) {
        QueueOnSubmittedWorkDoneCmd cmd;
        cmd.queueId = GetWireId();
        cmd.signalValue = 0;
        cmd.future = event.id;
        client->SerializeCommand(cmd);
    }
    return {event.id};
}

bool Queue::OnWorkDoneReply(FutureID future, WGPUQueueWorkDoneStatus status) {
    // The type named here must be the one that OnSubmittedWorkDone tracked, since the status is
    // meant for that event class.
    GetClient()->GetEventManager().MarkReadyWithStatus<WorkDoneEvent>(future, status);
    return true;
}

void Queue::WriteBuffer(WGPUBuffer buffer, uint64_t offset, const void* data, size_t size) {
    QueueWriteBufferCmd cmd;
    cmd.queueId = GetWireId();
    // A null buffer is sent as id 0, which means no object on the wire. The command goes out all
    // the same, so the call isn't dropped silently on the client.
    cmd.bufferId = buffer != nullptr ? FromAPI(buffer)->GetWireId() : 0;
    cmd.bufferOffset = offset;
    // The command holds the caller's pointer, not a copy, so the data must stay readable until
    // SerializeCommand has returned.
    cmd.data = static_cast<const uint8_t*>(data);
    cmd.size = size;
    GetClient()->SerializeCommand(cmd);
}

// The destination, layout and extent are passed on as the caller's pointers, like the data, and
// must stay valid throughout the call. Nothing here compares dataSize with the extent or the
// layout.
void Queue::WriteTexture(const WGPUImageCopyTexture* destination,
                         const void* data,
                         size_t dataSize,
                         const WGPUTextureDataLayout* dataLayout,
                         const WGPUExtent3D* writeSize) {
    QueueWriteTextureCmd cmd;
    cmd.queueId = GetWireId();
    cmd.destination = destination;
    cmd.data = static_cast<const uint8_t*>(data);
    cmd.dataSize = dataSize;
    cmd.dataLayout = dataLayout;
    cmd.writeSize = writeSize;
    GetClient()->SerializeCommand(cmd);
}

// Entry points.

void ClientQueueOnSubmittedWorkDone(WGPUQueue queue,
                                    uint64_t signalValue,
                                    WGPUQueueWorkDoneCallback callback,
                                    void* userdata) {
    WGPUQueueWorkDoneCallbackInfo info = {};
    // This form returns no future, so its caller has nothing to pass to WaitAny. The mode
    // therefore has to let the callback run without a wait, and the future from
    // OnSubmittedWorkDone is dropped.
    info.mode = WGPUCallbackMode_AllowSpontaneous;
    info.callback = callback;
    info.userdata = userdata;
    FromAPI(queue)->OnSubmittedWorkDone(info);
}

WGPUFuture ClientQueueOnSubmittedWorkDoneF(WGPUQueue queue,
                                           WGPUQueueWorkDoneCallbackInfo callbackInfo) {
    return FromAPI(queue)->OnSubmittedWorkDone(callbackInfo);
}

void ClientQueueWriteBuffer(WGPUQueue queue,
                            WGPUBuffer buffer,
                            uint64_t bufferOffset,
                            void const* data,
                            size_t size) {
    FromAPI(queue)->WriteBuffer(buffer, bufferOffset, data, size);
}

void ClientQueueWriteTexture(WGPUQueue queue,
                             WGPUImageCopyTexture const* destination,
                             void const* data,
                             size_t dataSize,
                             WGPUTextureDataLayout const* dataLayout,
                             WGPUExtent3D const* writeSize) {
    FromAPI(queue)->WriteTexture(destination, data, dataSize, dataLayout, writeSize);
}

}  // namespace vorn::wire::client
