// The client's adapter: what the server reported about it, and device requests.
#ifndef SRC_VORN_WIRE_CLIENT_ADAPTER_H_
#define SRC_VORN_WIRE_CLIENT_ADAPTER_H_

#include <cstdint>
#include <string>

#include "vorn/wire/client/capability_set.h"
#include "vorn/wire/client/object_base.h"
#include "vorn/wire/client/request_tracker.h"
#include "vorn/wire/wire_cmd_autogen.h"

namespace vorn::wire::client {

class Adapter final : public ObjectBase {
  public:
    static constexpr ObjectType kType = ObjectType::Adapter;

    using ObjectBase::ObjectBase;
    // Pending requests get status Unknown and "Adapter destroyed before callback".
    ~Adapter() override;
    void OnDisconnect() override;

    void RequestDevice(const WGPUDeviceDescriptor* descriptor,
                       WGPURequestDeviceCallback callback,
                       void* userdata);
    bool OnRequestDeviceReply(uint64_t serial,
                              WGPURequestDeviceStatus status,
                              const char* message,
                              const WGPUSupportedLimits* limits,
                              uint32_t featureCount,
                              const WGPUFeatureName* features);

    // Keeps copies of the strings: a reply's data lives only while it is handled.
    void SetProperties(const WGPUAdapterProperties& properties);
    // The strings are copied into one block that wgpuAdapterPropertiesFreeMembers frees.
    void GetProperties(WGPUAdapterProperties* properties) const;

    CapabilitySet& Capabilities() { return capabilities_; }

  private:
    struct DeviceRequest {
        WGPURequestDeviceCallback callback;
        ObjectId deviceId;
        void* userdata;
    };

    void AnswerAll(WGPURequestDeviceStatus status, const char* message);

    CapabilitySet capabilities_;
    WGPUAdapterProperties properties_ = {};
    std::string vendorName_;
    std::string architecture_;
    std::string name_;
    std::string driverDescription_;
    RequestTracker<DeviceRequest> deviceRequests_;
};

}  // namespace vorn::wire::client

#endif  // SRC_VORN_WIRE_CLIENT_ADAPTER_H_
