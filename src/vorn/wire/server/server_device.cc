// The server side of a device's notifications, error scopes and asynchronous pipelines.
#include <memory>

#include "vorn/wire/server/server.h"

namespace vorn::wire::server {

namespace {

// The device callbacks' context belongs to the device record, and the callbacks are cleared
// before the record or the server goes away, so they need no liveness test.
void ForwardUncapturedError(WGPUErrorType type, const char* message, void* userdata) {
    auto* context = static_cast<DeviceCallbackContext*>(userdata);
    context->server->OnDeviceUncapturedErrorCallback(context->device, type, message);
}

void ForwardLogging(WGPULoggingType type, const char* message, void* userdata) {
    auto* context = static_cast<DeviceCallbackContext*>(userdata);
    context->server->OnDeviceLoggingCallback(context->device, type, message);
}

void ForwardDeviceLost(WGPUDeviceLostReason reason, const char* message, void* userdata) {
    auto* context = static_cast<DeviceCallbackContext*>(userdata);
    context->server->OnDeviceLostCallback(context->device, reason, message);
}

void ForwardPopErrorScope(WGPUErrorType type, const char* message, void* userdata) {
    std::unique_ptr<RequestContext> context(static_cast<RequestContext*>(userdata));
    if (!context->liveness.expired()) {
        context->server->OnDevicePopErrorScopeCallback(context.get(), type, message);
    }
}

void ForwardCreateComputePipelineAsync(WGPUCreatePipelineAsyncStatus status,
                                       WGPUComputePipeline pipeline,
                                       const char* message,
                                       void* userdata) {
    std::unique_ptr<ReservationContext> context(static_cast<ReservationContext*>(userdata));
    if (!context->liveness.expired()) {
        context->server->OnDeviceCreateComputePipelineAsyncCallback(context.get(), status, pipeline,
                                                                    message);
    }
}

void ForwardCreateRenderPipelineAsync(WGPUCreatePipelineAsyncStatus status,
                                      WGPURenderPipeline pipeline,
                                      const char* message,
                                      void* userdata) {
    std::unique_ptr<ReservationContext> context(static_cast<ReservationContext*>(userdata));
    if (!context->liveness.expired()) {
        context->server->OnDeviceCreateRenderPipelineAsyncCallback(context.get(), status, pipeline,
                                                                   message);
    }
}

}  // namespace

void Server::SetForwardingDeviceCallbacks(ObjectId id) {
    ObjectRecord<WGPUDevice>& record = Objects<WGPUDevice>()[id];
    WGPUDevice device = record.handle;
    DeviceCallbackContext* context = record.callbackContext.get();
    procs_.deviceSetUncapturedErrorCallback(device, ForwardUncapturedError, context);
    procs_.deviceSetLoggingCallback(device, ForwardLogging, context);
    procs_.deviceSetDeviceLostCallback(device, ForwardDeviceLost, context);
}

void Server::ClearDeviceCallbacks(WGPUDevice device) {
    procs_.deviceSetUncapturedErrorCallback(device, nullptr, nullptr);
    procs_.deviceSetLoggingCallback(device, nullptr, nullptr);
    procs_.deviceSetDeviceLostCallback(device, nullptr, nullptr);
}

void Server::OnDeviceUncapturedErrorCallback(ObjectHandle device,
                                             WGPUErrorType type,
                                             const char* message) {
    DeviceUncapturedErrorCallbackCmd reply;
    reply.device = device;
    reply.type = type;
    reply.message = message;
    SerializeCommand(reply);
}

void Server::OnDeviceLoggingCallback(ObjectHandle device,
                                     WGPULoggingType type,
                                     const char* message) {
    DeviceLoggingCallbackCmd reply;
    reply.device = device;
    reply.type = type;
    reply.message = message;
    SerializeCommand(reply);
}

void Server::OnDeviceLostCallback(ObjectHandle device,
                                  WGPUDeviceLostReason reason,
                                  const char* message) {
    DeviceLostCallbackCmd reply;
    reply.device = device;
    reply.reason = reason;
    reply.message = message;
    SerializeCommand(reply);
}

WireResult Server::DoDevicePopErrorScope(KnownObject<WGPUDevice> device, uint64_t requestSerial) {
    auto* context = MakeContext<RequestContext>();
    if (context == nullptr) {
        return WireResult::FatalError;
    }
    context->source = {device.id, device.generation};
    context->requestSerial = requestSerial;
    procs_.devicePopErrorScope(device.handle, ForwardPopErrorScope, context);
    return WireResult::Success;
}

void Server::OnDevicePopErrorScopeCallback(RequestContext* context,
                                           WGPUErrorType type,
                                           const char* message) {
    DevicePopErrorScopeCallbackCmd reply;
    reply.device = context->source;
    reply.requestSerial = context->requestSerial;
    reply.type = type;
    reply.message = message;
    SerializeCommand(reply);
}

WireResult Server::DoDeviceCreateComputePipelineAsync(
    KnownObject<WGPUDevice> device,
    uint64_t requestSerial,
    ObjectHandle pipelineObjectHandle,
    WGPUComputePipelineDescriptor const* descriptor) {
    WIRE_TRY(Reserve<WGPUComputePipeline>(pipelineObjectHandle));
    auto* context = MakeContext<ReservationContext>();
    if (context == nullptr) {
        CompleteReservation<WGPUComputePipeline>(pipelineObjectHandle.id, nullptr, false);
        return WireResult::FatalError;
    }
    context->source = {device.id, device.generation};
    context->requestSerial = requestSerial;
    context->reservedId = pipelineObjectHandle.id;
    procs_.deviceCreateComputePipelineAsync(device.handle, descriptor,
                                            ForwardCreateComputePipelineAsync, context);
    return WireResult::Success;
}

void Server::OnDeviceCreateComputePipelineAsyncCallback(ReservationContext* context,
                                                        WGPUCreatePipelineAsyncStatus status,
                                                        WGPUComputePipeline pipeline,
                                                        const char* message) {
    bool succeeded = status == WGPUCreatePipelineAsyncStatus_Success;
    if (CompleteReservation(context->reservedId, pipeline, succeeded) == nullptr && succeeded &&
        pipeline != nullptr) {
        procs_.computePipelineRelease(pipeline);
    }
    DeviceCreateComputePipelineAsyncCallbackCmd reply;
    reply.device = context->source;
    reply.requestSerial = context->requestSerial;
    reply.status = status;
    reply.message = message;
    SerializeCommand(reply);
}

WireResult Server::DoDeviceCreateRenderPipelineAsync(
    KnownObject<WGPUDevice> device,
    uint64_t requestSerial,
    ObjectHandle pipelineObjectHandle,
    WGPURenderPipelineDescriptor const* descriptor) {
    WIRE_TRY(Reserve<WGPURenderPipeline>(pipelineObjectHandle));
    auto* context = MakeContext<ReservationContext>();
    if (context == nullptr) {
        CompleteReservation<WGPURenderPipeline>(pipelineObjectHandle.id, nullptr, false);
        return WireResult::FatalError;
    }
    context->source = {device.id, device.generation};
    context->requestSerial = requestSerial;
    context->reservedId = pipelineObjectHandle.id;
    procs_.deviceCreateRenderPipelineAsync(device.handle, descriptor,
                                           ForwardCreateRenderPipelineAsync, context);
    return WireResult::Success;
}

void Server::OnDeviceCreateRenderPipelineAsyncCallback(ReservationContext* context,
                                                       WGPUCreatePipelineAsyncStatus status,
                                                       WGPURenderPipeline pipeline,
                                                       const char* message) {
    bool succeeded = status == WGPUCreatePipelineAsyncStatus_Success;
    if (CompleteReservation(context->reservedId, pipeline, succeeded) == nullptr && succeeded &&
        pipeline != nullptr) {
        procs_.renderPipelineRelease(pipeline);
    }
    DeviceCreateRenderPipelineAsyncCallbackCmd reply;
    reply.device = context->source;
    reply.requestSerial = context->requestSerial;
    reply.status = status;
    reply.message = message;
    SerializeCommand(reply);
}

}  // namespace vorn::wire::server
