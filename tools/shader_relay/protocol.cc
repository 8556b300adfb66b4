// The relay protocol's stream and messages: little-endian u32 fields and u32-counted strings,
// handed to the socket one field at a time.
#include "tools/shader_relay/protocol.h"

#include <algorithm>
#include <chrono>
#include <new>
#include <utility>

#include "tools/shader_relay/socket.h"

namespace tools::shader_relay {
namespace {

// A string body arrives in pieces of at most this many bytes, and is kept only as it arrives,
// so a peer that announces more than it sends costs no more than what it sent.
constexpr size_t kStringPiece = 64 * 1024;

}  // namespace

bool ByteBudget::Take(uint64_t bytes) {
    uint64_t held = held_.load();
    do {
        if (bytes > bound_ || held > bound_ - bytes) {
            return false;
        }
    } while (!held_.compare_exchange_weak(held, held + bytes));
    return true;
}

void ByteBudget::GiveBack(uint64_t bytes) {
    held_.fetch_sub(bytes);
}

void ReserveString(std::string* text, size_t capacity) {
    // A string that grows by itself may take twice what it needs; a new one reserves exactly.
    std::string grown;
    grown.reserve(capacity);
    grown.append(*text);
    text->swap(grown);
}

Stream::Stream(Socket* socket, uint64_t maxStringSize, ByteBudget* budget, StringReserve reserve)
    : socket_(socket), maxStringSize_(maxStringSize), budget_(budget), reserve_(reserve) {}

Stream::~Stream() {
    if (budget_ != nullptr) {
        budget_->GiveBack(taken_);
    }
}

void Stream::SetDeadline(Clock::time_point deadline) {
    hasDeadline_ = true;
    deadline_ = deadline;
}

void Stream::StartMessageDeadline(uint32_t timeoutMs) {
    if (timeoutMs != 0) {
        SetDeadline(Clock::now() + std::chrono::milliseconds(timeoutMs));
    }
}

void Stream::Fail(std::string message) {
    if (error_.empty()) {
        error_ = std::move(message);
    }
}

void Stream::WriteU32(uint32_t value) {
    if (!ok()) {
        return;
    }
    const unsigned char bytes[4] = {
        static_cast<unsigned char>(value), static_cast<unsigned char>(value >> 8),
        static_cast<unsigned char>(value >> 16), static_cast<unsigned char>(value >> 24)};
    WriteBytes(bytes, sizeof(bytes));
}

void Stream::WriteString(const std::string& text) {
    if (!ok()) {
        return;
    }
    if (text.size() > UINT32_MAX) {
        // A count cut to 32 bits would not match the bytes that follow it.
        Fail("string of " + std::to_string(text.size()) +
             " bytes is too long to send: at most 4294967295 bytes");
        return;
    }
    WriteU32(static_cast<uint32_t>(text.size()));
    if (!text.empty() && ok()) {
        WriteBytes(text.data(), text.size());
    }
}

bool Stream::WriteBytes(const void* buffer, size_t size) {
    if (hasDeadline_) {
        // The socket's deadline is per write: each write gets what is left of the whole.
        auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline_ - Clock::now());
        if (left.count() <= 0) {
            Fail("Socket::Write() timed out");
            return false;
        }
        socket_->SetWriteTimeout(
            static_cast<uint32_t>(std::min<int64_t>(left.count(), UINT32_MAX)));
    }
    if (!socket_->Write(buffer, size)) {
        Fail(hasDeadline_ && Clock::now() >= deadline_ ? "Socket::Write() timed out"
                                                       : "Socket::Write() failed");
        return false;
    }
    return true;
}

bool Stream::ReadExactly(char* buffer, size_t size) {
    while (size > 0 && ok()) {
        if (hasDeadline_) {
            // The socket's own time-out is per read: each read gets what is left of the whole.
            auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline_ - Clock::now());
            if (left.count() <= 0) {
                Fail("Socket::Read() timed out");
                break;
            }
            socket_->SetReadTimeout(
                static_cast<uint32_t>(std::min<int64_t>(left.count(), UINT32_MAX)));
        }
        size_t received = socket_->Read(buffer, size);
        if (received == 0) {
            Fail(hasDeadline_ && Clock::now() >= deadline_ ? "Socket::Read() timed out"
                                                           : "Socket::Read() failed");
        } else if (received > size) {
            Fail("Socket::Read() returned more bytes than requested");
        } else {
            buffer += received;
            size -= received;
        }
    }
    return ok();
}

void Stream::ReadU32(uint32_t* destination) {
    if (!ok()) {
        return;
    }
    unsigned char bytes[4];
    if (ReadExactly(reinterpret_cast<char*>(bytes), sizeof(bytes))) {
        *destination = uint32_t{bytes[0]} | uint32_t{bytes[1]} << 8 | uint32_t{bytes[2]} << 16 |
                       uint32_t{bytes[3]} << 24;
    }
}

void Stream::ReadString(std::string* destination) {
    if (!ok()) {
        destination->clear();
        return;
    }
    uint32_t count = 0;
    ReadU32(&count);
    if (!ok()) {
        return;
    }
    if (count > maxStringSize_) {
        Fail("refused a string of " + std::to_string(count) + " bytes: at most " +
             std::to_string(maxStringSize_) + " bytes are accepted");
        return;
    }
    // What `received` took from the budget: its capacity, which never passes `count`. It goes
    // back unless the string is kept, however the read ends; the string goes first.
    struct Accounted {
        ByteBudget* budget;
        uint64_t bytes = 0;
        ~Accounted() {
            if (budget != nullptr) {
                budget->GiveBack(bytes);
            }
        }
    } accounted{budget_};
    std::string received;
    while (received.size() < count && ok()) {
        size_t piece = std::min<size_t>(count - received.size(), kStringPiece);
        size_t start = received.size();
        if (start + piece > accounted.bytes) {
            // Doubling keeps the copies linear in all; the cap keeps room beyond the string from
            // being held.
            size_t capacity = std::min<size_t>(count, std::max(start + piece, 2 * start));
            if (!Grow(&received, capacity)) {
                break;
            }
            if (budget_ != nullptr) {
                budget_->GiveBack(accounted.bytes);
            }
            accounted.bytes = capacity;
        }
        received.resize(start + piece);
        ReadExactly(received.data() + start, piece);
    }
    if (ok()) {
        *destination = std::move(received);
        taken_ += std::exchange(accounted.bytes, 0);
    }
}

bool Stream::Grow(std::string* text, size_t capacity) {
    if (budget_ != nullptr && !budget_->Take(capacity)) {
        budgetExceeded_ = true;
        Fail("refused to hold " + std::to_string(capacity) +
             " bytes of a string: the connections would hold more than " +
             std::to_string(budget_->bound()) + " bytes");
        return false;
    }
    try {
        reserve_(text, capacity);
    } catch (const std::bad_alloc&) {
        if (budget_ != nullptr) {
            budget_->GiveBack(capacity);
        }
        allocationFailed_ = true;
        Fail("could not allocate " + std::to_string(capacity) + " bytes of a string");
        return false;
    }
    return true;
}

void Stream::ReadMessageType(MessageType* destination) {
    uint32_t value = static_cast<uint32_t>(*destination);
    ReadU32(&value);
    *destination = static_cast<MessageType>(value);
}

namespace {

// Reads the next message's type and fails the stream when it is not `expected`; true when the
// fields can follow.
bool ReadExpectedType(Stream& stream, MessageType expected) {
    MessageType received = expected;
    stream.ReadMessageType(&received);
    if (!stream.ok()) {
        return false;
    }
    if (received != expected) {
        stream.Fail("expected message type " + std::to_string(static_cast<uint32_t>(expected)) +
                    ", got " + std::to_string(static_cast<uint32_t>(received)));
        return false;
    }
    return true;
}

}  // namespace

void WriteMessage(Stream& stream, const ConnectionRequest& message) {
    stream.WriteU32(static_cast<uint32_t>(message.type));
    stream.WriteU32(message.protocol_version);
}

void WriteMessage(Stream& stream, const ConnectionResponse& message) {
    stream.WriteU32(static_cast<uint32_t>(message.type));
    stream.WriteString(message.error);
}

void WriteMessage(Stream& stream, const CompileRequest& message) {
    stream.WriteU32(static_cast<uint32_t>(message.type));
    stream.WriteU32(message.language);
    stream.WriteString(message.source);
    stream.WriteU32(message.version_major);
    stream.WriteU32(message.version_minor);
}

void WriteMessage(Stream& stream, const CompileResponse& message) {
    stream.WriteU32(static_cast<uint32_t>(message.type));
    stream.WriteString(message.error);
}

void ReadMessage(Stream& stream, ConnectionRequest* message) {
    if (ReadExpectedType(stream, MessageType::ConnectionRequest)) {
        stream.ReadU32(&message->protocol_version);
    }
}

void ReadMessage(Stream& stream, ConnectionResponse* message) {
    if (ReadExpectedType(stream, MessageType::ConnectionResponse)) {
        stream.ReadString(&message->error);
    }
}

void ReadMessage(Stream& stream, CompileRequest* message) {
    if (ReadExpectedType(stream, MessageType::CompileRequest)) {
        stream.ReadU32(&message->language);
        stream.ReadString(&message->source);
        stream.ReadU32(&message->version_major);
        stream.ReadU32(&message->version_minor);
    }
}

void ReadMessage(Stream& stream, CompileResponse* message) {
    if (ReadExpectedType(stream, MessageType::CompileResponse)) {
        stream.ReadString(&message->error);
    }
}

}  // namespace tools::shader_relay
