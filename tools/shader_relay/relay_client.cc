// The relay client's exchange: connect, the connection request, the compile request.
#include "tools/shader_relay/relay_client.h"

#include <fstream>
#include <iterator>
#include <memory>

#include "tools/shader_relay/protocol.h"
#include "tools/shader_relay/socket.h"

namespace tools::shader_relay {
namespace {

// Prints the stream's failure, or else the response's error; true when there was one.
bool ReportFailure(const Stream& stream, const std::string& responseError, std::ostream& errors) {
    if (!stream.ok()) {
        errors << stream.error() << std::endl;
        return true;
    }
    if (!responseError.empty()) {
        errors << responseError << std::endl;
        return true;
    }
    return false;
}

}  // namespace

bool RunClient(const std::string& address,
               const std::string& port,
               const std::string& path,
               uint32_t versionMajor,
               uint32_t versionMinor,
               std::ostream& errors,
               uint32_t messageTimeoutMs) {
    CompileRequest compile;
    {
        std::ifstream file(path, std::ios::binary);
        if (!file) {
            errors << "Couldn't open '" << path << "'" << std::endl;
            return false;
        }
        compile.source.assign(std::istreambuf_iterator<char>(file),
                              std::istreambuf_iterator<char>());
        if (file.bad()) {
            errors << "Couldn't read '" << path << "'" << std::endl;
            return false;
        }
    }
    compile.version_major = versionMajor;
    compile.version_minor = versionMinor;

    std::shared_ptr<Socket> socket = Socket::Connect(address, port, kConnectTimeoutMs);
    if (socket == nullptr) {
        errors << "Connection failed" << std::endl;
        return false;
    }
    Stream stream(socket.get());
    // A server that stalls, in the middle of an answer or by no longer reading a request, must
    // not hang the client: each message, sent or received, has its deadline.
    stream.StartMessageDeadline(messageTimeoutMs);
    WriteMessage(stream, ConnectionRequest{});
    stream.StartMessageDeadline(messageTimeoutMs);
    ConnectionResponse connection;
    ReadMessage(stream, &connection);
    if (ReportFailure(stream, connection.error, errors)) {
        return false;
    }

    stream.StartMessageDeadline(messageTimeoutMs);
    WriteMessage(stream, compile);
    stream.StartMessageDeadline(messageTimeoutMs);
    CompileResponse response;
    ReadMessage(stream, &response);
    return !ReportFailure(stream, response.error, errors);
}

}  // namespace tools::shader_relay
