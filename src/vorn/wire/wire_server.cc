// The public face of the wire's server half.
#include "vorn/wire/wire_server.h"

#include "vorn/wire/server/server.h"

namespace vorn::wire {

// Forwards the public calls to a server::Server held through a unique_ptr, so the header only has
// to declare that class. The constructor hands the descriptor's table, serializer and memory
// service on, and the descriptor itself is not kept. The Inject calls pair each id with its
// generation and reduce the WireResult to a bool.
WireServer::WireServer(const WireServerDescriptor* descriptor)
    : server_(std::make_unique<server::Server>(*descriptor->procs,
                                               descriptor->serializer,
                                               descriptor->memoryTransferService)) {
    // Only a nonzero limit is passed on; it is in place before the first HandleCommands can run.
    if (descriptor->maxCommandSize != 0) {
        server_->SetMaxCommandSize(descriptor->maxCommandSize);
    }
}

// Defaulted here, where server::Server is complete: unique_ptr could not delete the type the
// header merely declares.
WireServer::~WireServer() = default;

const char* WireServer::HandleCommands(const char* commands, size_t size) {
    return server_->HandleCommands(commands, size);
}

bool WireServer::IsConnectionLost() const {
    return server_->IsConnectionLost();
}

bool WireServer::InjectTexture(WGPUTexture texture,
                               uint32_t id,
                               uint32_t generation,
                               uint32_t deviceId,
                               uint32_t deviceGeneration) {
    // The object's pair goes first and the device's second; both are plain integers, so the
    // compiler would not notice a swap.
    return server_->InjectTexture(texture, {id, generation}, {deviceId, deviceGeneration}) ==
           WireResult::Success;
}

bool WireServer::InjectSwapChain(WGPUSwapChain swapChain,
                                 uint32_t id,
                                 uint32_t generation,
                                 uint32_t deviceId,
                                 uint32_t deviceGeneration) {
    return server_->InjectSwapChain(swapChain, {id, generation}, {deviceId, deviceGeneration}) ==
           WireResult::Success;
}

bool WireServer::InjectDevice(WGPUDevice device, uint32_t id, uint32_t generation) {
    return server_->InjectDevice(device, {id, generation}) == WireResult::Success;
}

bool WireServer::InjectInstance(WGPUInstance instance, uint32_t id, uint32_t generation) {
    return server_->InjectInstance(instance, {id, generation}) == WireResult::Success;
}

WGPUDevice WireServer::GetDevice(uint32_t id, uint32_t generation) {
    return server_->GetDevice(id, generation);
}

bool WireServer::IsDeviceKnown(WGPUDevice device) const {
    return server_->IsDeviceKnown(device);
}

}  // namespace vorn::wire
