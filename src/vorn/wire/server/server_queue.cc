// The server side of the queue's work-done notification and writes, and of shader modules'
// compilation messages.
#include "vorn/wire/server/server.h"

namespace vorn::wire::server {

namespace {

// Work may finish long after the command was handled, so the context is unpacked by FireCallback
// and the server is reached only from inside the lambda.
void ForwardQueueWorkDone(WGPUQueueWorkDoneStatus status, void* userdata) {
    FireCallback<RequestContext>(userdata, [&](RequestContext* context) {
        context->server->OnQueueWorkDoneCallback(context, status);
    });
}

void ForwardCompilationInfo(WGPUCompilationInfoRequestStatus status,
                            const WGPUCompilationInfo* info,
                            void* userdata) {
    FireCallback<RequestContext>(userdata, [&](RequestContext* context) {
        context->server->OnShaderModuleGetCompilationInfoCallback(context, status, info);
    });
}

}  // namespace

WireResult Server::DoQueueOnSubmittedWorkDone(KnownObject<WGPUQueue> queue,
                                              uint64_t signalValue,
                                              uint64_t future) {
    // The client's future becomes the context's requestSerial and comes back in the reply. The
    // signal value goes to the native queue alone and is not kept.
    return IssueRequest({queue.id, queue.generation}, future, [&](RequestContext* context) {
        procs_.queueOnSubmittedWorkDone(queue.handle, signalValue, ForwardQueueWorkDone, context);
    });
}

void Server::OnQueueWorkDoneCallback(RequestContext* context, WGPUQueueWorkDoneStatus status) {
    QueueWorkDoneCallbackCmd reply;
    reply.queue = context->source;
    reply.requestSerial = context->requestSerial;
    reply.status = status;
    SerializeCommand(reply);
}

// Sends no reply. Queue and buffer are both resolved before this method runs, so an unknown buffer
// id ends the command without any native call, as KnownTargetsAreLookedUpBeforeAnything shows.
WireResult Server::DoQueueWriteBuffer(KnownObject<WGPUQueue> queue,
                                      KnownObject<WGPUBuffer> buffer,
                                      uint64_t bufferOffset,
                                      uint8_t const* data,
                                      uint64_t size) {
    procs_.queueWriteBuffer(queue.handle, buffer.handle, bufferOffset, data,
                            static_cast<size_t>(size));
    return WireResult::Success;
}

WireResult Server::DoQueueWriteTexture(KnownObject<WGPUQueue> queue,
                                       WGPUImageCopyTexture const* destination,
                                       uint8_t const* data,
                                       uint64_t dataSize,
                                       WGPUTextureDataLayout const* dataLayout,
                                       WGPUExtent3D const* writeSize) {
    // Only the queue arrives as a KnownObject. The destination is passed on as it stands, so the
    // texture inside it must already be a native handle at this point.
    procs_.queueWriteTexture(queue.handle, destination, data, static_cast<size_t>(dataSize),
                             dataLayout, writeSize);
    return WireResult::Success;
}

WireResult Server::DoShaderModuleGetCompilationInfo(KnownObject<WGPUShaderModule> shaderModule,
                                                    uint64_t requestSerial) {
    // The module is remembered by id and generation, not by pointer, so the reply can still name
    // it if the client destroys the module before the messages are ready.
    return IssueRequest({shaderModule.id, shaderModule.generation}, requestSerial,
                        [&](RequestContext* context) {
                            procs_.shaderModuleGetCompilationInfo(shaderModule.handle,
                                                                  ForwardCompilationInfo, context);
                        });
}

void Server::OnShaderModuleGetCompilationInfoCallback(RequestContext* context,
                                                      WGPUCompilationInfoRequestStatus status,
                                                      const WGPUCompilationInfo* info) {
    ShaderModuleGetCompilationInfoCallbackCmd reply;
    reply.shaderModule = context->source;
    reply.requestSerial = context->requestSerial;
    reply.status = status;
    // Only the pointer is copied, and the messages belong to the native side. They have to be
    // serialised before this callback returns and must not be kept for later.
    reply.info = info;
    SerializeCommand(reply);
}

}  // namespace vorn::wire::server
