// The shader relay program: a relay server (-s), or a client that sends one shader file to one.
#include <csignal>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "tools/shader_relay/command_line.h"

int main(int argc, char* argv[]) {
    namespace relay = tools::shader_relay;
    // A peer or a reader of the output that went away is a failed write, not the end of the
    // program: the server logs to a pipe that may close while it serves.
    std::signal(SIGPIPE, SIG_IGN);
    std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    relay::CommandLine commandLine;
    if (!relay::ParseCommandLine(arguments, &commandLine, std::cout)) {
        return 1;
    }
    // The variable is read only when the client is given just the shader's path.
    const char* address = commandLine.server || commandLine.positional.size() != 1
                              ? nullptr
                              : std::getenv(relay::kAddressVariable);
    return relay::RunShaderRelay(commandLine, address, std::cout, std::cerr);
}
