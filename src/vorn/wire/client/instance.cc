// The client's instance, and the entry points that reach it.
#include "vorn/wire/client/instance.h"

#include "vorn/wire/client/api_objects_autogen.h"
#include "vorn/wire/client/api_procs_autogen.h"
#include "vorn/wire/client/client.h"

namespace vorn::wire::client {

// The body runs before adapterRequests_ is destroyed, so the callbacks still find a working
// tracker.
Instance::~Instance() {
    AnswerAll(WGPURequestAdapterStatus_Unknown, "Instance destroyed before callback");
}

void Instance::OnDisconnect() {
    AnswerAll(WGPURequestAdapterStatus_Unknown, "GPU connection lost");
}

// DrainAll moves the requests out of the tracker before the first callback runs. A reply that
// comes later finds no entry under its serial, so no callback is run twice.
void Instance::AnswerAll(WGPURequestAdapterStatus status, const char* message) {
    adapterRequests_.DrainAll([&](const AdapterRequest& request) {
        if (request.callback != nullptr) {
            request.callback(status, nullptr, message, request.userdata);
        }
    });
}

void Instance::RequestAdapter(const WGPURequestAdapterOptions* options,
                              WGPURequestAdapterCallback callback,
                              void* userdata) {
    Client* client = GetClient();
    // On a lost connection the callback runs before this method returns; no adapter is made and no
    // serial is used up.
    if (client->IsDisconnected()) {
        if (callback != nullptr) {
            callback(WGPURequestAdapterStatus_Error, nullptr, "GPU connection lost", userdata);
        }
        return;
    }
    // The adapter object exists before the server has answered, because the command must carry its
    // handle. Until a successful reply fills it in, it has neither properties nor limits from the
    // server.
    Adapter* adapter = client->Make<Adapter>();
    InstanceRequestAdapterCmd cmd;
    cmd.instanceId = GetWireId();
    // The request is recorded before the command is sent, since the reply is matched by this
    // serial alone: the first request of an instance gets 1 and is answered under 1. The adapter
    // is kept as an id, not a pointer, so that a reply can look it up again and notice when it is
    // gone.
    cmd.requestSerial = adapterRequests_.Add({callback, adapter->GetWireId(), userdata});
    cmd.adapterObjectHandle = adapter->GetWireHandle();
    cmd.options = options;
    client->SerializeCommand(cmd);
}

bool Instance::OnRequestAdapterReply(uint64_t serial,
                                     WGPURequestAdapterStatus status,
                                     const char* message,
                                     const WGPUAdapterProperties* properties,
                                     const WGPUSupportedLimits* limits,
                                     uint32_t featureCount,
                                     const WGPUFeatureName* features) {
    // Take removes the entry before any callback runs, so a second reply with the same serial
    // returns false.
    std::optional<AdapterRequest> request = adapterRequests_.Take(serial);
    if (!request.has_value()) {
        return false;
    }
    Client* client = GetClient();
    Adapter* adapter = client->FindById<Adapter>(request->adapterId);
    if (status != WGPURequestAdapterStatus_Success) {
        // The server frees its reserved record itself.
        if (adapter != nullptr) {
            // The unused adapter goes before the callback runs, and the callback is handed null in
            // its place.
            client->FreeObject(ObjectType::Adapter, adapter);
        }
        if (request->callback != nullptr) {
            request->callback(status, nullptr, message, request->userdata);
        }
        return true;
    }
    // Everything is stored before the callback below, so the application can query the adapter
    // from inside it. If the id no longer leads to an adapter, the details are dropped and the
    // callback gets Success with a null adapter.
    if (adapter != nullptr) {
        if (properties != nullptr) {
            adapter->SetProperties(*properties);
        }
        adapter->Capabilities().SetLimits(limits);
        adapter->Capabilities().SetFeatures(features, featureCount);
    }
    if (request->callback != nullptr) {
        request->callback(WGPURequestAdapterStatus_Success, adapter ? ToAPI(adapter) : nullptr,
                          message, request->userdata);
    }
    return true;
}

void Instance::ProcessEvents() {
    GetClient()->GetEventManager().ProcessEvents();
    InstanceProcessEventsCmd cmd;
    cmd.self = ToAPI(this);
    GetClient()->SerializeCommand(cmd);
}

WGPUWaitStatus Instance::WaitAny(size_t count, WGPUFutureWaitInfo* infos, uint64_t timeoutNS) {
    return GetClient()->GetEventManager().WaitAny(count, infos, timeoutNS);
}

// Entry points.

void ClientInstanceRequestAdapter(WGPUInstance instance,
                                  WGPURequestAdapterOptions const* options,
                                  WGPURequestAdapterCallback callback,
                                  void* userdata) {
    FromAPI(instance)->RequestAdapter(options, callback, userdata);
}

void ClientInstanceProcessEvents(WGPUInstance instance) {
    FromAPI(instance)->ProcessEvents();
}

WGPUWaitStatus ClientInstanceWaitAny(WGPUInstance instance,
                                     size_t futureCount,
                                     WGPUFutureWaitInfo* futures,
                                     uint64_t timeoutNS) {
    return FromAPI(instance)->WaitAny(futureCount, futures, timeoutNS);
}

// Instances come only from the client's reservations.
WGPUInstance ClientCreateInstance(WGPUInstanceDescriptor const* descriptor) {
    return nullptr;
}

WGPUBool ClientGetInstanceFeatures(WGPUInstanceFeatures* features) {
    // A chained struct makes the whole query fail, with both fields left as the caller had them.
    if (features->nextInChain != nullptr) {
        return false;
    }
    features->timedWaitAnyEnable = false;
    features->timedWaitAnyMaxCount = 64;
    return true;
}

}  // namespace vorn::wire::client
