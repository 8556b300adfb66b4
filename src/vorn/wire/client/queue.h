// The client's queue: the work-done notification and the queue's writes.
#ifndef SRC_VORN_WIRE_CLIENT_QUEUE_H_
#define SRC_VORN_WIRE_CLIENT_QUEUE_H_

#include <cstddef>
#include <cstdint>

#include "vorn/wire/client/event_manager.h"
#include "vorn/wire/client/object_base.h"
#include "vorn/wire/wire_cmd_autogen.h"

namespace vorn::wire::client {

class Queue final : public ObjectBase {
  public:
    static constexpr ObjectType kType = ObjectType::Queue;

    using ObjectBase::ObjectBase;

    WGPUFuture OnSubmittedWorkDone(const WGPUQueueWorkDoneCallbackInfo& callbackInfo);
    // Always accepted: a future that is no longer tracked is ignored.
    bool OnWorkDoneReply(FutureID future, WGPUQueueWorkDoneStatus status);
    void WriteBuffer(WGPUBuffer buffer, uint64_t offset, const void* data, size_t size);
    void WriteTexture(const WGPUImageCopyTexture* destination,
                      const void* data,
                      size_t dataSize,
                      const WGPUTextureDataLayout* dataLayout,
                      const WGPUExtent3D* writeSize);
};

}  // namespace vorn::wire::client

#endif  // SRC_VORN_WIRE_CLIENT_QUEUE_H_
