// The public face of the wire's server half.
#ifndef SRC_VORN_WIRE_WIRE_SERVER_H_
#define SRC_VORN_WIRE_WIRE_SERVER_H_

#include <cstddef>
#include <cstdint>
#include <memory>

#include "vorn/wire/command_handler.h"
#include "vorn/wire/command_serializer.h"
#include "webgpu/vorn_proc_table.h"

namespace vorn::wire {

namespace server {
class MemoryTransferService;
class Server;
}  // namespace server

struct WireServerDescriptor {
    // Copied whole at construction; every native call of the server goes through the copy.
    const CProcedureTable* procs = nullptr;
    // Receives every reply; it must outlive the server.
    CommandSerializer* serializer = nullptr;
    // Borrowed when given, and then it must outlive the server; else the server makes and owns
    // an inline one.
    server::MemoryTransferService* memoryTransferService = nullptr;
    // Commands announcing more bytes than this are refused before any memory is taken for
    // them; 0 keeps the default.
    size_t maxCommandSize = 0;
};

class WireServer final : public CommandHandler {
  public:
    explicit WireServer(const WireServerDescriptor* descriptor);
    ~WireServer() override;

    // Non-null when every complete command of the bytes was carried out, null at the first
    // failure; commands carried out before it stay carried out. Null from the moment the
    // connection is lost.
    const char* HandleCommands(const char* commands, size_t size) override;

    // True once the server gave the connection up: a reply of its found no room in the
    // serializer, or only part of one did, or the serializer reports a refused flush. The
    // client then waits for answers that never come; the embedder disconnects it
    // (WireClient::Disconnect), which answers every callback it still waits for. The server
    // sends nothing more, carries no more commands out and files no more objects; it is only
    // destroyed after that.
    //
    // A query rather than a callback: the loss is found while a reply is being sent, which can
    // be inside one of the client's own calls when the transport flushes to make room, where the
    // client cannot be disconnected. The embedder asks once its flushes are done.
    bool IsConnectionLost() const;

    // File objects made outside the wire under ids the client reserved; false once the
    // connection is lost.
    bool InjectTexture(WGPUTexture texture,
                       uint32_t id,
                       uint32_t generation,
                       uint32_t deviceId,
                       uint32_t deviceGeneration);
    bool InjectSwapChain(WGPUSwapChain swapChain,
                         uint32_t id,
                         uint32_t generation,
                         uint32_t deviceId,
                         uint32_t deviceGeneration);
    bool InjectDevice(WGPUDevice device, uint32_t id, uint32_t generation);
    bool InjectInstance(WGPUInstance instance, uint32_t id, uint32_t generation);

    WGPUDevice GetDevice(uint32_t id, uint32_t generation);
    bool IsDeviceKnown(WGPUDevice device) const;

  private:
    std::unique_ptr<server::Server> server_;
};

}  // namespace vorn::wire

#endif  // SRC_VORN_WIRE_WIRE_SERVER_H_
