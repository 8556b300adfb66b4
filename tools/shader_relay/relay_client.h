// The relay client: sends one shader file to a relay server and reports the answer.
#ifndef TOOLS_SHADER_RELAY_RELAY_CLIENT_H_
#define TOOLS_SHADER_RELAY_RELAY_CLIENT_H_

#include <cstdint>
#include <ostream>
#include <string>

#include "tools/shader_relay/protocol.h"

namespace tools::shader_relay {

// How long the client waits for the server to accept the connection.
constexpr uint32_t kConnectTimeoutMs = 10000;

// Runs one exchange with the server at `address` and `port` for the shader file at `path`.
// True when the server compiled it; otherwise the reason is one line on `errors`. Each request
// must be sent whole within `messageTimeoutMs`, as the server asks of it, and each answer must
// arrive whole within the same time after it (0: no deadline).
bool RunClient(const std::string& address,
               const std::string& port,
               const std::string& path,
               uint32_t versionMajor,
               uint32_t versionMinor,
               std::ostream& errors,
               uint32_t messageTimeoutMs = kMessageTimeoutMs);

}  // namespace tools::shader_relay

#endif  // TOOLS_SHADER_RELAY_RELAY_CLIENT_H_
