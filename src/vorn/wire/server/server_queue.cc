// The server side of the queue's work-done notification and writes, and of shader modules'
// compilation messages.
#include <memory>

#include "vorn/wire/server/server.h"

namespace vorn::wire::server {

namespace {

void ForwardQueueWorkDone(WGPUQueueWorkDoneStatus status, void* userdata) {
    std::unique_ptr<RequestContext> context(static_cast<RequestContext*>(userdata));
    if (!context->liveness.expired()) {
        context->server->OnQueueWorkDoneCallback(context.get(), status);
    }
}

void ForwardCompilationInfo(WGPUCompilationInfoRequestStatus status,
                            const WGPUCompilationInfo* info,
                            void* userdata) {
    std::unique_ptr<RequestContext> context(static_cast<RequestContext*>(userdata));
    if (!context->liveness.expired()) {
        context->server->OnShaderModuleGetCompilationInfoCallback(context.get(), status, info);
    }
}

}  // namespace

WireResult Server::DoQueueOnSubmittedWorkDone(KnownObject<WGPUQueue> queue,
                                              uint64_t signalValue,
                                              uint64_t future) {
    auto* context = MakeContext<RequestContext>();
    if (context == nullptr) {
        return WireResult::FatalError;
    }
    context->source = {queue.id, queue.generation};
    context->requestSerial = future;
    procs_.queueOnSubmittedWorkDone(queue.handle, signalValue, ForwardQueueWorkDone, context);
    return WireResult::Success;
}

void Server::OnQueueWorkDoneCallback(RequestContext* context, WGPUQueueWorkDoneStatus status) {
    QueueWorkDoneCallbackCmd reply;
    reply.queue = context->source;
    reply.requestSerial = context->requestSerial;
    reply.status = status;
    SerializeCommand(reply);
}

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
    procs_.queueWriteTexture(queue.handle, destination, data, static_cast<size_t>(dataSize),
                             dataLayout, writeSize);
    return WireResult::Success;
}

WireResult Server::DoShaderModuleGetCompilationInfo(KnownObject<WGPUShaderModule> shaderModule,
                                                    uint64_t requestSerial) {
    auto* context = MakeContext<RequestContext>();
    if (context == nullptr) {
        return WireResult::FatalError;
    }
    context->source = {shaderModule.id, shaderModule.generation};
    context->requestSerial = requestSerial;
    procs_.shaderModuleGetCompilationInfo(shaderModule.handle, ForwardCompilationInfo, context);
    return WireResult::Success;
}

void Server::OnShaderModuleGetCompilationInfoCallback(RequestContext* context,
                                                      WGPUCompilationInfoRequestStatus status,
                                                      const WGPUCompilationInfo* info) {
    ShaderModuleGetCompilationInfoCallbackCmd reply;
    reply.shaderModule = context->source;
    reply.requestSerial = context->requestSerial;
    reply.status = status;
    reply.info = info;
    SerializeCommand(reply);
}

}  // namespace vorn::wire::server
