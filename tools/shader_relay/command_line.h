// The shader relay's command line: server or client mode, the port, the string bound, and the
// xcrun arguments from which only the Metal language version is taken.
#ifndef TOOLS_SHADER_RELAY_COMMAND_LINE_H_
#define TOOLS_SHADER_RELAY_COMMAND_LINE_H_

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "tools/shader_relay/protocol.h"

namespace tools::shader_relay {

// The environment variable that names the server when the client is given only a path.
constexpr char kAddressVariable[] = "KEST_REMOTE_COMPILE_ADDRESS";

struct CommandLine {
    bool server = false;
    std::string port = kDefaultPort;
    uint64_t maxStringSize = kDefaultMaxStringSize;
    uint32_t versionMajor = 0;
    uint32_t versionMinor = 0;
    std::vector<std::string> positional;
};

// Parses the arguments after the program's name. False when the program must stop with status 1;
// the message is then on `output` (the standard output), without a line end, as the relay's
// users expect.
bool ParseCommandLine(const std::vector<std::string>& arguments,
                      CommandLine* commandLine,
                      std::ostream& output);

// The usage text, every program name in it "shader_relay".
std::string UsageText();

// Runs the program with the parsed command line and the address variable's value (null when it
// is not set); the exit status.
int RunShaderRelay(const CommandLine& commandLine,
                   const char* addressVariable,
                   std::ostream& output,
                   std::ostream& errors);

}  // namespace tools::shader_relay

#endif  // TOOLS_SHADER_RELAY_COMMAND_LINE_H_
