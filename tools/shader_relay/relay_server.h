// The relay server: accepts connections and answers each on a thread of its own, a bounded
// number at once, each with a read deadline. It compiles nothing.
#ifndef TOOLS_SHADER_RELAY_RELAY_SERVER_H_
#define TOOLS_SHADER_RELAY_RELAY_SERVER_H_

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>

#include "tools/shader_relay/protocol.h"

namespace tools::shader_relay {

class Socket;

// The answer to every compile request.
constexpr char kCannotCompile[] = "server cannot compile this type of shader";
constexpr char kVersionMismatch[] = "Protocol version mismatch";

struct ServerLimits {
    // The longest string a connection may send.
    uint64_t maxStringSize = kDefaultMaxStringSize;
    // Connections served at once; one more is closed at once.
    size_t maxConnections = 64;
    // How long a connection may send nothing before it is closed.
    uint32_t readTimeoutMs = 10000;
};

// The server side of one exchange on `socket`: the connection request and its answer, then the
// compile request and its answer. It prints nothing; the connection closes when the last
// reference to the socket goes.
void HandleConnection(std::shared_ptr<Socket> socket, uint64_t maxStringSize);

class RelayServer {
  public:
    // Serves the connections of `listening`; refusals are logged on `log`.
    RelayServer(std::shared_ptr<Socket> listening, ServerLimits limits, std::ostream& log);

    // Accepts connections until the listening socket is closed.
    void Serve();
    // Closes the listening socket, so that Serve returns; connections being served go on.
    void Stop();
    // The connections being served now.
    size_t ActiveConnections() const { return *active_; }

  private:
    std::shared_ptr<Socket> listening_;
    ServerLimits limits_;
    std::ostream& log_;
    // Shared with the connection threads, which may outlive the server.
    std::shared_ptr<std::atomic<size_t>> active_;
};

// Listens on every local address at `port` and serves until the listening socket closes. Prints
// "Listening on port PORT..." or "Failed to listen on port PORT" on the standard output; false
// after the latter.
bool RunServer(const std::string& port, const ServerLimits& limits);

}  // namespace tools::shader_relay

#endif  // TOOLS_SHADER_RELAY_RELAY_SERVER_H_
