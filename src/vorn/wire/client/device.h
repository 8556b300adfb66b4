// The client's device: its callbacks, error scopes, asynchronous pipeline creation, queue and
// what the server reported about it.
#ifndef SRC_VORN_WIRE_CLIENT_DEVICE_H_
#define SRC_VORN_WIRE_CLIENT_DEVICE_H_

#include <cstdint>

#include "vorn/wire/client/capability_set.h"
#include "vorn/wire/client/object_base.h"
#include "vorn/wire/client/request_tracker.h"
#include "vorn/wire/wire_cmd_autogen.h"

namespace vorn::wire::client {

class Queue;

class Device final : public ObjectBase {
  public:
    static constexpr ObjectType kType = ObjectType::Device;

    // A descriptor's device-lost callback stays on the client; null for a reservation.
    Device(const ObjectBaseParams& params, const WGPUDeviceDescriptor* descriptor = nullptr);
    // Pending error scopes get Unknown and "Device destroyed before callback", pending
    // pipelines are answered with their object; then the device's queue reference goes.
    ~Device() override;
    void OnDisconnect() override;

    void SetUncapturedErrorCallback(WGPUErrorCallback callback, void* userdata);
    void SetLoggingCallback(WGPULoggingCallback callback, void* userdata);
    void SetDeviceLostCallback(WGPUDeviceLostCallback callback, void* userdata);

    void HandleError(WGPUErrorType type, const char* message);
    void HandleLogging(WGPULoggingType type, const char* message);
    // The lost callback runs at most once.
    void HandleDeviceLost(WGPUDeviceLostReason reason, const char* message);

    void PopErrorScope(WGPUErrorCallback callback, void* userdata);
    bool OnPopErrorScopeReply(uint64_t serial, WGPUErrorType type, const char* message);
    void InjectError(WGPUErrorType type, const char* message);
    // The same queue on every call, with one more reference.
    WGPUQueue GetQueue();

    void CreateComputePipelineAsync(const WGPUComputePipelineDescriptor* descriptor,
                                    WGPUCreateComputePipelineAsyncCallback callback,
                                    void* userdata);
    void CreateRenderPipelineAsync(const WGPURenderPipelineDescriptor* descriptor,
                                   WGPUCreateRenderPipelineAsyncCallback callback,
                                   void* userdata);
    bool OnCreateComputePipelineAsyncReply(uint64_t serial,
                                           WGPUCreatePipelineAsyncStatus status,
                                           const char* message);
    bool OnCreateRenderPipelineAsyncReply(uint64_t serial,
                                          WGPUCreatePipelineAsyncStatus status,
                                          const char* message);

    CapabilitySet& Capabilities() { return capabilities_; }

  private:
    struct ErrorScopeRequest {
        WGPUErrorCallback callback;
        void* userdata;
    };
    struct PipelineAsyncRequest {
        WGPUCreateComputePipelineAsyncCallback computeCallback;
        WGPUCreateRenderPipelineAsyncCallback renderCallback;
        void* userdata;
        ObjectId pipelineId;
    };

    // Answers a pending pipeline with its object, as a success.
    void AnswerWithPipeline(const PipelineAsyncRequest& request);

    // What the compute and render variants share; `which` names the request's callback.
    template <typename Pipeline, typename Cmd, typename Descriptor, typename Callback>
    void CreatePipelineAsync(const Descriptor* descriptor,
                             Callback callback,
                             void* userdata,
                             Callback PipelineAsyncRequest::*which);
    template <typename Pipeline, typename Callback>
    bool OnCreatePipelineAsyncReply(uint64_t serial,
                                    WGPUCreatePipelineAsyncStatus status,
                                    const char* message,
                                    Callback PipelineAsyncRequest::*which);

    CapabilitySet capabilities_;
    RequestTracker<ErrorScopeRequest> errorScopeRequests_;
    RequestTracker<PipelineAsyncRequest> pipelineAsyncRequests_;
    WGPUErrorCallback errorCallback_ = nullptr;
    WGPUDeviceLostCallback lostCallback_ = nullptr;
    WGPULoggingCallback loggingCallback_ = nullptr;
    bool lostCallbackRan_ = false;
    void* errorUserdata_ = nullptr;
    void* lostUserdata_ = nullptr;
    void* loggingUserdata_ = nullptr;
    Queue* queue_ = nullptr;
};

}  // namespace vorn::wire::client

#endif  // SRC_VORN_WIRE_CLIENT_DEVICE_H_
