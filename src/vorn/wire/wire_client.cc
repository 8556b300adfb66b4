// The public face of the wire's client half.
#include "vorn/wire/wire_client.h"

#include "vorn/wire/client/api_objects_autogen.h"
#include "vorn/wire/client/client.h"

namespace vorn::wire {

// Every call is handed on to the client::Client that the constructor builds and client_ owns, so
// the state of the connection lives there and not here. A reservation is made by the Reserve calls
// and, if the server never files it, goes back through the matching Reclaim call.
WireClient::WireClient(const WireClientDescriptor& descriptor)
    : client_(std::make_unique<client::Client>(descriptor.serializer,
                                               descriptor.memoryTransferService)) {
    if (descriptor.maxCommandSize != 0) {
        client_->SetMaxCommandSize(descriptor.maxCommandSize);
    }
}

// Defaulted here and not in the header, because client::Client is only declared there and
// unique_ptr needs the complete type to delete it.
WireClient::~WireClient() = default;

const char* WireClient::HandleCommands(const char* commands, size_t size) {
    return client_->HandleCommands(commands, size);
}

ReservedTexture WireClient::ReserveTexture(WGPUDevice device,
                                           const WGPUTextureDescriptor* descriptor) {
    return client_->ReserveTexture(device, descriptor);
}

ReservedSwapChain WireClient::ReserveSwapChain(WGPUDevice device,
                                               const WGPUSwapChainDescriptor* descriptor) {
    return client_->ReserveSwapChain(device, descriptor);
}

ReservedDevice WireClient::ReserveDevice() {
    return client_->ReserveDevice();
}

ReservedInstance WireClient::ReserveInstance() {
    return client_->ReserveInstance();
}

// The object is found through the handle alone; the ids and generations in the reservation are not
// read.
void WireClient::ReclaimTextureReservation(const ReservedTexture& reservation) {
    client_->FreeObject(ObjectType::Texture, client::FromAPI(reservation.texture));
}

void WireClient::ReclaimSwapChainReservation(const ReservedSwapChain& reservation) {
    client_->FreeObject(ObjectType::SwapChain, client::FromAPI(reservation.swapchain));
}

void WireClient::ReclaimDeviceReservation(const ReservedDevice& reservation) {
    client_->FreeObject(ObjectType::Device, client::FromAPI(reservation.device));
}

void WireClient::ReclaimInstanceReservation(const ReservedInstance& reservation) {
    client_->FreeObject(ObjectType::Instance, client::FromAPI(reservation.instance));
}

void WireClient::Disconnect() {
    client_->Disconnect();
}

}  // namespace vorn::wire
