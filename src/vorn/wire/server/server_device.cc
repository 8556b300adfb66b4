// The server side of a device's notifications, error scopes and asynchronous pipelines.
#include "vorn/wire/server/server.h"

namespace vorn::wire::server {

namespace {

// The device callbacks' context belongs to the device record, and the callbacks are cleared
// before the record or the server goes away, so they need no liveness test.
void ForwardUncapturedError(WGPUErrorType type, const char* message, void* userdata) {
    // This is the one context that SetForwardingDeviceCallbacks registered, not one made for a
    // single request. It is therefore cast directly and not passed to FireCallback, and it serves
    // as many notifications as the device sends.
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

// The answer to a request can come after the server has been destroyed, so the context goes
// through FireCallback and the server is touched only inside the lambda.
void ForwardPopErrorScope(WGPUErrorType type, const char* message, void* userdata) {
    FireCallback<RequestContext>(userdata, [&](RequestContext* context) {
        context->server->OnDevicePopErrorScopeCallback(context, type, message);
    });
}

// Works as ForwardPopErrorScope does, but with a ReservationContext, which also carries the id
// reserved for the pipeline. The completion needs that id to file the result.
void ForwardCreateComputePipelineAsync(WGPUCreatePipelineAsyncStatus status,
                                       WGPUComputePipeline pipeline,
                                       const char* message,
                                       void* userdata) {
    FireCallback<ReservationContext>(userdata, [&](ReservationContext* context) {
        context->server->OnDeviceCreateComputePipelineAsyncCallback(context, status, pipeline,
                                                                    message);
    });
}

void ForwardCreateRenderPipelineAsync(WGPUCreatePipelineAsyncStatus status,
                                      WGPURenderPipeline pipeline,
                                      const char* message,
                                      void* userdata) {
    FireCallback<ReservationContext>(userdata, [&](ReservationContext* context) {
        context->server->OnDeviceCreateRenderPipelineAsyncCallback(context, status, pipeline,
                                                                   message);
    });
}

}  // namespace

// The record must already hold its native handle and its callback context when this is called,
// since both are read from it here.
void Server::SetForwardingDeviceCallbacks(ObjectId id) {
    ObjectRecord<WGPUDevice>& record = Objects<WGPUDevice>()[id];
    WGPUDevice device = record.handle;
    // All three callbacks share this raw pointer while the record keeps ownership. Replacing the
    // record's context while the callbacks are registered would leave the device with a dangling
    // pointer.
    DeviceCallbackContext* context = record.callbackContext.get();
    procs_.deviceSetUncapturedErrorCallback(device, ForwardUncapturedError, context);
    procs_.deviceSetLoggingCallback(device, ForwardLogging, context);
    procs_.deviceSetDeviceLostCallback(device, ForwardDeviceLost, context);
}

// Must run while the native device is still alive and before its record drops the context.
// InjectionFollowsTheAllocationRules expects these three calls, in this order, ahead of
// DeviceRelease.
void Server::ClearDeviceCallbacks(WGPUDevice device) {
    procs_.deviceSetUncapturedErrorCallback(device, nullptr, nullptr);
    procs_.deviceSetLoggingCallback(device, nullptr, nullptr);
    procs_.deviceSetDeviceLostCallback(device, nullptr, nullptr);
}

void Server::OnDeviceUncapturedErrorCallback(ObjectHandle device,
                                             WGPUErrorType type,
                                             const char* message) {
    DeviceUncapturedErrorCallbackCmd reply;
    // The reply names the device by id and generation, because the native pointer means nothing on
    // the client's side. The message is only borrowed, and is serialised before the native side's
    // callback returns.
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
    // The lambda captures the device by reference, so IssueRequest has to run it before returning.
    // What outlives this call is the context, which carries the device's id, its generation and
    // the serial into the callback.
    return IssueRequest(
        {device.id, device.generation}, requestSerial, [&](RequestContext* context) {
            procs_.devicePopErrorScope(device.handle, ForwardPopErrorScope, context);
        });
}

void Server::OnDevicePopErrorScopeCallback(RequestContext* context,
                                           WGPUErrorType type,
                                           const char* message) {
    DevicePopErrorScopeCallbackCmd reply;
    reply.device = context->source;
    // The client matches answers by serial and not by order. If scopes 7 and 8 are popped and the
    // native side answers 8 first, the reply for 8 goes out first.
    reply.requestSerial = context->requestSerial;
    reply.type = type;
    reply.message = message;
    SerializeCommand(reply);
}

// Shared ending of both kinds of asynchronous pipeline. The caller names the reply type, the
// handle type is deduced from the pipeline, and release must be the procedure for that same kind.
template <typename Reply, typename Handle>
void Server::CompletePipelineAsync(ReservationContext* context,
                                   WGPUCreatePipelineAsyncStatus status,
                                   Handle pipeline,
                                   const char* message,
                                   void (*release)(Handle)) {
    bool succeeded = status == WGPUCreatePipelineAsyncStatus_Success;
    // CompleteReservation settles the reserved id and returns null when no record took the
    // pipeline. A pipeline that was created but not filed has no owner, so its reference is given
    // back here. On an error status there is nothing to release, even though the result is null as
    // well.
    if (CompleteReservation(context->reservedId, pipeline, succeeded) == nullptr && succeeded &&
        pipeline != nullptr) {
        release(pipeline);
    }
    // The reply is built only after the reservation is settled, so when the client reads a success
    // for a filed pipeline, the id already resolves.
    Reply reply;
    reply.device = context->source;
    reply.requestSerial = context->requestSerial;
    reply.status = status;
    reply.message = message;
    SerializeCommand(reply);
}

WireResult Server::DoDeviceCreateComputePipelineAsync(
    KnownObject<WGPUDevice> device,
    uint64_t requestSerial,
    ObjectHandle pipelineObjectHandle,
    WGPUComputePipelineDescriptor const* descriptor) {
    // The id is reserved before the native creation starts and stays held until the completion. In
    // that time the client cannot destroy it, as ACallbackAfterTheServerIsGoneSendsNothing checks.
    return IssueReservingRequest<WGPUComputePipeline>(
        {device.id, device.generation}, requestSerial, pipelineObjectHandle,
        [&](ReservationContext* context) {
            procs_.deviceCreateComputePipelineAsync(device.handle, descriptor,
                                                    ForwardCreateComputePipelineAsync, context);
        });
}

void Server::OnDeviceCreateComputePipelineAsyncCallback(ReservationContext* context,
                                                        WGPUCreatePipelineAsyncStatus status,
                                                        WGPUComputePipeline pipeline,
                                                        const char* message) {
    // The reply type is the only template argument spelled out. It and the release procedure must
    // be changed together, since both follow the kind of pipeline.
    CompletePipelineAsync<DeviceCreateComputePipelineAsyncCallbackCmd>(
        context, status, pipeline, message, procs_.computePipelineRelease);
}

WireResult Server::DoDeviceCreateRenderPipelineAsync(
    KnownObject<WGPUDevice> device,
    uint64_t requestSerial,
    ObjectHandle pipelineObjectHandle,
    WGPURenderPipelineDescriptor const* descriptor) {
    // The same course as for compute pipelines. The explicit type selects the table in which the
    // id is reserved, so compute pipeline 1 and render pipeline 1 can exist side by side.
    return IssueReservingRequest<WGPURenderPipeline>(
        {device.id, device.generation}, requestSerial, pipelineObjectHandle,
        [&](ReservationContext* context) {
            procs_.deviceCreateRenderPipelineAsync(device.handle, descriptor,
                                                   ForwardCreateRenderPipelineAsync, context);
        });
}

void Server::OnDeviceCreateRenderPipelineAsyncCallback(ReservationContext* context,
                                                       WGPUCreatePipelineAsyncStatus status,
                                                       WGPURenderPipeline pipeline,
                                                       const char* message) {
    // By the time this runs the request is over, and the context supplies all the reply needs: the
    // source device, the serial and the reserved id.
    CompletePipelineAsync<DeviceCreateRenderPipelineAsyncCallbackCmd>(
        context, status, pipeline, message, procs_.renderPipelineRelease);
}

}  // namespace vorn::wire::server
