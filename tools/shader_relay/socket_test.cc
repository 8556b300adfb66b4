// Tests of the relay's sockets on 127.0.0.1: connecting, closing from another thread, failures
// and time-outs, and sends too large for one call.
#include "tools/shader_relay/socket.h"

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "kest/utils/test/deadline.h"
#include "tools/shader_relay/relay_test_utils.h"

namespace tools::shader_relay {
namespace {

using test_utils::ConnectedPair;
using test_utils::kLoopback;
using test_utils::MakeConnectedPair;
using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

TEST(RelaySocketTest, BytesTravelBothWays) {
    ConnectedPair pair = MakeConnectedPair();
    ASSERT_NE(pair.server, nullptr);
    EXPECT_TRUE(pair.client->IsOpen());
    EXPECT_TRUE(pair.server->IsOpen());

    ASSERT_TRUE(pair.client->Write("hello", 5));
    char buffer[16] = {};
    size_t got = 0;
    while (got < 5) {
        size_t received = pair.server->Read(buffer + got, sizeof(buffer) - got);
        ASSERT_GT(received, 0u);
        got += received;
    }
    EXPECT_EQ(std::string(buffer, got), "hello");
    ASSERT_TRUE(pair.server->Write("ok", 2));
    EXPECT_EQ(pair.client->Read(buffer, 2), 2u);
    // Nothing is sent for no bytes.
    EXPECT_TRUE(pair.client->Write(nullptr, 0));
}

TEST(RelaySocketTest, AfterThePeerClosesEveryReadReturnsZero) {
    ConnectedPair pair = MakeConnectedPair();
    ASSERT_NE(pair.server, nullptr);
    pair.client = nullptr;
    char buffer[4];
    EXPECT_EQ(pair.server->Read(buffer, sizeof(buffer)), 0u);
    EXPECT_FALSE(pair.server->IsOpen());
    EXPECT_EQ(pair.server->Read(buffer, sizeof(buffer)), 0u);
    EXPECT_FALSE(pair.server->Write("x", 1));
    // Closing again after the failed read, or twice, does no harm.
    pair.server->Close();
    pair.server->Close();
    EXPECT_FALSE(pair.server->IsOpen());
}

TEST(RelaySocketTest, WritingToAPeerThatWentAwayFailsWithoutEndingTheProcess) {
    ConnectedPair pair = MakeConnectedPair();
    ASSERT_NE(pair.server, nullptr);
    pair.server = nullptr;
    std::string chunk(1 << 16, 'z');
    bool failed = false;
    // The first sends can still land in the system's buffers; a reset follows.
    for (int i = 0; i < 200 && !failed; ++i) {
        failed = !pair.client->Write(chunk.data(), chunk.size());
    }
    EXPECT_TRUE(failed);
}

TEST(RelaySocketTest, CloseWakesABlockedReadAndAcceptOnOtherThreads) {
    ConnectedPair pair = MakeConnectedPair();
    ASSERT_NE(pair.server, nullptr);
    auto read = std::async(std::launch::async, [socket = pair.server] {
        char buffer[4];
        return socket->Read(buffer, sizeof(buffer));
    });
    auto accept = std::async(std::launch::async,
                             [listening = pair.listening] { return listening->Accept(); });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const kest::test::Deadline deadline(std::chrono::seconds(10));
    pair.server->Close();
    pair.listening->Close();
    ASSERT_EQ(read.wait_until(deadline.End()), std::future_status::ready) << deadline.Describe();
    ASSERT_EQ(accept.wait_until(deadline.End()), std::future_status::ready) << deadline.Describe();
    EXPECT_EQ(read.get(), 0u);
    EXPECT_EQ(accept.get(), nullptr);
    EXPECT_EQ(pair.listening->Accept(), nullptr);
}

TEST(RelaySocketTest, AReadDeadlineEndsAWaitForAnIdlePeer) {
    ConnectedPair pair = MakeConnectedPair();
    ASSERT_NE(pair.server, nullptr);
    ASSERT_TRUE(pair.server->SetReadTimeout(200));
    Clock::time_point start = Clock::now();
    const kest::test::Deadline deadline(std::chrono::seconds(10));
    char buffer[4];
    EXPECT_EQ(pair.server->Read(buffer, sizeof(buffer)), 0u);
    EXPECT_GE(SecondsSince(start), 0.15);
    EXPECT_FALSE(deadline.Passed()) << deadline.Describe();
    EXPECT_FALSE(pair.server->IsOpen());
}

// One write of many megabytes goes out in as many sends as the system takes, and arrives whole,
// with a write deadline or without.
TEST(RelaySocketTest, ALargeWriteArrivesWhole) {
    std::string data(24 << 20, '\0');
    for (size_t i = 0; i < data.size(); ++i) {
        data[i] = static_cast<char>((i * 7919) >> 3);
    }
    for (uint32_t timeout : {0u, kest::test::ScaledMilliseconds(std::chrono::seconds(60))}) {
        SCOPED_TRACE(timeout);
        ConnectedPair pair = MakeConnectedPair();
        ASSERT_NE(pair.server, nullptr);
        ASSERT_TRUE(pair.client->SetWriteTimeout(timeout));
        auto writer = std::async(std::launch::async,
                                 [&] { return pair.client->Write(data.data(), data.size()); });
        std::string received;
        std::vector<char> buffer(1 << 20);
        while (received.size() < data.size()) {
            size_t got = pair.server->Read(buffer.data(), buffer.size());
            ASSERT_GT(got, 0u);
            received.append(buffer.data(), got);
        }
        const kest::test::Deadline deadline(std::chrono::seconds(30));
        ASSERT_EQ(writer.wait_until(deadline.End()), std::future_status::ready)
            << deadline.Describe();
        EXPECT_TRUE(writer.get());
        EXPECT_TRUE(received == data);
    }
}

// A peer that reads nothing fills the buffers of the connection; the deadline ends the write.
TEST(RelaySocketTest, AWriteDeadlineEndsAWriteToAPeerThatStopsReading) {
    ConnectedPair pair = MakeConnectedPair();
    ASSERT_NE(pair.server, nullptr);
    ASSERT_TRUE(pair.client->SetWriteTimeout(300));
    // Far more than the buffers of both ends hold.
    const std::string data(64 << 20, 'w');
    auto writer = std::async(std::launch::async,
                             [&] { return pair.client->Write(data.data(), data.size()); });
    const kest::test::Deadline deadline(std::chrono::seconds(30));
    ASSERT_EQ(writer.wait_until(deadline.End()), std::future_status::ready) << deadline.Describe();
    EXPECT_FALSE(writer.get());
}

// A decimal port past 65535 is no port: address resolution would have wrapped it round.
TEST(RelaySocketTest, PortsPastTheLastOneResolveNowhere) {
    for (const char* port :
         {"65536", "99999", "000000065536", "4294967296", "99999999999999999999"}) {
        SCOPED_TRACE(port);
        EXPECT_EQ(Socket::Listen(kLoopback, port), nullptr);
        EXPECT_EQ(Socket::Connect(kLoopback, port, 1000), nullptr);
    }
    // Leading zeros are still decimal: this is port 0, which the system fills in.
    std::shared_ptr<Socket> listening = Socket::Listen(kLoopback, "00000");
    ASSERT_NE(listening, nullptr);
    EXPECT_NE(listening->LocalPort(), "0");
    EXPECT_NE(listening->LocalPort(), "");
}

TEST(RelaySocketTest, ConnectingWhereNothingListensFails) {
    std::string port = test_utils::FreeLoopbackPort();
    // A refusal comes at once: far within a time-out longer than any build's deadline.
    for (uint32_t timeout : {0u, kest::test::ScaledMilliseconds(std::chrono::hours(1))}) {
        SCOPED_TRACE(timeout);
        const kest::test::Deadline deadline(std::chrono::seconds(20));
        EXPECT_EQ(Socket::Connect(kLoopback, port, timeout), nullptr);
        EXPECT_FALSE(deadline.Passed()) << deadline.Describe();
    }
    // A host that does not resolve gives no socket either.
    EXPECT_EQ(Socket::Connect("no-such-host.invalid", port, 1000), nullptr);
    EXPECT_EQ(Socket::Listen(kLoopback, "not-a-port"), nullptr);
}

// A listener whose queue is full lets new connection attempts go unanswered, so the time-out
// is what ends them.
TEST(RelaySocketTest, ConnectingGivesUpAtTheTimeOut) {
    int listener = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    ASSERT_EQ(listen(listener, 0), 0);
    ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
    std::string port = std::to_string(ntohs(address.sin_port));

    // The queue of a listener with no backlog holds one connection that is never accepted.
    std::vector<std::shared_ptr<Socket>> queued;
    bool timedOut = false;
    for (int attempt = 0; attempt < 4 && !timedOut; ++attempt) {
        Clock::time_point start = Clock::now();
        const kest::test::Deadline deadline(std::chrono::seconds(10));
        std::shared_ptr<Socket> socket = Socket::Connect(kLoopback, port, 300);
        double seconds = SecondsSince(start);
        EXPECT_FALSE(deadline.Passed()) << deadline.Describe();
        if (socket == nullptr) {
            EXPECT_GE(seconds, 0.25);
            timedOut = true;
        } else {
            queued.push_back(socket);
        }
    }
    EXPECT_TRUE(timedOut);
    close(listener);
}

TEST(RelaySocketTest, ManySocketsComeAndGo) {
    // Sockets made after every earlier one was destroyed work as the first ones did.
    for (int round = 0; round < 3; ++round) {
        ConnectedPair pair = MakeConnectedPair();
        ASSERT_NE(pair.server, nullptr) << round;
        ASSERT_TRUE(pair.client->Write("r", 1));
        char c = 0;
        EXPECT_EQ(pair.server->Read(&c, 1), 1u);
        EXPECT_EQ(c, 'r');
    }
}

}  // namespace
}  // namespace tools::shader_relay
