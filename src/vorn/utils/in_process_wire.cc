// The flush of both directions of an in-process wire.
#include "vorn/utils/in_process_wire.h"

namespace vorn::utils {

bool FlushInProcessWire(wire::CommandSerializer* clientToServer,
                        wire::CommandSerializer* serverToClient,
                        wire::WireServer* server,
                        wire::WireClient* client) {
    const bool sent = clientToServer->Flush();
    const bool answered = serverToClient->Flush();
    if (server->IsConnectionLost()) {
        client->Disconnect();
        return false;
    }
    return sent && answered;
}

}  // namespace vorn::utils
