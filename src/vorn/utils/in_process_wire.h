// The flush of both directions of an in-process wire, which gives the connection up on the
// client's side once the server has.
#ifndef SRC_VORN_UTILS_IN_PROCESS_WIRE_H_
#define SRC_VORN_UTILS_IN_PROCESS_WIRE_H_

#include "vorn/wire/command_serializer.h"
#include "vorn/wire/wire_client.h"
#include "vorn/wire/wire_server.h"

namespace vorn::utils {

// Hands the client's commands to the server, then the server's replies to the client, whatever
// the first flush gave; the two transports are the in-process TerribleCommandBuffers, or a
// test's. When the server has given the connection up, the client is then disconnected: the
// replies that were sent have been handled, and every callback that still waits is answered
// once, as on a lost connection. True when both flushes succeeded and the connection holds.
//
// It is called outside the client's entry points (a frame loop, a test's settling), since a
// client is not disconnected from inside one of its calls.
bool FlushInProcessWire(wire::CommandSerializer* clientToServer,
                        wire::CommandSerializer* serverToClient,
                        wire::WireServer* server,
                        wire::WireClient* client);

}  // namespace vorn::utils

#endif  // SRC_VORN_UTILS_IN_PROCESS_WIRE_H_
