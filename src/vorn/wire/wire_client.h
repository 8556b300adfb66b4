// The public face of the wire's client half: it offers the C API over a command stream.
#ifndef SRC_VORN_WIRE_WIRE_CLIENT_H_
#define SRC_VORN_WIRE_WIRE_CLIENT_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "vorn/wire/command_handler.h"
#include "vorn/wire/command_serializer.h"
#include "webgpu/vorn_proc_table.h"

namespace vorn::wire {

namespace client {
class Client;
class MemoryTransferService;
}  // namespace client

struct WireClientDescriptor {
    // Receives every client-to-server command. Required.
    CommandSerializer* serializer = nullptr;
    // Borrowed when given, and then it must outlive the client; else the client makes and owns
    // an inline one.
    client::MemoryTransferService* memoryTransferService = nullptr;
    // Return commands announcing more bytes than this are refused before any memory is taken
    // for them; 0 keeps the default.
    size_t maxCommandSize = 0;
};

// Objects reserved on the client, for the embedder to file on the server under the same ids.
struct ReservedTexture {
    WGPUTexture texture;
    uint32_t id;
    uint32_t generation;
    uint32_t deviceId;
    uint32_t deviceGeneration;
};

struct ReservedSwapChain {
    WGPUSwapChain swapchain;
    uint32_t id;
    uint32_t generation;
    uint32_t deviceId;
    uint32_t deviceGeneration;
};

struct ReservedDevice {
    WGPUDevice device;
    uint32_t id;
    uint32_t generation;
};

struct ReservedInstance {
    WGPUInstance instance;
    uint32_t id;
    uint32_t generation;
};

class WireClient final : public CommandHandler {
  public:
    explicit WireClient(const WireClientDescriptor& descriptor);
    // Destroys every object still alive, devices first.
    ~WireClient() override;

    // The server's bytes. Non-null after success, null after a fatal error in the stream.
    const char* HandleCommands(const char* commands, size_t size) override;

    // None of these sends anything.
    ReservedTexture ReserveTexture(WGPUDevice device, const WGPUTextureDescriptor* descriptor);
    ReservedSwapChain ReserveSwapChain(WGPUDevice device,
                                       const WGPUSwapChainDescriptor* descriptor);
    ReservedDevice ReserveDevice();
    ReservedInstance ReserveInstance();

    // Give back reservations that were never filed on the server.
    void ReclaimTextureReservation(const ReservedTexture& reservation);
    void ReclaimSwapChainReservation(const ReservedSwapChain& reservation);
    void ReclaimDeviceReservation(const ReservedDevice& reservation);
    void ReclaimInstanceReservation(const ReservedInstance& reservation);

    // Afterwards every entry point still works locally, but nothing reaches the server.
    void Disconnect();

  private:
    std::unique_ptr<client::Client> client_;
};

namespace client {

// The table of the client's entry points; the slots of what the wire does not offer are null.
const CProcedureTable& GetClientProcTable();
// The names behind the client's wgpuGetProcAddress, in byte order.
std::vector<const char*> GetClientProcNames();

}  // namespace client

}  // namespace vorn::wire

#endif  // SRC_VORN_WIRE_WIRE_CLIENT_H_
