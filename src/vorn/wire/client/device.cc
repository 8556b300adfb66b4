// The client's device, and the entry points that reach it.
#include "vorn/wire/client/device.h"

#include <string>

#include "vorn/wire/client/api_objects_autogen.h"
#include "vorn/wire/client/api_procs_autogen.h"
#include "vorn/wire/client/client.h"

namespace vorn::wire::client {

// Implements the client half of a device: calls from the application become serialized commands,
// and replies or server reports become callbacks. Operations that expect an answer store the
// callback in a request tracker, send the tracker's serial with the command, and are finished by
// the matching reply method when that serial comes back. Requests still pending at disconnection
// or destruction are drained and answered locally, so an application is not left waiting. The free
// functions at the end turn an API handle into the object and forward to it.
Device::Device(const ObjectBaseParams& params, const WGPUDeviceDescriptor* descriptor)
    : ObjectBase(params) {
    // With no callback in the descriptor, its user data is skipped as well, so both members keep
    // their null defaults until SetDeviceLostCallback sets the pair.
    if (descriptor != nullptr && descriptor->deviceLostCallback != nullptr) {
        lostCallback_ = descriptor->deviceLostCallback;
        lostUserdata_ = descriptor->deviceLostUserdata;
    }
}

Device::~Device() {
    // Draining hands each pending request to the lambda. A null callback is legal and just means
    // that nobody is told.
    errorScopeRequests_.DrainAll([](const ErrorScopeRequest& request) {
        if (request.callback != nullptr) {
            request.callback(WGPUErrorType_Unknown, "Device destroyed before callback",
                             request.userdata);
        }
    });
    // This runs in the destructor body, while the trackers and the client are still usable for
    // looking up pipelines by id.
    pipelineAsyncRequests_.DrainAll(
        [this](const PipelineAsyncRequest& request) { AnswerWithPipeline(request); });
    // The queue exists only if GetQueue was called. This gives back the device's own reference;
    // references handed to callers are theirs to release, so the queue can outlive the device.
    if (queue_ != nullptr) {
        ClientQueueRelease(ToAPI(queue_));
    }
}

// Settles the same two trackers as the destructor, but error scopes report DeviceLost here instead
// of Unknown. The device-lost callback is not run from here; that is left to HandleDeviceLost.
void Device::OnDisconnect() {
    errorScopeRequests_.DrainAll([](const ErrorScopeRequest& request) {
        if (request.callback != nullptr) {
            request.callback(WGPUErrorType_DeviceLost, "Device lost", request.userdata);
        }
    });
    pipelineAsyncRequests_.DrainAll(
        [this](const PipelineAsyncRequest& request) { AnswerWithPipeline(request); });
}

// CreatePipelineAsync fills in one of the two callback fields and leaves the other null, so the
// non-null field tells which pipeline type to look up. If the application passed no callback, both
// are null and nothing happens.
void Device::AnswerWithPipeline(const PipelineAsyncRequest& request) {
    if (request.computeCallback != nullptr) {
        // The request keeps an id, not a pointer, so a pipeline that is already gone is found as
        // null and passed on as null.
        ComputePipeline* pipeline = GetClient()->FindById<ComputePipeline>(request.pipelineId);
        request.computeCallback(WGPUCreatePipelineAsyncStatus_Success,
                                pipeline ? ToAPI(pipeline) : nullptr, "", request.userdata);
    } else if (request.renderCallback != nullptr) {
        RenderPipeline* pipeline = GetClient()->FindById<RenderPipeline>(request.pipelineId);
        request.renderCallback(WGPUCreatePipelineAsyncStatus_Success,
                               pipeline ? ToAPI(pipeline) : nullptr, "", request.userdata);
    }
}

// Callback and user data are replaced as a pair. A null callback turns reporting off, because
// HandleError checks for it; the logging pair works the same way.
void Device::SetUncapturedErrorCallback(WGPUErrorCallback callback, void* userdata) {
    errorCallback_ = callback;
    errorUserdata_ = userdata;
}

void Device::SetLoggingCallback(WGPULoggingCallback callback, void* userdata) {
    loggingCallback_ = callback;
    loggingUserdata_ = userdata;
}

void Device::SetDeviceLostCallback(WGPUDeviceLostCallback callback, void* userdata) {
    lostCallback_ = callback;
    lostUserdata_ = userdata;
}

void Device::HandleError(WGPUErrorType type, const char* message) {
    if (errorCallback_ != nullptr) {
        errorCallback_(type, message, errorUserdata_);
    }
}

void Device::HandleLogging(WGPULoggingType type, const char* message) {
    if (loggingCallback_ != nullptr) {
        loggingCallback_(type, message, loggingUserdata_);
    }
}

// While no callback is set, the flag stays false, so a report that arrives then does not use up
// the single run.
void Device::HandleDeviceLost(WGPUDeviceLostReason reason, const char* message) {
    if (lostCallback_ != nullptr && !lostCallbackRan_) {
        // The flag is set before the call so that a callback which leads back here does not run a
        // second time. Setting a new callback does not reset it.
        lostCallbackRan_ = true;
        lostCallback_(reason, message, lostUserdata_);
    }
}

void Device::PopErrorScope(WGPUErrorCallback callback, void* userdata) {
    // A disconnected client can expect no reply, so the callback is answered before this method
    // returns and nothing enters the tracker.
    if (GetClient()->IsDisconnected()) {
        if (callback != nullptr) {
            callback(WGPUErrorType_DeviceLost, "GPU device disconnected", userdata);
        }
        return;
    }
    DevicePopErrorScopeCmd cmd;
    cmd.deviceId = GetWireId();
    // The request is stored before the command is sent, as its serial has to travel with the
    // command and come back in the reply.
    cmd.requestSerial = errorScopeRequests_.Add({callback, userdata});
    GetClient()->SerializeCommand(cmd);
}

bool Device::OnPopErrorScopeReply(uint64_t serial, WGPUErrorType type, const char* message) {
    // The type comes from the other side of the wire and is range-checked before the request is
    // taken, so a reply with an unknown type leaves the request pending.
    if (type > WGPUErrorType_DeviceLost) {
        return false;
    }
    std::optional<ErrorScopeRequest> request = errorScopeRequests_.Take(serial);
    // A serial with no pending request, such as one already answered, makes the reply invalid;
    // false tells the caller so.
    if (!request.has_value()) {
        return false;
    }
    if (request->callback != nullptr) {
        request->callback(type, message, request->userdata);
    }
    return true;
}

void Device::InjectError(WGPUErrorType type, const char* message) {
    DeviceInjectErrorCmd cmd;
    cmd.self = ToAPI(this);
    cmd.type = type;
    cmd.message = message;
    GetClient()->SerializeCommand(cmd);
}

WGPUQueue Device::GetQueue() {
    // The queue is made on the first call and its handle is sent along for the server to use, so
    // the caller gets a queue without waiting for a reply.
    if (queue_ == nullptr) {
        // The device holds the first reference.
        queue_ = GetClient()->Make<Queue>();
        DeviceGetQueueCmd cmd;
        cmd.self = ToAPI(this);
        cmd.result = queue_->GetWireHandle();
        GetClient()->SerializeCommand(cmd);
    }
    // This reference belongs to the caller. After two calls with no release the count is three:
    // one for the device and two for the callers.
    queue_->Reference();
    return ToAPI(queue_);
}

// The application's callback is answered in one of three places: here at once if the client is
// disconnected or the command is dropped, in OnCreatePipelineAsyncReply, or in AnswerWithPipeline
// when pending requests are drained.
template <typename Pipeline, typename Cmd, typename Descriptor, typename Callback>
void Device::CreatePipelineAsync(const Descriptor* descriptor,
                                 Callback callback,
                                 void* userdata,
                                 Callback PipelineAsyncRequest::*which) {
    // The pipeline is made first, whatever happens next.
    Client* client = GetClient();
    Pipeline* pipeline = client->Make<Pipeline>();
    // Without a connection the creation is reported as a success with the client-side object, the
    // same answer AnswerWithPipeline gives to requests that were already pending.
    if (client->IsDisconnected()) {
        if (callback != nullptr) {
            callback(WGPUCreatePipelineAsyncStatus_Success, ToAPI(pipeline), "", userdata);
        }
        return;
    }
    // Both callback fields start null and the next line sets the one that `which` points to;
    // AnswerWithPipeline relies on the other staying null.
    PipelineAsyncRequest request = {nullptr, nullptr, userdata, pipeline->GetWireId()};
    request.*which = callback;
    Cmd cmd;
    cmd.deviceId = GetWireId();
    cmd.requestSerial = pipelineAsyncRequests_.Add(request);
    cmd.pipelineObjectHandle = pipeline->GetWireHandle();
    cmd.descriptor = descriptor;
    // A command that was not dropped will be answered by its reply. A dropped command on a
    // disconnected client also returns, because pending requests are then settled by OnDisconnect,
    // and answering here as well could run the callback twice.
    if (client->SerializeCommand(cmd) != SendResult::kDropped || client->IsDisconnected()) {
        return;
    }
    // Nothing reached the server, so it holds no record under the pipeline's id: the id goes
    // back for the next pipeline, and the request is answered here as a failed creation.
    pipelineAsyncRequests_.Take(cmd.requestSerial);
    client->FreeObject(Pipeline::kType, pipeline);
    if (callback != nullptr) {
        // The string is a local that lives until the callback returns, so the message pointer is
        // valid only during the call.
        std::string message = Client::DroppedCommandMessage(Cmd::kId);
        callback(WGPUCreatePipelineAsyncStatus_InternalError, nullptr, message.c_str(), userdata);
    }
}

// Returns false for a serial that is not pending and true otherwise, even when creation failed: a
// failed creation is still a valid reply.
template <typename Pipeline, typename Callback>
bool Device::OnCreatePipelineAsyncReply(uint64_t serial,
                                        WGPUCreatePipelineAsyncStatus status,
                                        const char* message,
                                        Callback PipelineAsyncRequest::*which) {
    std::optional<PipelineAsyncRequest> request = pipelineAsyncRequests_.Take(serial);
    if (!request.has_value()) {
        return false;
    }
    Pipeline* pipeline = GetClient()->FindById<Pipeline>(request->pipelineId);
    // On failure the client's object is freed and the pointer cleared before the callback runs, so
    // the application gets null and not a freed pipeline.
    if (status != WGPUCreatePipelineAsyncStatus_Success) {
        // The server frees its reserved record itself.
        if (pipeline != nullptr) {
            GetClient()->FreeObject(Pipeline::kType, pipeline);
        }
        pipeline = nullptr;
    }
    Callback callback = (*request).*which;
    if (callback != nullptr) {
        callback(status, pipeline ? ToAPI(pipeline) : nullptr, message, request->userdata);
    }
    return true;
}

// The pipeline and command types are named explicitly and the rest is deduced. The member pointer
// chooses the callback field, and the reply method below must pass the same one to find the
// callback again.
void Device::CreateComputePipelineAsync(const WGPUComputePipelineDescriptor* descriptor,
                                        WGPUCreateComputePipelineAsyncCallback callback,
                                        void* userdata) {
    CreatePipelineAsync<ComputePipeline, DeviceCreateComputePipelineAsyncCmd>(
        descriptor, callback, userdata, &PipelineAsyncRequest::computeCallback);
}

void Device::CreateRenderPipelineAsync(const WGPURenderPipelineDescriptor* descriptor,
                                       WGPUCreateRenderPipelineAsyncCallback callback,
                                       void* userdata) {
    CreatePipelineAsync<RenderPipeline, DeviceCreateRenderPipelineAsyncCmd>(
        descriptor, callback, userdata, &PipelineAsyncRequest::renderCallback);
}

bool Device::OnCreateComputePipelineAsyncReply(uint64_t serial,
                                               WGPUCreatePipelineAsyncStatus status,
                                               const char* message) {
    return OnCreatePipelineAsyncReply<ComputePipeline>(serial, status, message,
                                                       &PipelineAsyncRequest::computeCallback);
}

bool Device::OnCreateRenderPipelineAsyncReply(uint64_t serial,
                                              WGPUCreatePipelineAsyncStatus status,
                                              const char* message) {
    return OnCreatePipelineAsyncReply<RenderPipeline>(serial, status, message,
                                                      &PipelineAsyncRequest::renderCallback);
}

// Entry points.

void ClientDeviceSetUncapturedErrorCallback(WGPUDevice device,
                                            WGPUErrorCallback callback,
                                            void* userdata) {
    FromAPI(device)->SetUncapturedErrorCallback(callback, userdata);
}

void ClientDeviceSetLoggingCallback(WGPUDevice device,
                                    WGPULoggingCallback callback,
                                    void* userdata) {
    FromAPI(device)->SetLoggingCallback(callback, userdata);
}

void ClientDeviceSetDeviceLostCallback(WGPUDevice device,
                                       WGPUDeviceLostCallback callback,
                                       void* userdata) {
    FromAPI(device)->SetDeviceLostCallback(callback, userdata);
}

void ClientDevicePopErrorScope(WGPUDevice device, WGPUErrorCallback callback, void* userdata) {
    FromAPI(device)->PopErrorScope(callback, userdata);
}

void ClientDeviceInjectError(WGPUDevice device, WGPUErrorType type, char const* message) {
    FromAPI(device)->InjectError(type, message);
}

WGPUQueue ClientDeviceGetQueue(WGPUDevice device) {
    return FromAPI(device)->GetQueue();
}

void ClientDeviceCreateComputePipelineAsync(WGPUDevice device,
                                            WGPUComputePipelineDescriptor const* descriptor,
                                            WGPUCreateComputePipelineAsyncCallback callback,
                                            void* userdata) {
    FromAPI(device)->CreateComputePipelineAsync(descriptor, callback, userdata);
}

void ClientDeviceCreateRenderPipelineAsync(WGPUDevice device,
                                           WGPURenderPipelineDescriptor const* descriptor,
                                           WGPUCreateRenderPipelineAsyncCallback callback,
                                           void* userdata) {
    FromAPI(device)->CreateRenderPipelineAsync(descriptor, callback, userdata);
}

// This query and the two after it go straight to the device's CapabilitySet instead of through a
// Device method.
size_t ClientDeviceEnumerateFeatures(WGPUDevice device, WGPUFeatureName* features) {
    return FromAPI(device)->Capabilities().EnumerateFeatures(features);
}

WGPUBool ClientDeviceGetLimits(WGPUDevice device, WGPUSupportedLimits* limits) {
    return FromAPI(device)->Capabilities().GetLimits(limits);
}

WGPUBool ClientDeviceHasFeature(WGPUDevice device, WGPUFeatureName feature) {
    return FromAPI(device)->Capabilities().HasFeature(feature);
}

}  // namespace vorn::wire::client
