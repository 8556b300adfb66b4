// Tests of the relay client against the relay server and against scripted servers on 127.0.0.1.
#include "tools/shader_relay/relay_client.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>
#include <future>
#include <sstream>
#include <thread>

#include "kest/utils/test/deadline.h"
#include "tools/shader_relay/relay_server.h"
#include "tools/shader_relay/relay_test_utils.h"
#include "tools/shader_relay/socket.h"

namespace tools::shader_relay {
namespace {

using test_utils::kLoopback;
using test_utils::U32;

// A shader file of its own for the test, removed at the end.
class ShaderFile {
  public:
    explicit ShaderFile(const std::string& contents) {
        char path[] = "/tmp/relay_shader_XXXXXX";
        int fd = mkstemp(path);
        if (fd >= 0) {
            close(fd);
            path_ = path;
            std::ofstream(path_, std::ios::binary) << contents;
        }
    }
    ~ShaderFile() {
        if (!path_.empty()) {
            unlink(path_.c_str());
        }
    }
    const std::string& path() const { return path_; }

  private:
    std::string path_;
};

// One step of a scripted server: read so many bytes, then write these.
struct Step {
    size_t readBytes;
    std::string reply;
};

// A server that accepts one connection and plays its steps on it; what it read is kept. With
// `holdOpen` it then keeps the connection open, reading nothing more, until it is finished.
class ScriptedServer {
  public:
    explicit ScriptedServer(std::vector<Step> steps, bool holdOpen = false)
        : port_(test_utils::FreeLoopbackPort()) {
        listening_ = Socket::Listen(kLoopback, port_);
        if (listening_ == nullptr) {
            return;
        }
        std::shared_future<void> released = release_.get_future().share();
        thread_ = std::thread([this, steps, holdOpen, released] {
            std::shared_ptr<Socket> connection = listening_->Accept();
            if (connection == nullptr) {
                return;
            }
            connection->SetReadTimeout(kest::test::ScaledMilliseconds(std::chrono::seconds(10)));
            for (const Step& step : steps) {
                std::string bytes(step.readBytes, '\0');
                size_t got = 0;
                while (got < step.readBytes) {
                    size_t n = connection->Read(bytes.data() + got, step.readBytes - got);
                    if (n == 0) {
                        break;
                    }
                    got += n;
                }
                received_ += bytes.substr(0, got);
                if (got < step.readBytes) {
                    return;
                }
                connection->Write(step.reply.data(), step.reply.size());
            }
            if (holdOpen) {
                released.wait();
            }
        });
    }
    ~ScriptedServer() { Finish(); }
    // Ends the server; what it received can be read from then on.
    void Finish() {
        if (listening_ != nullptr) {
            release_.set_value();
            listening_->Close();
            thread_.join();
            listening_ = nullptr;
        }
    }
    const std::string& port() const { return port_; }
    const std::string& received() const { return received_; }

  private:
    std::string port_;
    std::shared_ptr<Socket> listening_;
    std::promise<void> release_;
    std::thread thread_;
    std::string received_;
};

TEST(RelayClientTest, AgainstTheRelayServer) {
    std::string port = test_utils::FreeLoopbackPort();
    std::shared_ptr<Socket> listening = Socket::Listen(kLoopback, port);
    ASSERT_NE(listening, nullptr);
    std::ostringstream log;
    RelayServer server(listening, ServerLimits{}, log);
    std::thread serving([&server] { server.Serve(); });

    ShaderFile shader("kernel void k() {}\n");
    std::ostringstream errors;
    EXPECT_FALSE(RunClient(kLoopback, port, shader.path(), 2, 1, errors));
    EXPECT_EQ(errors.str(), "server cannot compile this type of shader\n");

    server.Stop();
    serving.join();
}

TEST(RelayClientTest, WhatTheClientSendsAndHowItFails) {
    const std::string accepted = U32(1) + U32(0);
    const std::string source = std::string("a\r\n\x80\xff", 5);
    ShaderFile shader(source);
    // The connection request, then the compile request with its five bytes of source.
    const std::string connect = U32(0) + U32(1);
    const std::string compile = U32(2) + U32(0) + U32(5) + source + U32(3) + U32(4);
    struct Case {
        const char* name;
        std::vector<Step> steps;
        std::string expectedReceived;
        std::string expectedError;
    };
    const Case cases[] = {
        {"a compile response where the connection response belongs",
         {{8, U32(3) + U32(0)}},
         connect,
         "expected message type 1, got 3\n"},
        {"a refused connection", {{8, U32(1) + U32(4) + "busy"}}, connect, "busy\n"},
        {"a server that closes", {{8, ""}}, connect, "Socket::Read() failed\n"},
        {"a server that closes within its answer",
         {{8, U32(1) + U32(9) + "half"}},
         connect,
         "Socket::Read() failed\n"},
        // The server waits for a byte that the client never sends.
        {"a server that stalls within its answer",
         {{8, U32(1) + U32(9) + "half"}, {1, ""}},
         connect,
         "Socket::Read() timed out\n"},
        {"a compiled shader",
         {{8, accepted}, {compile.size(), U32(3) + U32(0)}},
         connect + compile,
         ""},
        {"a compile error",
         {{8, accepted}, {compile.size(), U32(3) + U32(6) + "broken"}},
         connect + compile,
         "broken\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedServer server(c.steps);
        std::ostringstream errors;
        // The deadline is short enough to be reached before the scripted server gives up.
        bool compiled = RunClient(kLoopback, server.port(), shader.path(), 3, 4, errors, 500);
        EXPECT_EQ(compiled, c.expectedError.empty());
        EXPECT_EQ(errors.str(), c.expectedError);
        server.Finish();
        EXPECT_EQ(server.received(), c.expectedReceived);
    }
}

// A server that answers the connection request and then reads nothing: the compile request
// fills the connection's buffers, and the deadline ends the client's wait to send the rest.
TEST(RelayClientTest, AServerThatStopsReadingTimesTheWriteOut) {
    ShaderFile shader(std::string(48 << 20, 's'));
    ScriptedServer server({{8, U32(1) + U32(0)}}, /*holdOpen=*/true);
    std::ostringstream errors;
    EXPECT_FALSE(RunClient(kLoopback, server.port(), shader.path(), 0, 0, errors, 500));
    EXPECT_EQ(errors.str(), "Socket::Write() timed out\n");
    server.Finish();
    EXPECT_EQ(server.received(), U32(0) + U32(1));
}

TEST(RelayClientTest, NoFileOrNoServer) {
    std::ostringstream errors;
    EXPECT_FALSE(RunClient(kLoopback, test_utils::FreeLoopbackPort(), "/nonexistent/shader.metal",
                           0, 0, errors));
    EXPECT_EQ(errors.str(), "Couldn't open '/nonexistent/shader.metal'\n");

    ShaderFile shader("x");
    std::ostringstream unreachable;
    EXPECT_FALSE(
        RunClient(kLoopback, test_utils::FreeLoopbackPort(), shader.path(), 0, 0, unreachable));
    EXPECT_EQ(unreachable.str(), "Connection failed\n");
}

}  // namespace
}  // namespace tools::shader_relay
