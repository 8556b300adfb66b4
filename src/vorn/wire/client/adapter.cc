// The client's adapter, and the entry points that reach it.
#include "vorn/wire/client/adapter.h"

#include <cstring>

#include "vorn/common/log.h"
#include "vorn/wire/client/api_objects_autogen.h"
#include "vorn/wire/client/api_procs_autogen.h"
#include "vorn/wire/client/client.h"

namespace vorn::wire::client {

Adapter::~Adapter() {
    AnswerAll(WGPURequestDeviceStatus_Unknown, "Adapter destroyed before callback");
}

void Adapter::OnDisconnect() {
    AnswerAll(WGPURequestDeviceStatus_Unknown, "GPU connection lost");
}

// Shared by destruction and disconnection, which differ only in the message. Callbacks get a null
// device, and a request made without a callback ends silently.
void Adapter::AnswerAll(WGPURequestDeviceStatus status, const char* message) {
    deviceRequests_.DrainAll([&](const DeviceRequest& request) {
        if (request.callback != nullptr) {
            request.callback(status, nullptr, message, request.userdata);
        }
    });
}

// The client-side device is made before the server has answered, so that its id and handle can
// travel in the command. OnRequestDeviceReply later fills that device in or frees it.
void Adapter::RequestDevice(const WGPUDeviceDescriptor* descriptor,
                            WGPURequestDeviceCallback callback,
                            void* userdata) {
    Client* client = GetClient();
    // Checked before anything is made or recorded, so a lost connection leaves no device or
    // pending request behind. The callback then runs inside this call, with status Error rather
    // than the Unknown that OnDisconnect gives to requests already waiting.
    if (client->IsDisconnected()) {
        if (callback != nullptr) {
            callback(WGPURequestDeviceStatus_Error, nullptr, "GPU connection lost", userdata);
        }
        return;
    }
    Device* device = client->Make<Device>(descriptor);
    // A callback cannot cross the wire: the device-lost pair stays with the client device.
    WGPUDeviceDescriptor sent = {};
    // Only the top-level struct is copied, so the caller's descriptor keeps its callbacks and
    // nested pointers are shared with it. A null descriptor is sent as a zeroed one.
    if (descriptor != nullptr) {
        sent = *descriptor;
        sent.deviceLostCallback = nullptr;
        sent.deviceLostUserdata = nullptr;
    }
    AdapterRequestDeviceCmd cmd;
    cmd.adapterId = GetWireId();
    // The serial ties the reply to this record. The record holds the device's id, not a pointer,
    // so the reply has to look the device up again and can find it gone.
    cmd.requestSerial = deviceRequests_.Add({callback, device->GetWireId(), userdata});
    cmd.deviceObjectHandle = device->GetWireHandle();
    cmd.descriptor = &sent;
    client->SerializeCommand(cmd);
}

// Returns false only when the serial matches no pending request; a reply that reports a failed
// request was still handled and returns true.
bool Adapter::OnRequestDeviceReply(uint64_t serial,
                                   WGPURequestDeviceStatus status,
                                   const char* message,
                                   const WGPUSupportedLimits* limits,
                                   uint32_t featureCount,
                                   const WGPUFeatureName* features) {
    std::optional<DeviceRequest> request = deviceRequests_.Take(serial);
    if (!request.has_value()) {
        return false;
    }
    Client* client = GetClient();
    Device* device = client->FindById<Device>(request->deviceId);
    if (status != WGPURequestDeviceStatus_Success) {
        // The device made ahead by RequestDevice has no use after a failure, so it is freed before
        // the callback hears of it.
        if (device != nullptr) {
            client->FreeObject(ObjectType::Device, device);
        }
        if (request->callback != nullptr) {
            request->callback(status, nullptr, message, request->userdata);
        }
        return true;
    }
    // Limits and features are stored before the callback runs, so it can already query them on the
    // device it receives.
    if (device != nullptr) {
        device->Capabilities().SetLimits(limits);
        device->Capabilities().SetFeatures(features, featureCount);
    }
    if (request->callback != nullptr) {
        request->callback(WGPURequestDeviceStatus_Success, device ? ToAPI(device) : nullptr,
                          message, request->userdata);
    }
    return true;
}

void Adapter::SetProperties(const WGPUAdapterProperties& properties) {
    auto copy = [](const char* text) { return std::string(text != nullptr ? text : ""); };
    vendorName_ = copy(properties.vendorName);
    architecture_ = copy(properties.architecture);
    name_ = copy(properties.name);
    driverDescription_ = copy(properties.driverDescription);
    // This assignment also copies the source's pointers, so each one must be replaced below: the
    // strings by the members' own text, the unsaved chain by null. A null string was stored as an
    // empty one.
    properties_ = properties;
    properties_.nextInChain = nullptr;
    properties_.vendorName = vendorName_.c_str();
    properties_.architecture = architecture_.c_str();
    properties_.name = name_.c_str();
    properties_.driverDescription = driverDescription_.c_str();
}

void Adapter::GetProperties(WGPUAdapterProperties* properties) const {
    *properties = properties_;
    properties->nextInChain = nullptr;
    const std::string* strings[] = {&vendorName_, &architecture_, &name_, &driverDescription_};
    size_t total = 0;
    // Each string counts its terminator. Lengths 2, 0, 1 and 0 give 3 + 1 + 2 + 1 = 7 bytes, with
    // copies at offsets 0, 3, 4 and 6.
    for (const std::string* text : strings) {
        total += text->size() + 1;
    }
    char* block = new char[total];
    const char* copies[4];
    char* at = block;
    for (size_t i = 0; i < 4; ++i) {
        std::memcpy(at, strings[i]->c_str(), strings[i]->size() + 1);
        copies[i] = at;
        at += strings[i]->size() + 1;
    }
    // The vendor name must stay first in the block: its pointer is the block's start, the one
    // ClientAdapterPropertiesFreeMembers passes to delete[].
    properties->vendorName = copies[0];
    properties->architecture = copies[1];
    properties->name = copies[2];
    properties->driverDescription = copies[3];
}

// Entry points.

void ClientAdapterRequestDevice(WGPUAdapter adapter,
                                WGPUDeviceDescriptor const* descriptor,
                                WGPURequestDeviceCallback callback,
                                void* userdata) {
    FromAPI(adapter)->RequestDevice(descriptor, callback, userdata);
}

WGPUDevice ClientAdapterCreateDevice(WGPUAdapter adapter, WGPUDeviceDescriptor const* descriptor) {
    ErrorLog() << "adapter.CreateDevice not supported with vorn_wire.";
    return nullptr;
}

WGPUInstance ClientAdapterGetInstance(WGPUAdapter adapter) {
    ErrorLog() << "adapter.GetInstance not supported with vorn_wire.";
    return nullptr;
}

size_t ClientAdapterEnumerateFeatures(WGPUAdapter adapter, WGPUFeatureName* features) {
    return FromAPI(adapter)->Capabilities().EnumerateFeatures(features);
}

WGPUBool ClientAdapterGetLimits(WGPUAdapter adapter, WGPUSupportedLimits* limits) {
    return FromAPI(adapter)->Capabilities().GetLimits(limits);
}

void ClientAdapterGetProperties(WGPUAdapter adapter, WGPUAdapterProperties* properties) {
    FromAPI(adapter)->GetProperties(properties);
}

WGPUBool ClientAdapterHasFeature(WGPUAdapter adapter, WGPUFeatureName feature) {
    return FromAPI(adapter)->Capabilities().HasFeature(feature);
}

// Frees the one block that GetProperties allocated for the four strings.
void ClientAdapterPropertiesFreeMembers(WGPUAdapterProperties value) {
    // The other three strings lie in the same block and end with it. The struct comes by value, so
    // the caller's pointers are not cleared; a null vendorName makes this a no-op.
    delete[] value.vendorName;
}

}  // namespace vorn::wire::client
