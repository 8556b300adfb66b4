// The relay server: accepts connections and answers each on a thread of its own, a bounded
// number at once, each message within a deadline, and all received strings together within a
// bound. It compiles nothing.
#ifndef TOOLS_SHADER_RELAY_RELAY_SERVER_H_
#define TOOLS_SHADER_RELAY_RELAY_SERVER_H_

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

// All connections together hold at most this many strings of the largest size.
constexpr uint64_t kHeldStringsPerBound = 4;

struct ServerLimits {
    // The longest string a connection may send.
    uint64_t maxStringSize = kDefaultMaxStringSize;
    // Connections served at once; one more is closed at once.
    size_t maxConnections = 64;
    // How long each message, the connection request and the compile request, may take to
    // arrive as a whole; the connection is closed once it has taken longer. 0: no deadline.
    uint32_t messageTimeoutMs = kMessageTimeoutMs;

    // The most bytes that the strings of all connections may hold together; a connection whose
    // string would pass it is closed.
    uint64_t HeldBytesBound() const { return kHeldStringsPerBound * maxStringSize; }
};

// How the server side of one exchange ended.
enum class ConnectionEnd {
    // The peer got its answer, or the answer to another protocol version.
    kAnswered,
    // The peer broke the protocol, went away or was too slow.
    kBrokenOff,
    // The peer's string would have passed the budget's bound.
    kOverBudget,
    // The memory for the peer's string could not be had.
    kOutOfMemory,
};

// The server side of one exchange on `socket`: the connection request and its answer, then the
// compile request and its answer. Received strings are taken from `budget` when there is one,
// and their memory is had through `reserve`. It prints nothing; the connection closes when the
// last reference to the socket goes.
ConnectionEnd HandleConnection(std::shared_ptr<Socket> socket,
                               const ServerLimits& limits,
                               ByteBudget* budget,
                               StringReserve reserve = &ReserveString);

class RelayServer {
  public:
    // Serves the connections of `listening`; refusals are logged on `log`, which must outlive
    // every connection being served. The connections' strings get their memory through
    // `reserve`.
    RelayServer(std::shared_ptr<Socket> listening,
                ServerLimits limits,
                std::ostream& log,
                StringReserve reserve = &ReserveString);

    // Accepts connections until the listening socket is closed.
    void Serve();
    // Closes the listening socket, so that Serve returns; connections being served go on.
    void Stop();
    // The connections being served now.
    size_t ActiveConnections() const;
    // The bytes that the connections' strings hold now.
    uint64_t HeldBytes() const;

  private:
    struct Shared;

    std::shared_ptr<Socket> listening_;
    ServerLimits limits_;
    StringReserve reserve_;
    // Shared with the connection threads, which may outlive the server.
    std::shared_ptr<Shared> shared_;
};

// Listens on every local address at `port` and serves until the listening socket closes. Prints
// "Listening on port PORT..." with the port it got (which port "0" leaves to the system), or
// "Failed to listen on port PORT", on the standard output; false after the latter.
bool RunServer(const std::string& port, const ServerLimits& limits);

}  // namespace tools::shader_relay

#endif  // TOOLS_SHADER_RELAY_RELAY_SERVER_H_
