// The relay server's accept loop and its connection threads.
#include "tools/shader_relay/relay_server.h"

#include <iostream>
#include <system_error>
#include <thread>

#include "tools/shader_relay/socket.h"

namespace tools::shader_relay {

void HandleConnection(std::shared_ptr<Socket> socket, uint64_t maxStringSize) {
    Stream stream(socket.get(), maxStringSize);
    ConnectionRequest connection;
    ReadMessage(stream, &connection);
    if (!stream.ok()) {
        return;
    }
    ConnectionResponse accepted;
    if (connection.protocol_version != kProtocolVersion) {
        accepted.error = kVersionMismatch;
        WriteMessage(stream, accepted);
        return;
    }
    WriteMessage(stream, accepted);

    CompileRequest compile;
    ReadMessage(stream, &compile);
    if (!stream.ok()) {
        return;
    }
    CompileResponse response;
    response.error = kCannotCompile;
    WriteMessage(stream, response);
}

RelayServer::RelayServer(std::shared_ptr<Socket> listening, ServerLimits limits, std::ostream& log)
    : listening_(std::move(listening)),
      limits_(limits),
      log_(log),
      active_(std::make_shared<std::atomic<size_t>>(0)) {}

void RelayServer::Serve() {
    while (std::shared_ptr<Socket> connection = listening_->Accept()) {
        if (!connection->IsOpen()) {
            continue;
        }
        // The count goes up before the thread starts, so that a burst cannot overshoot it, and
        // only while below the limit, so that nobody ever reads more than the limit.
        size_t active = active_->load();
        while (active < limits_.maxConnections &&
               !active_->compare_exchange_weak(active, active + 1)) {
        }
        if (active >= limits_.maxConnections) {
            log_ << "Closed a new connection: " << limits_.maxConnections
                 << " connections are being served" << std::endl;
            connection->Close();
            continue;
        }
        connection->SetReadTimeout(limits_.readTimeoutMs);
        try {
            std::thread([connection, active = active_, maxStringSize = limits_.maxStringSize] {
                HandleConnection(connection, maxStringSize);
                active->fetch_sub(1);
            }).detach();
        } catch (const std::system_error& error) {
            active_->fetch_sub(1);
            log_ << "Closed a new connection: no thread to serve it (" << error.what() << ")"
                 << std::endl;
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
    std::cout << "Listening on port " << port << "..." << std::endl;
    RelayServer server(listening, limits, std::cerr);
    server.Serve();
    return true;
}

}  // namespace tools::shader_relay
