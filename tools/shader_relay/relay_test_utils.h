// What the relay's tests share: a free loopback port, a connected pair of sockets, a raw peer of a
// server, byte strings of the wire, and a socket whose reads and writes a test scripts.
#ifndef TOOLS_SHADER_RELAY_RELAY_TEST_UTILS_H_
#define TOOLS_SHADER_RELAY_RELAY_TEST_UTILS_H_

#include <algorithm>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "kest/utils/test/deadline.h"
#include "tools/shader_relay/relay_server.h"
#include "tools/shader_relay/socket.h"

namespace tools::shader_relay::test_utils {

constexpr char kLoopback[] = "127.0.0.1";

// A TCP port of 127.0.0.1 that was free a moment ago, as text: the one the system gave a socket
// that listened on port "0" and closed at once.
inline std::string FreeLoopbackPort() {
    std::shared_ptr<Socket> listening = Socket::Listen(kLoopback, "0");
    return listening == nullptr ? "" : listening->LocalPort();
}

// Two ends of one loopback connection, and the listening socket they came from.
struct ConnectedPair {
    std::shared_ptr<Socket> listening;
    std::shared_ptr<Socket> client;
    std::shared_ptr<Socket> server;
};

inline ConnectedPair MakeConnectedPair() {
    ConnectedPair pair;
    std::string port = FreeLoopbackPort();
    pair.listening = Socket::Listen(kLoopback, port);
    if (pair.listening == nullptr) {
        return pair;
    }
    pair.client = Socket::Connect(kLoopback, port, 5000);
    if (pair.client != nullptr) {
        pair.server = pair.listening->Accept();
    }
    return pair;
}

// Bytes of the wire from a list of numbers, each one byte.
inline std::string Bytes(std::initializer_list<int> values) {
    std::string bytes;
    for (int value : values) {
        bytes += static_cast<char>(value);
    }
    return bytes;
}

inline std::string U32(uint32_t value) {
    return Bytes({static_cast<int>(value & 0xFF), static_cast<int>((value >> 8) & 0xFF),
                  static_cast<int>((value >> 16) & 0xFF), static_cast<int>(value >> 24)});
}

// A raw peer of a server: what it sends is bytes, and what it reads comes back as bytes.
struct Peer {
    std::shared_ptr<Socket> socket;

    static Peer Connect(const std::string& port) {
        Peer peer{Socket::Connect(kLoopback, port,
                                  kest::test::ScaledMilliseconds(std::chrono::seconds(10)))};
        if (peer.socket != nullptr) {
            // No test waits for a reply longer than this.
            peer.socket->SetReadTimeout(kest::test::ScaledMilliseconds(std::chrono::seconds(10)));
        }
        return peer;
    }
    bool Send(const std::string& bytes) { return socket->Write(bytes.data(), bytes.size()); }
    // Exactly `count` bytes, or fewer when the connection closes first.
    std::string Receive(size_t count) {
        std::string bytes(count, '\0');
        size_t got = 0;
        while (got < count) {
            size_t received = socket->Read(bytes.data() + got, count - got);
            if (received == 0) {
                break;
            }
            got += received;
        }
        bytes.resize(got);
        return bytes;
    }
    // Whether the server closed the connection: a read gets nothing.
    bool Closed() {
        char byte;
        return socket->Read(&byte, 1) == 0;
    }
};

inline std::string ConnectionRequestBytes(uint32_t version) {
    return U32(0) + U32(version);
}

inline std::string CompileRequestBytes(const std::string& source) {
    return U32(2) + U32(0) + U32(static_cast<uint32_t>(source.size())) + source + U32(2) + U32(1);
}

inline const std::string kAccepted = U32(1) + U32(0);
inline const std::string kCannotCompileReply = U32(3) + U32(41) + kCannotCompile;

// A socket that hands out scripted reads and records what is written. Each read returns the
// next scripted piece, cut to what was asked for unless `overdeliver` is set; with nothing left
// it returns 0, as a socket whose peer closed does.
class ScriptedSocket final : public Socket {
  public:
    void AddRead(std::string bytes) { reads_.push_back(std::move(bytes)); }
    void SetOverdeliver(bool overdeliver) { overdeliver_ = overdeliver; }
    void SetWriteFails(bool fails) { writeFails_ = fails; }

    const std::string& written() const { return written_; }
    size_t writeCalls() const { return writeCalls_; }
    size_t readCalls() const { return readCalls_; }

    size_t Read(void* buffer, size_t size) override {
        ++readCalls_;
        if (reads_.empty() || size == 0) {
            return 0;
        }
        std::string& next = reads_.front();
        if (overdeliver_) {
            // Claims more than asked; the caller must not trust it.
            size_t copied = std::min(size, next.size());
            std::memcpy(buffer, next.data(), copied);
            size_t claimed = next.size() + 1;
            reads_.pop_front();
            return std::max(claimed, size + 1);
        }
        size_t count = std::min(size, next.size());
        std::memcpy(buffer, next.data(), count);
        next.erase(0, count);
        if (next.empty()) {
            reads_.pop_front();
        }
        return count;
    }
    bool Write(const void* buffer, size_t size) override {
        ++writeCalls_;
        if (writeFails_) {
            return false;
        }
        written_.append(static_cast<const char*>(buffer), size);
        return true;
    }
    bool IsOpen() override { return true; }
    void Close() override {}
    std::shared_ptr<Socket> Accept() override { return nullptr; }
    bool SetReadTimeout(uint32_t) override { return true; }
    bool SetWriteTimeout(uint32_t) override { return true; }
    std::string LocalPort() override { return ""; }

  private:
    std::deque<std::string> reads_;
    std::string written_;
    bool overdeliver_ = false;
    bool writeFails_ = false;
    size_t writeCalls_ = 0;
    size_t readCalls_ = 0;
};

}  // namespace tools::shader_relay::test_utils

#endif  // TOOLS_SHADER_RELAY_RELAY_TEST_UTILS_H_
