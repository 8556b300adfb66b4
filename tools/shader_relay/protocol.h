// The relay protocol: its field encodings, the four messages, and the stream that reads and
// writes them through a socket and keeps the first failure.
#ifndef TOOLS_SHADER_RELAY_PROTOCOL_H_
#define TOOLS_SHADER_RELAY_PROTOCOL_H_

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>

namespace tools::shader_relay {

class Socket;

constexpr uint32_t kProtocolVersion = 1;
constexpr char kDefaultPort[] = "19000";
// The longest string a stream accepts unless told otherwise: 64 MiB.
constexpr uint64_t kDefaultMaxStringSize = uint64_t{64} << 20;

enum class MessageType : uint32_t {
    ConnectionRequest = 0,
    ConnectionResponse = 1,
    CompileRequest = 2,
    CompileResponse = 3,
};

struct ConnectionRequest {
    MessageType type = MessageType::ConnectionRequest;
    uint32_t protocol_version = kProtocolVersion;
};

struct ConnectionResponse {
    MessageType type = MessageType::ConnectionResponse;
    // Empty when the server accepts the connection.
    std::string error;
};

struct CompileRequest {
    MessageType type = MessageType::CompileRequest;
    // 0: Metal shading language, the only language clients send.
    uint32_t language = 0;
    // The shader's bytes, unchanged. It travels before the version numbers.
    std::string source;
    uint32_t version_major = 0;
    uint32_t version_minor = 0;
};

struct CompileResponse {
    MessageType type = MessageType::CompileResponse;
    // Empty when the shader compiled.
    std::string error;
};

// How long one whole message may take to arrive, on either side.
constexpr uint32_t kMessageTimeoutMs = 10000;

// The bytes that several streams may hold together in received strings. Any thread may take
// and give back.
class ByteBudget {
  public:
    explicit ByteBudget(uint64_t bound) : bound_(bound) {}

    // Takes `bytes` when what is held stays within the bound; false, taking nothing, otherwise.
    bool Take(uint64_t bytes);
    void GiveBack(uint64_t bytes);
    uint64_t bound() const { return bound_; }
    uint64_t held() const { return held_; }

  private:
    const uint64_t bound_;
    std::atomic<uint64_t> held_{0};
};

// Makes room for exactly `capacity` bytes in `text`, keeping what it holds; throws
// std::bad_alloc when the memory cannot be had. Streams use it for the strings they receive;
// tests hand them one that fails.
using StringReserve = void (*)(std::string* text, size_t capacity);
void ReserveString(std::string* text, size_t capacity);

// Reads and writes fields through one socket, which outlives it. The first failure is kept in
// `error`; from then on every operation does nothing.
class Stream {
  public:
    using Clock = std::chrono::steady_clock;

    // A received string longer than `maxStringSize` bytes is refused before anything is kept.
    // With a budget, every byte kept for received strings is taken from it first, and a string
    // that would pass its bound fails the stream; the bytes go back when the stream goes, so the
    // strings it read must not outlive it. A string whose memory `reserve` cannot have fails
    // the stream too.
    explicit Stream(Socket* socket,
                    uint64_t maxStringSize = kDefaultMaxStringSize,
                    ByteBudget* budget = nullptr,
                    StringReserve reserve = &ReserveString);
    ~Stream();
    Stream(const Stream&) = delete;
    Stream& operator=(const Stream&) = delete;

    // Every read and write from now on must be over by `deadline`; one still waiting then fails
    // the stream with "Socket::Read() timed out" or "Socket::Write() timed out". Set it before
    // each message to bound the message as a whole, however slowly its bytes go.
    void SetDeadline(Clock::time_point deadline);
    // The deadline `timeoutMs` from now, before a message; 0 sets none.
    void StartMessageDeadline(uint32_t timeoutMs);

    void WriteU32(uint32_t value);
    // The byte count and then the bytes. A text too long for the 32-bit count is refused.
    void WriteString(const std::string& text);
    // The destination keeps its value when the read fails.
    void ReadU32(uint32_t* destination);
    // The destination receives the bytes once all arrived; it is emptied for a count of 0 and on
    // a stream that had failed before, and left alone when the read fails.
    void ReadString(std::string* destination);
    void ReadMessageType(MessageType* destination);

    const std::string& error() const { return error_; }
    bool ok() const { return error_.empty(); }
    // Whether the stream failed because a string would have passed the budget's bound.
    bool budgetExceeded() const { return budgetExceeded_; }
    // Whether the stream failed because the memory for a string could not be had.
    bool allocationFailed() const { return allocationFailed_; }
    // Keeps `message` as the stream's failure unless it failed before.
    void Fail(std::string message);

  private:
    // Reads exactly `size` bytes into `buffer`; false after a failure.
    bool ReadExactly(char* buffer, size_t size);
    // Writes `size` bytes with one socket write; false after a failure.
    bool WriteBytes(const void* buffer, size_t size);
    // Makes room for `capacity` bytes in `text`, taken from the budget; false after a failure.
    bool Grow(std::string* text, size_t capacity);

    Socket* socket_;
    uint64_t maxStringSize_;
    ByteBudget* budget_;
    StringReserve reserve_;
    // What this stream took from the budget.
    uint64_t taken_ = 0;
    bool budgetExceeded_ = false;
    bool allocationFailed_ = false;
    bool hasDeadline_ = false;
    Clock::time_point deadline_;
    std::string error_;
};

// Writing a message: its type, then its fields in wire order.
void WriteMessage(Stream& stream, const ConnectionRequest& message);
void WriteMessage(Stream& stream, const ConnectionResponse& message);
void WriteMessage(Stream& stream, const CompileRequest& message);
void WriteMessage(Stream& stream, const CompileResponse& message);

// Reading a message of the type the destination is: a message of another type fails the stream
// with "expected message type E, got R".
void ReadMessage(Stream& stream, ConnectionRequest* message);
void ReadMessage(Stream& stream, ConnectionResponse* message);
void ReadMessage(Stream& stream, CompileRequest* message);
void ReadMessage(Stream& stream, CompileResponse* message);

}  // namespace tools::shader_relay

#endif  // TOOLS_SHADER_RELAY_PROTOCOL_H_
