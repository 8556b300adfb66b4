// Tests of the shader_relay program: a server started as a user starts it, clients run against
// it, and a hostile peer that announces a string of four gigabytes. Everything runs on
// 127.0.0.1, and every process started is ended.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "kest/utils/test/deadline.h"
#include "tools/shader_relay/relay_test_utils.h"
#include "tools/shader_relay/socket.h"

extern char** environ;

namespace tools::shader_relay {
namespace {

using test_utils::kLoopback;
// The time-out of the tests' own connections and reads: none waits longer.
const uint32_t kPatienceMs = kest::test::ScaledMilliseconds(std::chrono::seconds(10));
using test_utils::U32;

std::string ReadWholeFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// The program started with the arguments and extra environment, its output into files. The
// destructor ends it if it still runs.
class Program {
  public:
    // With `closedErrorPipe`, the standard error is a pipe whose reading end is closed at once,
    // as when the program's log goes to a reader that has gone away.
    Program(const std::vector<std::string>& arguments,
            const std::vector<std::string>& env = {},
            bool closedErrorPipe = false) {
        char outputPath[] = "/tmp/relay_stdout_XXXXXX";
        char errorPath[] = "/tmp/relay_stderr_XXXXXX";
        int outputFd = mkstemp(outputPath);
        int errorFd = mkstemp(errorPath);
        outputPath_ = outputPath;
        errorPath_ = errorPath;
        int pipeFds[2] = {-1, -1};
        if (closedErrorPipe && pipe2(pipeFds, O_CLOEXEC) == 0) {
            close(errorFd);
            errorFd = pipeFds[1];
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, outputFd, STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&actions, errorFd, STDERR_FILENO);
        std::vector<std::string> words = {TOOL_PROGRAM_PATH};
        words.insert(words.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv;
        for (std::string& word : words) {
            argv.push_back(word.data());
        }
        argv.push_back(nullptr);
        std::vector<std::string> environment = env;
        for (char** variable = environ; *variable != nullptr; ++variable) {
            if (std::string(*variable).rfind("KEST_REMOTE_COMPILE_ADDRESS=", 0) != 0) {
                environment.push_back(*variable);
            }
        }
        std::vector<char*> envp;
        for (std::string& variable : environment) {
            envp.push_back(variable.data());
        }
        envp.push_back(nullptr);
        if (posix_spawn(&pid_, TOOL_PROGRAM_PATH, &actions, nullptr, argv.data(), envp.data()) !=
            0) {
            pid_ = 0;
        }
        posix_spawn_file_actions_destroy(&actions);
        close(outputFd);
        close(errorFd);
        if (pipeFds[0] >= 0) {
            close(pipeFds[0]);
        }
    }
    ~Program() {
        Kill();
        unlink(outputPath_.c_str());
        unlink(errorPath_.c_str());
    }

    pid_t pid() const { return pid_; }
    std::string Output() const { return ReadWholeFile(outputPath_); }
    std::string Errors() const { return ReadWholeFile(errorPath_); }

    // The exit status, or -1 when the program did not end within `base`, scaled for the build
    // (it is then killed, and the test fails saying how long it waited).
    int Wait(std::chrono::seconds base) {
        const kest::test::Deadline deadline(base);
        while (pid_ != 0) {
            int status = 0;
            if (!Running(&status)) {
                return status;
            }
            if (deadline.Passed()) {
                ADD_FAILURE() << "the program did not end: " << deadline.Describe();
                Kill();
                return -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return -1;
    }

    // Whether the program still runs; the status it ended with is `status` otherwise.
    bool Running(int* status) {
        int raw = 0;
        if (pid_ != 0 && waitpid(pid_, &raw, WNOHANG) == pid_) {
            pid_ = 0;
            *status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
            return false;
        }
        return pid_ != 0;
    }

    // Waits up to 20 seconds, scaled for the build, for the output to hold `text`.
    bool WaitForOutput(const std::string& text) {
        const kest::test::Deadline deadline(std::chrono::seconds(20));
        const bool held =
            deadline.WaitFor([&] { return Output().find(text) != std::string::npos; });
        EXPECT_TRUE(held) << deadline.Describe();
        return held;
    }

    void Kill() {
        if (pid_ != 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
            pid_ = 0;
        }
    }

  private:
    pid_t pid_ = 0;
    std::string outputPath_;
    std::string errorPath_;
};

// The most memory the process has held so far, in KiB, from /proc.
long PeakMemoryKiB(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0) {
            return std::stol(line.substr(6));
        }
    }
    return -1;
}

class ShaderRelayProgramTest : public testing::Test {
  protected:
    void SetUp() override {
        port_ = test_utils::FreeLoopbackPort();
        ASSERT_FALSE(port_.empty());
        server_ = std::make_unique<Program>(std::vector<std::string>{"-s", "-p", port_});
        ASSERT_TRUE(server_->WaitForOutput("\n")) << server_->Errors();
        ASSERT_EQ(server_->Output(), "Listening on port " + port_ + "...\n");
    }
    void TearDown() override { server_.reset(); }

    std::string port_;
    std::unique_ptr<Program> server_;
};

TEST_F(ShaderRelayProgramTest, AClientGetsTheServersAnswer) {
    char path[] = "/tmp/relay_program_shader_XXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, "kernel void k() {}\n", 19), 19);
    close(fd);
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        std::vector<std::string> environment;
    };
    const Case cases[] = {
        {"address and path", {"-p", port_, kLoopback, path}, {}},
        {"the address from the environment",
         {"-p", port_, path},
         {"KEST_REMOTE_COMPILE_ADDRESS=127.0.0.1"}},
        {"xcrun's arguments",
         {"-p", port_, "-sdk", "macosx", "metal", "-std=macos-metal2.1", "-c", path},
         {"KEST_REMOTE_COMPILE_ADDRESS=127.0.0.1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Program client(c.arguments, c.environment);
        EXPECT_EQ(client.Wait(std::chrono::seconds(30)), 1);
        EXPECT_EQ(client.Errors(), "server cannot compile this type of shader\n");
        EXPECT_EQ(client.Output(), "");
    }
    unlink(path);
}

// A peer that announces a string of 4 GiB is refused before anything is kept for it, and one
// that announces just under the bound and sends little costs only what it sent.
TEST_F(ShaderRelayProgramTest, HostileAnnouncementsCostNoMemory) {
    long before = PeakMemoryKiB(server_->pid());
    ASSERT_GT(before, 0);
    for (uint32_t announced : {0xFFFFFFFFu, (64u << 20) - 1}) {
        SCOPED_TRACE(announced);
        std::shared_ptr<Socket> peer = Socket::Connect(kLoopback, port_, kPatienceMs);
        ASSERT_NE(peer, nullptr);
        peer->SetReadTimeout(kPatienceMs);
        std::string bytes =
            U32(0) + U32(1) + U32(2) + U32(0) + U32(announced) + std::string(1000, 's');
        ASSERT_TRUE(peer->Write(bytes.data(), bytes.size()));
        char reply[8];
        size_t got = 0;
        while (got < 8) {
            size_t n = peer->Read(reply + got, 8 - got);
            ASSERT_GT(n, 0u);
            got += n;
        }
        if (announced == 0xFFFFFFFFu) {
            // Refused: the server closes without an answer.
            char more;
            EXPECT_EQ(peer->Read(&more, 1), 0u);
        }
        peer->Close();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    long after = PeakMemoryKiB(server_->pid());
    EXPECT_LT(after - before, 8 * 1024) << before << " KiB before, " << after << " KiB after";
    // The server still serves.
    std::shared_ptr<Socket> peer = Socket::Connect(kLoopback, port_, kPatienceMs);
    ASSERT_NE(peer, nullptr);
    EXPECT_TRUE(peer->Write("\0\0\0\0\1\0\0\0", 8));
    char reply[8];
    EXPECT_GT(peer->Read(reply, sizeof(reply)), 0u);
}

TEST_F(ShaderRelayProgramTest, ASecondServerOnTheSamePortCannotListen) {
    Program second({"-s", "-p", port_});
    EXPECT_EQ(second.Wait(std::chrono::seconds(30)), 1);
    EXPECT_EQ(second.Output(), "Failed to listen on port " + port_ + "\n");
}

// One exchange with the server at `port`: whether the compile request got the server's answer.
bool ExchangeIsAnswered(const std::string& port) {
    test_utils::Peer peer = test_utils::Peer::Connect(port);
    if (peer.socket == nullptr) {
        return false;
    }
    const std::string request =
        test_utils::ConnectionRequestBytes(1) + test_utils::CompileRequestBytes("abc");
    const std::string expected = test_utils::kAccepted + test_utils::kCannotCompileReply;
    return peer.Send(request) && peer.Receive(expected.size()) == expected;
}

// Port 0 leaves the choice to the system, and the server says which port it got.
TEST(ShaderRelayProgramServerTest, PortZeroPrintsThePortItGot) {
    Program server({"-s", "-p", "0"});
    ASSERT_TRUE(server.WaitForOutput("\n")) << server.Errors();
    const std::string output = server.Output();
    const std::string prefix = "Listening on port ";
    ASSERT_EQ(output.rfind(prefix, 0), 0u) << output;
    ASSERT_GE(output.size(), prefix.size() + 4);
    ASSERT_EQ(output.substr(output.size() - 4), "...\n") << output;
    const std::string port = output.substr(prefix.size(), output.size() - prefix.size() - 4);
    ASSERT_FALSE(port.empty());
    EXPECT_EQ(port.find_first_not_of("0123456789"), std::string::npos) << port;
    EXPECT_NE(port, "0");
    EXPECT_TRUE(ExchangeIsAnswered(port));
}

// A log whose reader went away makes its lines fail, not the server: the connection past the
// limit is logged into the closed pipe, and the server goes on serving.
TEST(ShaderRelayProgramServerTest, AClosedLogDoesNotEndTheServer) {
    const std::string port = test_utils::FreeLoopbackPort();
    ASSERT_FALSE(port.empty());
    Program server({"-s", "-p", port}, {}, /*closedErrorPipe=*/true);
    ASSERT_TRUE(server.WaitForOutput("\n"));
    // The server serves 64 connections at once; these hold every slot.
    std::vector<std::shared_ptr<Socket>> idle;
    for (int i = 0; i < 64; ++i) {
        idle.push_back(Socket::Connect(kLoopback, port, kPatienceMs));
        ASSERT_NE(idle.back(), nullptr);
    }
    std::shared_ptr<Socket> refused = Socket::Connect(kLoopback, port, kPatienceMs);
    ASSERT_NE(refused, nullptr);
    refused->SetReadTimeout(kPatienceMs);
    char byte;
    EXPECT_EQ(refused->Read(&byte, 1), 0u);
    // Time for a signal to end it, had it been raised.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    int status = -1;
    ASSERT_TRUE(server.Running(&status)) << "the server ended with status " << status;
    idle.clear();
    // The slots come free as the server sees its idle peers go.
    const kest::test::Deadline deadline(std::chrono::seconds(20));
    const bool answered =
        deadline.WaitFor([&] { return ExchangeIsAnswered(port); }, std::chrono::milliseconds(100));
    EXPECT_TRUE(answered) << deadline.Describe();
}

TEST(ShaderRelayProgramOptionsTest, FailuresBeforeAnyConnection) {
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        std::string expectedOutputStart;
        std::string expectedErrors;
    };
    const std::string port = test_utils::FreeLoopbackPort();
    const Case cases[] = {
        {"a port option without its value", {"-p"}, "expected port number", ""},
        {"three arguments",
         {"a", "b", "c"},
         "shader_relay is a tool for compiling a shader",
         "expected 1 or 2 arguments, got 3\n\n"},
        {"a path without an address",
         {"shader.metal"},
         "shader_relay is a tool for compiling a shader",
         ""},
        {"no such file",
         {kLoopback, "/nonexistent/shader.metal"},
         "",
         "Couldn't open '/nonexistent/shader.metal'\n"},
        {"nothing listens", {"-p", port, kLoopback, TOOL_PROGRAM_PATH}, "", "Connection failed\n"},
        // Taken modulo 65536 it would be port 34463.
        {"a server port past the last one",
         {"-s", "-p", "99999"},
         "Failed to listen on port 99999\n",
         ""},
        {"a client port past the last one",
         {"-p", "99999", kLoopback, TOOL_PROGRAM_PATH},
         "",
         "Connection failed\n"},
        {"a string size that is no number",
         {"-s", "--max-string-size", "abc"},
         "expected a string size in bytes, at most 4294967295\n",
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Program program(c.arguments);
        EXPECT_EQ(program.Wait(std::chrono::seconds(30)), 1);
        EXPECT_EQ(program.Output().rfind(c.expectedOutputStart, 0), 0u) << program.Output();
        if (c.expectedOutputStart.rfind("shader_relay", 0) != 0) {
            EXPECT_EQ(program.Output(), c.expectedOutputStart);
        }
        EXPECT_EQ(program.Errors(), c.expectedErrors);
    }
}

}  // namespace
}  // namespace tools::shader_relay
