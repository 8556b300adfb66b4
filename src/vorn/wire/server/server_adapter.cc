// The server side of adapter and device requests.
#include <algorithm>
#include <vector>

#include "vorn/wire/server/server.h"
#include "vorn/wire/supported_features.h"

namespace vorn::wire::server {

namespace {

void ForwardRequestAdapter(WGPURequestAdapterStatus status,
                           WGPUAdapter adapter,
                           const char* message,
                           void* userdata) {
    // The lambda may capture the arguments by reference because FireCallback runs it before
    // returning, or not at all when the server is gone. The context is freed once the lambda is
    // done, so the handler must not keep it.
    FireCallback<ReservationContext>(userdata, [&](ReservationContext* context) {
        context->server->OnInstanceRequestAdapterCallback(context, status, adapter, message);
    });
}

void ForwardRequestDevice(WGPURequestDeviceStatus status,
                          WGPUDevice device,
                          const char* message,
                          void* userdata) {
    FireCallback<ReservationContext>(userdata, [&](ReservationContext* context) {
        context->server->OnAdapterRequestDeviceCallback(context, status, device, message);
    });
}

// Moves the features the wire carries to the front, and returns how many there are. Features
// taken from the back move forward; the others keep their relative order.
size_t PartitionSupportedFeatures(std::vector<WGPUFeatureName>* features) {
    // Throughout the loop everything before front is supported and everything from back on is not.
    // The loop ends when the two meet, and front is then the count.
    size_t front = 0;
    size_t back = features->size();
    while (front < back) {
        if (IsFeatureSupported((*features)[front])) {
            ++front;
            continue;
        }
        // Steps back before it looks, since back is one past the last unchecked entry. With U for
        // unsupported and S for supported, U1 S1 U2 S2 becomes S2 S1 U2 U1 after one swap. Front
        // then passes S1 and stops at U2, where back meets it, and the result is 2.
        do {
            --back;
        } while (back > front && !IsFeatureSupported((*features)[back]));
        // If back has met front, the entry there is already known to be unsupported, so nothing is
        // swapped.
        if (back > front) {
            std::swap((*features)[front], (*features)[back]);
            ++front;
        }
    }
    return front;
}

}  // namespace

WireResult Server::DoInstanceRequestAdapter(KnownObject<WGPUInstance> instance,
                                            uint64_t requestSerial,
                                            ObjectHandle adapterObjectHandle,
                                            WGPURequestAdapterOptions const* options) {
    // The adapter's id is reserved before the procedure is called, so the completion finds its
    // reservation even if the callback runs inside that call. The instance's id and generation
    // travel in the context to address the reply.
    return IssueReservingRequest<WGPUAdapter>(
        {instance.id, instance.generation}, requestSerial, adapterObjectHandle,
        [&](ReservationContext* context) {
            procs_.instanceRequestAdapter(instance.handle, options, ForwardRequestAdapter, context);
        });
}

void Server::OnInstanceRequestAdapterCallback(ReservationContext* context,
                                              WGPURequestAdapterStatus status,
                                              WGPUAdapter adapter,
                                              const char* message) {
    InstanceRequestAdapterCallbackCmd reply;
    reply.instance = context->source;
    reply.requestSerial = context->requestSerial;
    reply.status = status;
    reply.message = message;

    bool succeeded = status == WGPURequestAdapterStatus_Success && adapter != nullptr;
    // This one call files the adapter on success and frees the reserved id on failure. Null
    // therefore means either that the request failed or that the id was no longer reserved.
    if (CompleteReservation(context->reservedId, adapter, succeeded) == nullptr) {
        // The callback handed over an adapter that no record holds, so its reference is given back
        // here.
        if (succeeded) {
            procs_.adapterRelease(adapter);
        }
        // A success without an adapter, or one whose reservation is gone, is no success.
        if (status == WGPURequestAdapterStatus_Success) {
            reply.status = WGPURequestAdapterStatus_Unknown;
        }
        SerializeCommand(reply);
        return;
    }

    // The first call, with a null array, only returns the count that sizes the vector; the second
    // fills it.
    std::vector<WGPUFeatureName> features(procs_.adapterEnumerateFeatures(adapter, nullptr));
    procs_.adapterEnumerateFeatures(adapter, features.data());
    // The count covers only the supported front part of the array: with five features of which the
    // wire carries three, the reply says 3 and the two at the back are not sent.
    reply.featuresCount = static_cast<uint32_t>(PartitionSupportedFeatures(&features));
    reply.features = features.data();

    WGPUAdapterProperties properties = {};
    procs_.adapterGetProperties(adapter, &properties);
    // The reply only points at this local, as it does at the limits and the features, so it has to
    // be serialized before the function returns.
    reply.properties = &properties;

    WGPUSupportedLimits limits = {};
    WGPUVornExperimentalSubgroupLimits subgroupLimits = {};
    subgroupLimits.chain.sType = WGPUSType_VornExperimentalSubgroupLimits;
    // Chained before the call, so that one query can fill both the base limits and the subgroup
    // limits.
    limits.nextInChain = &subgroupLimits.chain;
    procs_.adapterGetLimits(adapter, &limits);
    reply.limits = &limits;

    SerializeCommand(reply);
    // Freed only after the reply is serialized, because the reply points at these properties. This
    // also runs when the connection is lost, since SerializeCommand then simply returns.
    procs_.adapterPropertiesFreeMembers(properties);
}

WireResult Server::DoAdapterRequestDevice(KnownObject<WGPUAdapter> adapter,
                                          uint64_t requestSerial,
                                          ObjectHandle deviceObjectHandle,
                                          WGPUDeviceDescriptor const* descriptor) {
    // Follows the same path as the adapter request, with the device's id reserved until
    // ForwardRequestDevice completes it.
    return IssueReservingRequest<WGPUDevice>(
        {adapter.id, adapter.generation}, requestSerial, deviceObjectHandle,
        [&](ReservationContext* context) {
            procs_.adapterRequestDevice(adapter.handle, descriptor, ForwardRequestDevice, context);
        });
}

void Server::OnAdapterRequestDeviceCallback(ReservationContext* context,
                                            WGPURequestDeviceStatus status,
                                            WGPUDevice device,
                                            const char* message) {
    AdapterRequestDeviceCallbackCmd reply;
    reply.adapter = context->source;
    reply.requestSerial = context->requestSerial;
    reply.status = status;
    reply.message = message;

    // A success without a device is handled as a failure: the reserved id becomes free, and the
    // client is told Unknown instead of Success.
    if (status != WGPURequestDeviceStatus_Success || device == nullptr) {
        CompleteReservation<WGPUDevice>(context->reservedId, nullptr, false);
        if (status == WGPURequestDeviceStatus_Success) {
            reply.status = WGPURequestDeviceStatus_Unknown;
        }
        SerializeCommand(reply);
        return;
    }

    std::vector<WGPUFeatureName> features(procs_.deviceEnumerateFeatures(device, nullptr));
    procs_.deviceEnumerateFeatures(device, features.data());
    // An adapter's unsupported features are merely left out of its reply, but a device with even
    // one is refused whole. The check comes before the reservation completes, so a refused device
    // is never filed or given forwarding callbacks.
    for (WGPUFeatureName feature : features) {
        if (!IsFeatureSupported(feature)) {
            // The client could never be told about this device's feature.
            procs_.deviceRelease(device);
            CompleteReservation<WGPUDevice>(context->reservedId, nullptr, false);
            reply.status = WGPURequestDeviceStatus_Error;
            reply.message = "Requested feature not supported.";
            SerializeCommand(reply);
            return;
        }
    }
    reply.featuresCount = static_cast<uint32_t>(features.size());
    reply.features = features.data();

    WGPUSupportedLimits limits = {};
    WGPUVornExperimentalSubgroupLimits subgroupLimits = {};
    subgroupLimits.chain.sType = WGPUSType_VornExperimentalSubgroupLimits;
    limits.nextInChain = &subgroupLimits.chain;
    procs_.deviceGetLimits(device, &limits);
    reply.limits = &limits;

    // From here the table holds the device and its reference, and the normal release paths apply
    // to it.
    ObjectRecord<WGPUDevice>* record = CompleteReservation(context->reservedId, device, true);
    if (record == nullptr) {
        procs_.deviceRelease(device);
        reply.status = WGPURequestDeviceStatus_Unknown;
        // The reply was already filled in for a success, so the feature count and the limits are
        // taken back before it goes out as a failure.
        reply.featuresCount = 0;
        reply.limits = nullptr;
        SerializeCommand(reply);
        return;
    }
    // Inserted only after the reservation has completed, so each failure path above leaves the set
    // unchanged.
    knownDevices_.insert(device);
    *record->callbackContext = {this, {context->reservedId, record->generation}};
    // Needs the context filled first, as in InjectDevice. The generation in it comes from the
    // record, so later notifications name exactly this allocation of the id.
    SetForwardingDeviceCallbacks(context->reservedId);
    // If this reply cannot be sent, the device stays filed and is released with the server's other
    // objects.
    SerializeCommand(reply);
}

}  // namespace vorn::wire::server
