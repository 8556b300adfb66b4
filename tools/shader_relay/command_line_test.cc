// Tests of the shader relay's command line and of the client's argument checks.
#include "tools/shader_relay/command_line.h"

#include <gtest/gtest.h>

#include <sstream>

#include "tools/shader_relay/relay_test_utils.h"

namespace tools::shader_relay {
namespace {

// Checks the relay's command line in two halves that never meet. The first three tests pass
// argument lists to ParseCommandLine and compare the CommandLine it fills, or the message it
// leaves, with literal values. The last test skips the parser: it fills `positional` by hand,
// calls RunShaderRelay as a client and compares the status and both text streams. Every case
// starts from a fresh CommandLine and fresh streams, so no case depends on an earlier one.
TEST(RelayCommandLineTest, Arguments) {
    struct Case {
        std::vector<std::string> arguments;
        bool server;
        std::string port;
        // Both stay 0 unless a whole version is accepted: "2.1x" leaves 0 and 0, not 2 and 1. A
        // number too big for 32 bits is held at the maximum: 99999999999 gives 4294967295, where
        // wrapping would give 1215752191, and the minor number after it is still read.
        uint32_t major;
        uint32_t minor;
        std::vector<std::string> positional;
    };
    // In the full xcrun case, -sdk takes "macosx", "metal" starts the scan, -std gives 2 and 1,
    // and -c ends the scan, so only "shader.metal" is left as positional.
    const Case cases[] = {
        {{}, false, "19000", 0, 0, {}},
        {{"-s"}, true, "19000", 0, 0, {}},
        {{"--server", "--port", "1234"}, true, "1234", 0, 0, {}},
        {{"-p", "99", "host", "file.metal"}, false, "99", 0, 0, {"host", "file.metal"}},
        {{"-sdk", "macosx", "metal", "-std=macos-metal2.1", "-c", "shader.metal"},
         false,
         "19000",
         2,
         1,
         {"shader.metal"}},
        // -x takes "metal" as its value, so no scan starts; -c is then a positional argument.
        {{"-x", "metal", "-std=macos-metal2.1", "-c", "a"},
         false,
         "19000",
         0,
         0,
         {"-std=macos-metal2.1", "-c", "a"}},
        {{"-sdk", "metal", "a"}, false, "19000", 0, 0, {"a"}},
        // An option without its value is a positional argument itself.
        {{"a", "-sdk"}, false, "19000", 0, 0, {"a", "-sdk"}},
        {{"metal", "-std=macos-metal2.1x", "-c", "f"}, false, "19000", 0, 0, {"f"}},
        {{"metal", "--std=macos-metal3.0", "-c", "f"}, false, "19000", 3, 0, {"f"}},
        // A later version wins, and without -c the scan takes everything.
        {{"metal", "-std=macos-metal1.2", "-std=macos-metal2.4", "other", "f"},
         false,
         "19000",
         2,
         4,
         {}},
        {{"metal", "-std=macos-metal99999999999.7", "-c"}, false, "19000", 4294967295u, 7, {}},
        {{"-S", "-server"}, false, "19000", 0, 0, {"-S", "-server"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.arguments));
        CommandLine commandLine;
        std::ostringstream output;
        // A refused list ends the whole test here, since the fields compared below would mean
        // nothing.
        ASSERT_TRUE(ParseCommandLine(c.arguments, &commandLine, output));
        EXPECT_EQ(output.str(), "");
        EXPECT_EQ(commandLine.server, c.server);
        EXPECT_EQ(commandLine.port, c.port);
        EXPECT_EQ(commandLine.versionMajor, c.major);
        EXPECT_EQ(commandLine.versionMinor, c.minor);
        EXPECT_EQ(commandLine.positional, c.positional);
    }
}

TEST(RelayCommandLineTest, TheStringBound) {
    CommandLine commandLine;
    std::ostringstream output;
    ASSERT_TRUE(ParseCommandLine({"-s", "--max-string-size", "1024"}, &commandLine, output));
    EXPECT_EQ(commandLine.maxStringSize, 1024u);
    // Written as a number, 67108864, and not as kDefaultMaxStringSize, so that a changed default
    // shows up here.
    EXPECT_EQ(CommandLine{}.maxStringSize, 64u << 20);
    // 4294967296 is one past the largest accepted value yet fits the 64-bit field, so the field's
    // type alone would not stop it. The last value does not fit even 64 bits.
    for (const char* bad : {"", "abc", "-1", "12k", "4294967296", "99999999999999999999"}) {
        SCOPED_TRACE(bad);
        CommandLine refused;
        std::ostringstream message;
        EXPECT_FALSE(ParseCommandLine({"--max-string-size", bad}, &refused, message));
        EXPECT_EQ(message.str(), "expected a string size in bytes, at most 4294967295\n");
    }
}

// Unlike a trailing -sdk, which becomes positional, a trailing port option stops the program.
TEST(RelayCommandLineTest, APortOptionWithoutItsValue) {
    for (const char* option : {"-p", "--port"}) {
        CommandLine commandLine;
        std::ostringstream output;
        EXPECT_FALSE(ParseCommandLine({option}, &commandLine, output));
        EXPECT_EQ(output.str(), "expected port number");
    }
}

// A full copy of the text, not a call to UsageText(), so a change of wording must be made in both
// places.
const char kUsage[] =
    "shader_relay is a tool for compiling a shader on a remote machine\n\n"
    "usage as server:\n"
    "  shader_relay -s [-p port-number] [--max-string-size bytes]\n\n"
    "usage as client:\n"
    "  shader_relay [-p port-number] [server-address] shader-file-path\n\n"
    "  [server-address] can be omitted if the KEST_REMOTE_COMPILE_ADDRESS environment\n"
    "  variable is set.\n"
    "  Alternatively, you can pass xcrun arguments so shader_relay can be used as a\n"
    "  drop-in replacement.\n";

TEST(RelayCommandLineTest, TheClientsArguments) {
    struct Case {
        const char* name;
        std::vector<std::string> positional;
        // Null means the variable is not set; an empty value must give the same result.
        const char* addressVariable;
        std::string expectedOutput;
        // Holds the count message only for a wrong number of arguments. A lone path without an
        // address has a valid count, so it gets the usage text and no error.
        std::string expectedErrors;
    };
    const Case cases[] = {
        {"three arguments",
         {"a", "b", "c"},
         nullptr,
         kUsage,
         "expected 1 or 2 arguments, got 3\n\n"},
        {"no argument", {}, "127.0.0.1", kUsage, "expected 1 or 2 arguments, got 0\n\n"},
        {"a path and no address", {"shader.metal"}, nullptr, kUsage, ""},
        {"a path and an empty address", {"shader.metal"}, "", kUsage, ""},
        {"an empty path", {"127.0.0.1", ""}, nullptr, kUsage, ""},
        // With two arguments the variable is not looked at.
        {"two arguments",
         {"127.0.0.1", "/nonexistent/a.metal"},
         "ignored",
         "",
         "Couldn't open '/nonexistent/a.metal'\n"},
        {"the address from the variable",
         {"/nonexistent/b.metal"},
         "127.0.0.1",
         "",
         "Couldn't open '/nonexistent/b.metal'\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CommandLine commandLine;
        // `server` keeps its default of false, which selects the client.
        commandLine.positional = c.positional;
        std::ostringstream output;
        std::ostringstream errors;
        EXPECT_EQ(RunShaderRelay(commandLine, c.addressVariable, output, errors), 1);
        EXPECT_EQ(output.str(), c.expectedOutput);
        EXPECT_EQ(errors.str(), c.expectedErrors);
    }
}

}  // namespace
}  // namespace tools::shader_relay
