// TCP sockets for the shader relay: listening, accepting, connecting with a time-out, and
// reading and writing bytes, with a close that is safe while other threads are inside a call on
// the same socket.
#ifndef TOOLS_SHADER_RELAY_SOCKET_H_
#define TOOLS_SHADER_RELAY_SOCKET_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace tools::shader_relay {

class Socket {
  public:
    virtual ~Socket() = default;

    // Receives up to `size` bytes; the number received, or 0 when the peer closed the
    // connection, the socket failed or is closed (the socket is closed from then on). A read
    // deadline that passes counts as a failure.
    virtual size_t Read(void* buffer, size_t size) = 0;
    // Sends all `size` bytes, as many sends as that takes; false when the socket is closed or
    // fails first, or when the write deadline passes first. Nothing is sent for a size of 0,
    // which succeeds.
    virtual bool Write(const void* buffer, size_t size) = 0;
    // True while the socket has a handle and no pending error; a pending error closes it.
    virtual bool IsOpen() = 0;
    // Closes the socket. Calls blocked in it on other threads return with a failure first.
    virtual void Close() = 0;
    // On a listening socket, waits for one incoming connection; null once this socket is
    // closed.
    virtual std::shared_ptr<Socket> Accept() = 0;
    // Gives every later Read a deadline: a read that receives nothing for `milliseconds`
    // fails. 0 means no deadline. False when the socket is closed or refuses the option.
    virtual bool SetReadTimeout(uint32_t milliseconds) = 0;
    // Gives every later Write a deadline: a write that has not sent everything `milliseconds`
    // after it started fails. 0 means no deadline. False when the socket is closed.
    virtual bool SetWriteTimeout(uint32_t milliseconds) = 0;
    // The local port the socket is bound to, as decimal text; empty when it has none. A socket
    // that listens on port "0" gets its port from the system, and this tells which.
    virtual std::string LocalPort() = 0;

    // A socket listening on the first IPv4 address found for the host and port (an empty host
    // is every local address), or null. A port in decimal digits above 65535 is found nowhere.
    static std::shared_ptr<Socket> Listen(const std::string& host, const std::string& port);
    // A socket connected to the first IPv4 address found for the host and port, or null, as for
    // Listen.
    // `timeoutMs` bounds the wait for the connection; 0 waits as long as the system does.
    static std::shared_ptr<Socket> Connect(const std::string& host,
                                           const std::string& port,
                                           uint32_t timeoutMs);
};

}  // namespace tools::shader_relay

#endif  // TOOLS_SHADER_RELAY_SOCKET_H_
