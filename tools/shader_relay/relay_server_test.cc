// Tests of the relay server on 127.0.0.1: the bytes of its replies, what it does with peers that
// break the protocol, and its bound on the connections it serves at once.
#include "tools/shader_relay/relay_server.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <new>
#include <sstream>
#include <thread>
#include <vector>

#include "kest/utils/test/deadline.h"
#include "tools/shader_relay/relay_test_utils.h"
#include "tools/shader_relay/socket.h"

namespace tools::shader_relay {
namespace {

using test_utils::CompileRequestBytes;
using test_utils::ConnectionRequestBytes;
using test_utils::kAccepted;
using test_utils::kCannotCompileReply;
using test_utils::kLoopback;
using test_utils::Peer;
using test_utils::U32;

// Waits up to 20 seconds, scaled for the build, for the server to be serving `count`
// connections.
bool WaitForActive(RelayServer& server, size_t count) {
    const kest::test::Deadline deadline(std::chrono::seconds(20));
    const bool reached = deadline.WaitFor([&] { return server.ActiveConnections() == count; });
    EXPECT_TRUE(reached) << server.ActiveConnections() << " connections: " << deadline.Describe();
    return reached;
}

// A server on a thread of its own, stopped and joined when the record goes.
class ServerOnThread {
  public:
    explicit ServerOnThread(ServerLimits limits, StringReserve reserve = &ReserveString)
        : port_(test_utils::FreeLoopbackPort()) {
        std::shared_ptr<Socket> listening = Socket::Listen(kLoopback, port_);
        if (listening == nullptr) {
            return;
        }
        server_ = std::make_unique<RelayServer>(listening, limits, log_, reserve);
        thread_ = std::thread([this] { server_->Serve(); });
    }
    ~ServerOnThread() {
        if (server_ != nullptr && !stopped_) {
            StopAndJoin();
        }
        // The connection threads log into log_ until they end.
        if (server_ != nullptr) {
            WaitForActive(*server_, 0);
        }
    }

    bool Ready() const { return server_ != nullptr; }
    const std::string& port() const { return port_; }
    RelayServer& server() { return *server_; }
    // Read only once the server has stopped, or while nothing is logged.
    std::string log() const { return log_.str(); }
    void StopAndJoin() {
        server_->Stop();
        thread_.join();
        stopped_ = true;
    }

  private:
    std::string port_;
    std::ostringstream log_;
    std::unique_ptr<RelayServer> server_;
    std::thread thread_;
    bool stopped_ = false;
};

TEST(RelayServerTest, TheExchangeByteForByte) {
    ServerOnThread server(ServerLimits{});
    ASSERT_TRUE(server.Ready());
    Peer peer = Peer::Connect(server.port());
    ASSERT_NE(peer.socket, nullptr);
    ASSERT_TRUE(peer.Send(ConnectionRequestBytes(1)));
    EXPECT_EQ(peer.Receive(8), kAccepted);
    ASSERT_TRUE(peer.Send(CompileRequestBytes("abc")));
    EXPECT_EQ(peer.Receive(kCannotCompileReply.size()), kCannotCompileReply);
    EXPECT_TRUE(peer.Closed());
    EXPECT_TRUE(WaitForActive(server.server(), 0));
}

TEST(RelayServerTest, AnotherProtocolVersionIsAnsweredAndTheConnectionClosed) {
    ServerOnThread server(ServerLimits{});
    ASSERT_TRUE(server.Ready());
    Peer peer = Peer::Connect(server.port());
    ASSERT_NE(peer.socket, nullptr);
    ASSERT_TRUE(peer.Send(ConnectionRequestBytes(2)));
    const std::string mismatch = U32(1) + U32(25) + "Protocol version mismatch";
    EXPECT_EQ(peer.Receive(mismatch.size() + 1), mismatch);
    EXPECT_TRUE(peer.Closed());
}

TEST(RelayServerTest, PeersThatBreakTheProtocolAreClosedWithoutAnAnswer) {
    // A read deadline far past every build's deadline of the test: it cannot be what ends them.
    ServerLimits limits;
    limits.messageTimeoutMs = kest::test::ScaledMilliseconds(std::chrono::hours(1));
    ServerOnThread server(limits);
    ASSERT_TRUE(server.Ready());
    struct Case {
        const char* name;
        std::string bytes;
        // Whether the peer closes its side after sending; otherwise the server must end the
        // connection by itself, and well before its read deadline.
        bool peerCloses;
    };
    const Case cases[] = {
        {"a compile request first", CompileRequestBytes("abc"), false},
        {"a closing peer in the middle of the source",
         ConnectionRequestBytes(1) + U32(2) + U32(0) + U32(100) + "only ten b", true},
        {"a source of four gigabytes announced",
         ConnectionRequestBytes(1) + U32(2) + U32(0) + U32(0xFFFFFFFF) + "abc", false},
        {"a source one byte past the bound announced",
         ConnectionRequestBytes(1) + U32(2) + U32(0) + U32((64u << 20) + 1), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Peer peer = Peer::Connect(server.port());
        ASSERT_NE(peer.socket, nullptr);
        const kest::test::Deadline deadline(std::chrono::seconds(10));
        ASSERT_TRUE(peer.Send(c.bytes));
        if (c.peerCloses) {
            EXPECT_EQ(peer.Receive(8), kAccepted);
            peer.socket->Close();
        } else {
            std::string reply = peer.Receive(64);
            EXPECT_TRUE(reply.empty() || reply == kAccepted) << reply.size();
        }
        EXPECT_TRUE(WaitForActive(server.server(), 0));
        EXPECT_FALSE(deadline.Passed()) << deadline.Describe();
    }
    // The server goes on serving.
    Peer peer = Peer::Connect(server.port());
    ASSERT_NE(peer.socket, nullptr);
    ASSERT_TRUE(peer.Send(ConnectionRequestBytes(1) + CompileRequestBytes("")));
    EXPECT_EQ(peer.Receive(8 + kCannotCompileReply.size()), kAccepted + kCannotCompileReply);
}

// The deadline is for each message as a whole: a peer that sends a byte now and then, each well
// within the deadline, is closed once its message has taken longer, the connection request as
// much as the compile request.
TEST(RelayServerTest, EachMessageHasItsDeadlineAsAWhole) {
    ServerLimits limits;
    limits.messageTimeoutMs = 500;
    ServerOnThread server(limits);
    ASSERT_TRUE(server.Ready());
    struct Case {
        const char* name;
        // Sent at once, and the reply expected to it.
        std::string before;
        std::string beforeReply;
        // Sent one byte every 100 milliseconds: more than twice the deadline in all.
        std::string trickled;
    };
    const Case cases[] = {
        {"the connection request", "", "", ConnectionRequestBytes(1) + CompileRequestBytes("")},
        {"the compile request", ConnectionRequestBytes(1), kAccepted, CompileRequestBytes("abc")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Peer peer = Peer::Connect(server.port());
        ASSERT_NE(peer.socket, nullptr);
        if (!c.before.empty()) {
            ASSERT_TRUE(peer.Send(c.before));
            ASSERT_EQ(peer.Receive(c.beforeReply.size()), c.beforeReply);
        }
        for (char byte : c.trickled) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            if (!peer.Send(std::string(1, byte))) {
                break;
            }
        }
        // Closed without an answer.
        EXPECT_EQ(peer.Receive(8), "");
        EXPECT_TRUE(WaitForActive(server.server(), 0));
    }
}

// The strings of all connections together stay within a bound made from the longest string:
// a connection whose string would pass it is closed and said so in the log, and the others go
// on.
TEST(RelayServerTest, TheBytesHeldByAllConnectionsAreBounded) {
    ServerLimits limits;
    limits.maxStringSize = 64 * 1024;
    limits.messageTimeoutMs = kest::test::ScaledMilliseconds(std::chrono::seconds(20));
    const uint64_t bound = limits.HeldBytesBound();
    ASSERT_EQ(bound, 4u * limits.maxStringSize);
    ServerOnThread server(limits);
    ASSERT_TRUE(server.Ready());
    const std::string source(limits.maxStringSize, 's');
    const std::string request = CompileRequestBytes(source);
    // The request up to part of the source, and the rest of it.
    const size_t partLength = 12 + 1000;
    const std::string part = request.substr(0, partLength);
    const std::string rest = request.substr(partLength);

    std::vector<Peer> holders;
    for (int i = 0; i < 4; ++i) {
        holders.push_back(Peer::Connect(server.port()));
        ASSERT_NE(holders.back().socket, nullptr);
        ASSERT_TRUE(holders.back().Send(ConnectionRequestBytes(1)));
        ASSERT_EQ(holders.back().Receive(8), kAccepted);
        ASSERT_TRUE(holders.back().Send(part));
    }
    const kest::test::Deadline deadline(std::chrono::seconds(20));
    deadline.WaitFor([&] { return server.server().HeldBytes() >= bound; });
    EXPECT_EQ(server.server().HeldBytes(), bound) << deadline.Describe();

    Peer refused = Peer::Connect(server.port());
    ASSERT_NE(refused.socket, nullptr);
    ASSERT_TRUE(refused.Send(ConnectionRequestBytes(1)));
    ASSERT_EQ(refused.Receive(8), kAccepted);
    refused.Send(part);
    EXPECT_TRUE(refused.Closed());
    EXPECT_LE(server.server().HeldBytes(), bound);

    // The connections within the bound are answered.
    for (Peer& holder : holders) {
        ASSERT_TRUE(holder.Send(rest));
        EXPECT_EQ(holder.Receive(kCannotCompileReply.size()), kCannotCompileReply);
        EXPECT_TRUE(holder.Closed());
    }
    EXPECT_TRUE(WaitForActive(server.server(), 0));
    EXPECT_EQ(server.server().HeldBytes(), 0u);
    server.StopAndJoin();
    EXPECT_NE(server.log().find("Closed a connection: its string would take the bytes held by "
                                "all connections past 262144\n"),
              std::string::npos)
        << server.log();
}

// Memory for strings of more than a kilobyte cannot be had.
void ReserveOnlySmallStrings(std::string* text, size_t capacity) {
    if (capacity > 1024) {
        throw std::bad_alloc();
    }
    ReserveString(text, capacity);
}

// A connection whose string gets no memory is closed and logged, and it takes nothing from the
// budget; the connections beside it, and those after it, are answered.
TEST(RelayServerTest, AStringWithoutMemoryClosesItsConnectionOnly) {
    ServerLimits limits;
    limits.messageTimeoutMs = kest::test::ScaledMilliseconds(std::chrono::seconds(20));
    ServerOnThread server(limits, &ReserveOnlySmallStrings);
    ASSERT_TRUE(server.Ready());
    Peer beside = Peer::Connect(server.port());
    ASSERT_NE(beside.socket, nullptr);
    ASSERT_TRUE(beside.Send(ConnectionRequestBytes(1)));
    ASSERT_EQ(beside.Receive(8), kAccepted);

    Peer large = Peer::Connect(server.port());
    ASSERT_NE(large.socket, nullptr);
    ASSERT_TRUE(large.Send(ConnectionRequestBytes(1)));
    ASSERT_EQ(large.Receive(8), kAccepted);
    large.Send(CompileRequestBytes(std::string(4096, 'L')));
    EXPECT_TRUE(large.Closed());
    EXPECT_TRUE(WaitForActive(server.server(), 1));
    EXPECT_EQ(server.server().HeldBytes(), 0u);

    ASSERT_TRUE(beside.Send(CompileRequestBytes("abc")));
    EXPECT_EQ(beside.Receive(kCannotCompileReply.size()), kCannotCompileReply);
    Peer after = Peer::Connect(server.port());
    ASSERT_NE(after.socket, nullptr);
    ASSERT_TRUE(after.Send(ConnectionRequestBytes(1) + CompileRequestBytes("abc")));
    EXPECT_EQ(after.Receive(8 + kCannotCompileReply.size()), kAccepted + kCannotCompileReply);
    EXPECT_TRUE(WaitForActive(server.server(), 0));
    server.StopAndJoin();
    const std::string log = server.log();
    EXPECT_EQ(log, "Closed a connection: no memory could be had for its string\n");
}

// Idle peers hold a slot only until the read deadline; past the bound a new connection is closed
// at once, and said so in the log.
TEST(RelayServerTest, IdlePeersCannotHoldEverySlot) {
    ServerLimits limits;
    limits.maxConnections = 2;
    limits.messageTimeoutMs = 400;
    ServerOnThread server(limits);
    ASSERT_TRUE(server.Ready());
    Peer idle1 = Peer::Connect(server.port());
    Peer idle2 = Peer::Connect(server.port());
    ASSERT_NE(idle1.socket, nullptr);
    ASSERT_NE(idle2.socket, nullptr);
    ASSERT_TRUE(WaitForActive(server.server(), 2));

    Peer refused = Peer::Connect(server.port());
    ASSERT_NE(refused.socket, nullptr);
    refused.Send(ConnectionRequestBytes(1));
    EXPECT_TRUE(refused.Closed());

    // Once the deadline has passed, the idle peers are gone and a new one is served.
    EXPECT_TRUE(idle1.Closed());
    EXPECT_TRUE(idle2.Closed());
    ASSERT_TRUE(WaitForActive(server.server(), 0));
    Peer served = Peer::Connect(server.port());
    ASSERT_NE(served.socket, nullptr);
    ASSERT_TRUE(served.Send(ConnectionRequestBytes(1)));
    EXPECT_EQ(served.Receive(8), kAccepted);

    server.StopAndJoin();
    EXPECT_NE(server.log().find("Closed a new connection: 2 connections are being served\n"),
              std::string::npos)
        << server.log();
}

// Two hundred peers at once: each gets its whole answer or a closed connection, and the server
// never serves more than its bound at once.
TEST(RelayServerTest, TwoHundredConnectionsAtOnce) {
    constexpr size_t kPeers = 200;
    ServerLimits limits;
    limits.maxConnections = 16;
    limits.messageTimeoutMs = 5000;
    ServerOnThread server(limits);
    ASSERT_TRUE(server.Ready());

    std::atomic<size_t> mostActive{0};
    std::atomic<bool> watching{true};
    std::thread watcher([&] {
        while (watching) {
            size_t active = server.server().ActiveConnections();
            size_t seen = mostActive;
            while (active > seen && !mostActive.compare_exchange_weak(seen, active)) {
            }
            std::this_thread::yield();
        }
    });

    enum class Outcome { kNotConnected, kAnswered, kClosed, kOther };
    std::vector<Outcome> outcomes(kPeers, Outcome::kOther);
    std::vector<std::thread> peers;
    for (size_t i = 0; i < kPeers; ++i) {
        peers.emplace_back([&, i] {
            Peer peer = Peer::Connect(server.port());
            if (peer.socket == nullptr) {
                outcomes[i] = Outcome::kNotConnected;
                return;
            }
            peer.Send(ConnectionRequestBytes(1) +
                      CompileRequestBytes("source " + std::to_string(i)));
            std::string reply = peer.Receive(8 + kCannotCompileReply.size());
            if (reply == kAccepted + kCannotCompileReply) {
                outcomes[i] = peer.Closed() ? Outcome::kAnswered : Outcome::kOther;
            } else if (reply.empty()) {
                outcomes[i] = Outcome::kClosed;
            }
        });
    }
    for (std::thread& peer : peers) {
        peer.join();
    }
    watching = false;
    watcher.join();

    size_t answered = std::count(outcomes.begin(), outcomes.end(), Outcome::kAnswered);
    size_t closed = std::count(outcomes.begin(), outcomes.end(), Outcome::kClosed);
    EXPECT_EQ(answered + closed, kPeers)
        << "not connected: "
        << std::count(outcomes.begin(), outcomes.end(), Outcome::kNotConnected);
    EXPECT_GT(answered, 0u);
    EXPECT_LE(mostActive.load(), limits.maxConnections);
    EXPECT_TRUE(WaitForActive(server.server(), 0));
}

}  // namespace
}  // namespace tools::shader_relay
