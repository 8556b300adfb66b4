// Tests of the relay protocol: the bytes of each message, reading them back in any pieces, and
// every failure of the stream.
#include "tools/shader_relay/protocol.h"

#include <gtest/gtest.h>

#include <chrono>
#include <new>
#include <string>

#include "kest/utils/test/deadline.h"
#include "tools/shader_relay/relay_test_utils.h"

namespace tools::shader_relay {
namespace {

using test_utils::Bytes;
using test_utils::ScriptedSocket;
using test_utils::U32;

const char kCannotCompileText[] = "server cannot compile this type of shader";

TEST(RelayProtocolTest, MessagesAreTheBytesOfTheWire) {
    {
        ScriptedSocket socket;
        Stream stream(&socket);
        WriteMessage(stream, ConnectionRequest{});
        EXPECT_EQ(socket.written(), Bytes({0, 0, 0, 0, 1, 0, 0, 0}));
    }
    {
        ScriptedSocket socket;
        Stream stream(&socket);
        CompileRequest request;
        request.source = "abc";
        request.version_major = 2;
        request.version_minor = 1;
        WriteMessage(stream, request);
        EXPECT_EQ(socket.written(), Bytes({2,    0,    0,    0, 0, 0, 0, 0, 3, 0, 0, 0,
                                           0x61, 0x62, 0x63, 2, 0, 0, 0, 1, 0, 0, 0}));
        EXPECT_EQ(socket.written().size(), 23u);
        // Every field and the string's body go out in writes of their own.
        EXPECT_EQ(socket.writeCalls(), 6u);
    }
    {
        // An empty source is a count of 0 and nothing after it.
        ScriptedSocket socket;
        Stream stream(&socket);
        WriteMessage(stream, CompileRequest{});
        EXPECT_EQ(socket.written(),
                  Bytes({2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    }
    {
        ScriptedSocket socket;
        Stream stream(&socket);
        CompileResponse response;
        response.error = kCannotCompileText;
        WriteMessage(stream, response);
        EXPECT_EQ(socket.written(), Bytes({3, 0, 0, 0, 0x29, 0, 0, 0}) + kCannotCompileText);
    }
    {
        ScriptedSocket socket;
        Stream stream(&socket);
        WriteMessage(stream, ConnectionResponse{});
        EXPECT_EQ(socket.written(), Bytes({1, 0, 0, 0, 0, 0, 0, 0}));
    }
}

// A message comes back whole whether it arrives at once or one byte at a time, and its source
// keeps every byte: line ends, NUL and bytes above 127.
TEST(RelayProtocolTest, ReadingBackInAnyPieces) {
    const std::string source = std::string("line\r\nnext\n\0\x80\xff end", 17);
    const std::string wire =
        U32(2) + U32(0) + U32(static_cast<uint32_t>(source.size())) + source + U32(3) + U32(7);
    for (size_t pieceSize : {wire.size(), size_t{1}, size_t{3}, size_t{5}}) {
        SCOPED_TRACE(pieceSize);
        ScriptedSocket socket;
        for (size_t start = 0; start < wire.size(); start += pieceSize) {
            socket.AddRead(wire.substr(start, pieceSize));
        }
        Stream stream(&socket);
        CompileRequest request;
        ReadMessage(stream, &request);
        EXPECT_TRUE(stream.ok()) << stream.error();
        EXPECT_EQ(request.language, 0u);
        EXPECT_EQ(request.source, source);
        EXPECT_EQ(request.version_major, 3u);
        EXPECT_EQ(request.version_minor, 7u);
    }
}

TEST(RelayProtocolTest, Failures) {
    struct Case {
        const char* name;
        std::vector<std::string> reads;
        std::string expectedError;
    };
    const Case cases[] = {
        {"a message of another type", {U32(3) + U32(0)}, "expected message type 1, got 3"},
        {"the peer closes before the type", {Bytes({1, 0})}, "Socket::Read() failed"},
        {"the peer closes within the string", {U32(1) + U32(10) + "abcd"}, "Socket::Read() failed"},
        {"nothing at all", {}, "Socket::Read() failed"},
        {"a count beyond the bound",
         {U32(1) + U32(0xFFFFFFFF)},
         "refused a string of 4294967295 bytes: at most 67108864 bytes are accepted"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedSocket socket;
        for (const std::string& read : c.reads) {
            socket.AddRead(read);
        }
        Stream stream(&socket);
        ConnectionResponse response;
        response.error = "unchanged";
        ReadMessage(stream, &response);
        EXPECT_EQ(stream.error(), c.expectedError);
        // A failed read leaves the destination as it was.
        EXPECT_EQ(response.error, "unchanged");
    }
}

TEST(RelayProtocolTest, AReadThatClaimsMoreThanAskedFails) {
    ScriptedSocket socket;
    socket.AddRead(U32(0) + U32(1));
    socket.SetOverdeliver(true);
    Stream stream(&socket);
    uint32_t value = 77;
    stream.ReadU32(&value);
    EXPECT_EQ(stream.error(), "Socket::Read() returned more bytes than requested");
    EXPECT_EQ(value, 77u);
}

TEST(RelayProtocolTest, TheBoundIsChecked) {
    // At the bound the string is read; one byte beyond it is refused before its bytes are read.
    for (uint32_t count : {16u, 17u}) {
        SCOPED_TRACE(count);
        ScriptedSocket socket;
        socket.AddRead(U32(count) + std::string(count, 'x'));
        Stream stream(&socket, 16);
        std::string text = "before";
        stream.ReadString(&text);
        if (count == 16) {
            EXPECT_TRUE(stream.ok()) << stream.error();
            EXPECT_EQ(text, std::string(16, 'x'));
        } else {
            EXPECT_EQ(stream.error(),
                      "refused a string of 17 bytes: at most 16 bytes are accepted");
            EXPECT_EQ(text, "before");
            EXPECT_EQ(socket.readCalls(), 1u);
        }
    }
}

TEST(RelayProtocolTest, AFailedStreamDoesNothingMore) {
    ScriptedSocket socket;
    socket.SetWriteFails(true);
    Stream stream(&socket);
    stream.WriteU32(5);
    EXPECT_EQ(stream.error(), "Socket::Write() failed");
    EXPECT_EQ(socket.writeCalls(), 1u);

    // The first failure stays, and nothing reaches the socket any more.
    socket.SetWriteFails(false);
    socket.AddRead(U32(9) + U32(3) + "abc");
    stream.WriteString("more");
    WriteMessage(stream, ConnectionRequest{});
    uint32_t value = 42;
    stream.ReadU32(&value);
    std::string text = "kept";
    stream.ReadString(&text);
    MessageType type = MessageType::CompileResponse;
    stream.ReadMessageType(&type);
    stream.Fail("a later failure");
    EXPECT_EQ(socket.writeCalls(), 1u);
    EXPECT_EQ(socket.readCalls(), 0u);
    EXPECT_EQ(value, 42u);
    // A string read on a failed stream comes back empty.
    EXPECT_EQ(text, "");
    EXPECT_EQ(type, MessageType::CompileResponse);
    EXPECT_EQ(stream.error(), "Socket::Write() failed");
}

// Streams that share a budget hold no more than its bound together and give their bytes back
// when they go.
TEST(RelayProtocolTest, StreamsSharingABudgetStayWithinIt) {
    ByteBudget budget(1000);
    {
        ScriptedSocket first;
        first.AddRead(U32(600) + std::string(600, 'a'));
        Stream firstStream(&first, kDefaultMaxStringSize, &budget);
        std::string text;
        firstStream.ReadString(&text);
        ASSERT_TRUE(firstStream.ok()) << firstStream.error();
        EXPECT_EQ(text, std::string(600, 'a'));
        EXPECT_EQ(budget.held(), 600u);

        // A string of 401 bytes does not fit beside it: its stream fails and keeps nothing.
        ScriptedSocket second;
        second.AddRead(U32(401) + std::string(401, 'b'));
        Stream secondStream(&second, kDefaultMaxStringSize, &budget);
        std::string other = "before";
        secondStream.ReadString(&other);
        EXPECT_TRUE(secondStream.budgetExceeded());
        EXPECT_EQ(secondStream.error(),
                  "refused to hold 401 bytes of a string: the connections would hold more than "
                  "1000 bytes");
        EXPECT_EQ(other, "before");
        EXPECT_EQ(budget.held(), 600u);

        // One of 400 bytes does.
        ScriptedSocket third;
        third.AddRead(U32(400) + std::string(400, 'c'));
        Stream thirdStream(&third, kDefaultMaxStringSize, &budget);
        thirdStream.ReadString(&other);
        EXPECT_TRUE(thirdStream.ok()) << thirdStream.error();
        EXPECT_FALSE(thirdStream.budgetExceeded());
        EXPECT_EQ(budget.held(), 1000u);
    }
    EXPECT_EQ(budget.held(), 0u);
}

// A string that arrives in many pieces ends up holding its own bytes and no room beyond them,
// and one cut off part way gives back what it took at once.
TEST(RelayProtocolTest, AGrowingStringHoldsWhatItReceived) {
    constexpr uint32_t kLong = 300001;
    ByteBudget budget(uint64_t{4} * kLong);
    {
        ScriptedSocket socket;
        socket.AddRead(U32(kLong) + std::string(kLong, 'a'));
        Stream stream(&socket, kLong, &budget);
        std::string text;
        stream.ReadString(&text);
        ASSERT_TRUE(stream.ok()) << stream.error();
        EXPECT_EQ(text, std::string(kLong, 'a'));
        EXPECT_EQ(budget.held(), kLong);
    }
    EXPECT_EQ(budget.held(), 0u);
    {
        ScriptedSocket socket;
        socket.AddRead(U32(kLong) + std::string(200000, 'd'));
        Stream stream(&socket, kLong, &budget);
        std::string text;
        stream.ReadString(&text);
        EXPECT_EQ(stream.error(), "Socket::Read() failed");
        EXPECT_EQ(budget.held(), 0u);
    }
}

// A deadline bounds the reads as a whole: once it has passed, nothing more is read.
TEST(RelayProtocolTest, AReadPastTheDeadlineFails) {
    ScriptedSocket socket;
    socket.AddRead(U32(1) + U32(0));
    Stream stream(&socket);
    stream.SetDeadline(Stream::Clock::now() - std::chrono::milliseconds(1));
    ConnectionResponse response;
    ReadMessage(stream, &response);
    EXPECT_EQ(stream.error(), "Socket::Read() timed out");
    EXPECT_EQ(socket.readCalls(), 0u);

    ScriptedSocket later;
    later.AddRead(U32(1) + U32(0));
    Stream inTime(&later);
    inTime.SetDeadline(kest::test::Deadline(std::chrono::seconds(60)).End());
    ReadMessage(inTime, &response);
    EXPECT_TRUE(inTime.ok()) << inTime.error();
}

// Writes share the deadline: once it has passed, nothing more is written.
TEST(RelayProtocolTest, AWritePastTheDeadlineFails) {
    ScriptedSocket socket;
    Stream stream(&socket);
    stream.SetDeadline(Stream::Clock::now() - std::chrono::milliseconds(1));
    WriteMessage(stream, ConnectionRequest{});
    EXPECT_EQ(stream.error(), "Socket::Write() timed out");
    EXPECT_EQ(socket.writeCalls(), 0u);

    ScriptedSocket later;
    Stream inTime(&later);
    inTime.SetDeadline(kest::test::Deadline(std::chrono::seconds(60)).End());
    WriteMessage(inTime, ConnectionRequest{});
    EXPECT_TRUE(inTime.ok()) << inTime.error();
    EXPECT_EQ(later.written(), Bytes({0, 0, 0, 0, 1, 0, 0, 0}));
}

// Memory for strings past 100,000 bytes cannot be had.
void ReserveOnlySmallStrings(std::string* text, size_t capacity) {
    if (capacity > 100000) {
        throw std::bad_alloc();
    }
    ReserveString(text, capacity);
}

// A string whose memory cannot be had fails the stream and gives its bytes back to the budget,
// also when it had grown before.
TEST(RelayProtocolTest, AStringWithoutMemoryFailsTheStream) {
    ByteBudget budget(1 << 20);
    struct Case {
        uint32_t count;
        std::string expectedError;
    };
    // A string grows by pieces of 64 KiB, doubling its room up to its count.
    const Case cases[] = {
        {4096, ""},
        {100000, ""},
        {100001, "could not allocate 100001 bytes of a string"},
        {200000, "could not allocate 131072 bytes of a string"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        ScriptedSocket socket;
        socket.AddRead(U32(c.count) + std::string(c.count, 'm'));
        std::string text = "before";
        {
            Stream stream(&socket, kDefaultMaxStringSize, &budget, &ReserveOnlySmallStrings);
            stream.ReadString(&text);
            EXPECT_EQ(stream.error(), c.expectedError);
            EXPECT_EQ(stream.allocationFailed(), !c.expectedError.empty());
            EXPECT_FALSE(stream.budgetExceeded());
            EXPECT_EQ(text, c.expectedError.empty() ? std::string(c.count, 'm') : "before");
            EXPECT_EQ(budget.held(), c.expectedError.empty() ? c.count : 0u);
        }
        EXPECT_EQ(budget.held(), 0u);
    }
}

TEST(RelayProtocolTest, RecordsStartDefined) {
    ConnectionRequest connection;
    EXPECT_EQ(connection.type, MessageType::ConnectionRequest);
    EXPECT_EQ(connection.protocol_version, 1u);
    CompileRequest compile;
    EXPECT_EQ(compile.type, MessageType::CompileRequest);
    EXPECT_EQ(compile.language, 0u);
    EXPECT_EQ(compile.version_major, 0u);
    EXPECT_EQ(compile.version_minor, 0u);
    EXPECT_TRUE(compile.source.empty());
    EXPECT_EQ(ConnectionResponse{}.type, MessageType::ConnectionResponse);
    EXPECT_EQ(CompileResponse{}.type, MessageType::CompileResponse);
}

}  // namespace
}  // namespace tools::shader_relay
