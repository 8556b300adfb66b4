// The client's instance: adapter requests and the processing of events.
#ifndef SRC_VORN_WIRE_CLIENT_INSTANCE_H_
#define SRC_VORN_WIRE_CLIENT_INSTANCE_H_

#include <cstdint>

#include "vorn/wire/client/object_base.h"
#include "vorn/wire/client/request_tracker.h"
#include "vorn/wire/wire_cmd_autogen.h"

namespace vorn::wire::client {

class Instance final : public ObjectBase {
  public:
    static constexpr ObjectType kType = ObjectType::Instance;

    using ObjectBase::ObjectBase;
    // Pending requests get status Unknown and "Instance destroyed before callback".
    ~Instance() override;
    void OnDisconnect() override;

    void RequestAdapter(const WGPURequestAdapterOptions* options,
                        WGPURequestAdapterCallback callback,
                        void* userdata);
    // False when no request is pending under the serial.
    bool OnRequestAdapterReply(uint64_t serial,
                               WGPURequestAdapterStatus status,
                               const char* message,
                               const WGPUAdapterProperties* properties,
                               const WGPUSupportedLimits* limits,
                               uint32_t featureCount,
                               const WGPUFeatureName* features);
    // Completes the events that are ready, then lets the server process its instance's events.
    void ProcessEvents();
    WGPUWaitStatus WaitAny(size_t count, WGPUFutureWaitInfo* infos, uint64_t timeoutNS);

  private:
    struct AdapterRequest {
        WGPURequestAdapterCallback callback;
        ObjectId adapterId;
        void* userdata;
    };

    void AnswerAll(WGPURequestAdapterStatus status, const char* message);

    RequestTracker<AdapterRequest> adapterRequests_;
};

}  // namespace vorn::wire::client

#endif  // SRC_VORN_WIRE_CLIENT_INSTANCE_H_
