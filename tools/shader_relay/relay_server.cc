// The relay server's accept loop and its connection threads.
#include "tools/shader_relay/relay_server.h"

#include <atomic>
#include <exception>
#include <iostream>
#include <mutex>
#include <new>
#include <string_view>
#include <thread>

#include "tools/shader_relay/socket.h"

namespace tools::shader_relay {

ConnectionEnd HandleConnection(std::shared_ptr<Socket> socket,
                               const ServerLimits& limits,
                               ByteBudget* budget,
                               StringReserve reserve) {
    Stream stream(socket.get(), limits.maxStringSize, budget, reserve);
    // How the exchange ended, from what the stream went through.
    auto end = [&] {
        if (stream.ok()) {
            return ConnectionEnd::kAnswered;
        }
        if (stream.budgetExceeded()) {
            return ConnectionEnd::kOverBudget;
        }
        return stream.allocationFailed() ? ConnectionEnd::kOutOfMemory : ConnectionEnd::kBrokenOff;
    };

    // Each message gets its deadline as a whole, so that a peer that sends a byte now and then
    // cannot hold its slot for ever.
    stream.StartMessageDeadline(limits.messageTimeoutMs);
    ConnectionRequest connection;
    ReadMessage(stream, &connection);
    if (!stream.ok()) {
        return end();
    }
    // An answer gets a deadline of its own, as each request does.
    stream.StartMessageDeadline(limits.messageTimeoutMs);
    ConnectionResponse accepted;
    if (connection.protocol_version != kProtocolVersion) {
        accepted.error = kVersionMismatch;
        WriteMessage(stream, accepted);
        return end();
    }
    WriteMessage(stream, accepted);

    stream.StartMessageDeadline(limits.messageTimeoutMs);
    CompileRequest compile;
    ReadMessage(stream, &compile);
    if (!stream.ok()) {
        return end();
    }
    stream.StartMessageDeadline(limits.messageTimeoutMs);
    CompileResponse response;
    response.error = kCannotCompile;
    WriteMessage(stream, response);
    return end();
}

struct RelayServer::Shared {
    Shared(uint64_t heldBytesBound, std::ostream& log) : budget(heldBytesBound), log(log) {}

    // One line on the log; the accept loop and the connection threads write it.
    void Log(std::string_view line) {
        std::lock_guard<std::mutex> lock(logMutex);
        log << line << std::endl;
    }

    std::atomic<size_t> active{0};
    ByteBudget budget;
    std::mutex logMutex;
    std::ostream& log;
};

RelayServer::RelayServer(std::shared_ptr<Socket> listening,
                         ServerLimits limits,
                         std::ostream& log,
                         StringReserve reserve)
    : listening_(std::move(listening)),
      limits_(limits),
      reserve_(reserve),
      shared_(std::make_shared<Shared>(limits.HeldBytesBound(), log)) {}

size_t RelayServer::ActiveConnections() const {
    return shared_->active;
}

uint64_t RelayServer::HeldBytes() const {
    return shared_->budget.held();
}

void RelayServer::Serve() {
    while (std::shared_ptr<Socket> connection = listening_->Accept()) {
        if (!connection->IsOpen()) {
            continue;
        }
        // The count goes up before the thread starts, so that a burst cannot overshoot it, and
        // only while below the limit, so that nobody ever reads more than the limit.
        std::atomic<size_t>& count = shared_->active;
        size_t active = count.load();
        while (active < limits_.maxConnections &&
               !count.compare_exchange_weak(active, active + 1)) {
        }
        if (active >= limits_.maxConnections) {
            shared_->Log("Closed a new connection: " + std::to_string(limits_.maxConnections) +
                         " connections are being served");
            connection->Close();
            continue;
        }
        try {
            std::thread([connection, shared = shared_, limits = limits_, reserve = reserve_] {
                // A connection ends here whatever happens to it; the server goes on.
                ConnectionEnd end = ConnectionEnd::kOutOfMemory;
                try {
                    end = HandleConnection(connection, limits, &shared->budget, reserve);
                    if (end == ConnectionEnd::kOverBudget) {
                        shared->Log(
                            "Closed a connection: its string would take the bytes held by "
                            "all connections past " +
                            std::to_string(shared->budget.bound()));
                    }
                } catch (const std::bad_alloc&) {
                    // Some smaller allocation failed too; the stream's bytes went back.
                }
                if (end == ConnectionEnd::kOutOfMemory) {
                    // A fixed text, which needs no memory of its own.
                    shared->Log("Closed a connection: no memory could be had for its string");
                }
                shared->active.fetch_sub(1);
            }).detach();
        } catch (const std::exception& error) {
            // No thread, or no memory for one: std::system_error or std::bad_alloc.
            count.fetch_sub(1);
            shared_->Log(std::string("Closed a new connection: no thread to serve it (") +
                         error.what() + ")");
            connection->Close();
        }
    }
}

void RelayServer::Stop() {
    listening_->Close();
}

bool RunServer(const std::string& port, const ServerLimits& limits) {
    std::shared_ptr<Socket> listening = Socket::Listen("", port);
    if (listening == nullptr) {
        std::cout << "Failed to listen on port " << port << std::endl;
        return false;
    }
    // The port the socket got, which differs from the one asked for when that was "0".
    std::string bound = listening->LocalPort();
    std::cout << "Listening on port " << (bound.empty() ? port : bound) << "..." << std::endl;
    RelayServer server(listening, limits, std::cerr);
    server.Serve();
    return true;
}

}  // namespace tools::shader_relay
