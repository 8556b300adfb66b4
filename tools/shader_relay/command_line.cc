// The shader relay's arguments, usage text and mode selection.
#include "tools/shader_relay/command_line.h"

#include <cstdio>
#include <regex>

#include "tools/shader_relay/relay_client.h"
#include "tools/shader_relay/relay_server.h"

namespace tools::shader_relay {
namespace {

// Decimal digits as atoi reads them, saturated at the largest u32 instead of overflowing.
uint32_t DecimalValue(const std::string& digits) {
    // The digits come from the groups of kMetalVersion, so no other character gets here. The check
    // after each digit keeps the value below 2^32 before the next multiplication, which therefore
    // fits in 64 bits. "4294967296" gives 4294967295.
    uint64_t value = 0;
    for (char c : digits) {
        value = value * 10 + static_cast<uint64_t>(c - '0');
        if (value > UINT32_MAX) {
            return UINT32_MAX;
        }
    }
    return static_cast<uint32_t>(value);
}

// A positive decimal byte count of at most 32 bits, the most a string count holds.
bool ParseByteCount(const std::string& text, uint64_t* value) {
    // 4294967295 has ten digits, so longer text is refused, leading zeros included. Ten digits
    // cannot overflow the 64-bit sum; the check after the loop then refuses 4294967296 and above.
    // The caller's value is written only on success.
    if (text.empty() || text.size() > 10) {
        return false;
    }
    uint64_t parsed = 0;
    for (char c : text) {
        if (c < '0' || c > '9') {
            return false;
        }
        parsed = parsed * 10 + static_cast<uint64_t>(c - '0');
    }
    if (parsed > UINT32_MAX) {
        return false;
    }
    *value = parsed;
    return true;
}

}  // namespace

// Options are stored as they are met, so a repeated one replaces the earlier value, and a failure
// leaves those already read in place. Only a missing or bad option value fails; an unknown
// argument becomes positional and is judged by RunShaderRelay.
bool ParseCommandLine(const std::vector<std::string>& arguments,
                      CommandLine* commandLine,
                      std::ostream& output) {
    // Takes one or two leading dashes: "-std=macos-metal2.4" gives major 2 and minor 4. Being
    // static, the expression is compiled once.
    static const std::regex kMetalVersion("^-?-std=macos-metal([0-9]+)\\.([0-9]+)");
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (argument == "-s" || argument == "--server") {
            commandLine->server = true;
        } else if (argument == "-p" || argument == "--port") {
            if (i + 1 >= arguments.size()) {
                output << "expected port number" << std::flush;
                return false;
            }
            commandLine->port = arguments[++i];
        } else if (argument == "--max-string-size") {
            // The bounds check comes first, so ParseByteCount runs only when there is a next
            // argument.
            if (i + 1 >= arguments.size() ||
                !ParseByteCount(arguments[i + 1], &commandLine->maxStringSize)) {
                output << "expected a string size in bytes, at most 4294967295" << std::endl;
                return false;
            }
            ++i;
        } else if (argument == "-sdk" || argument == "-x") {
            // These xcrun options are skipped together with their value, so "-sdk macosx" leaves
            // nothing behind. As the last argument, the option itself is kept as positional.
            if (i + 1 >= arguments.size()) {
                commandLine->positional.push_back(argument);
            } else {
                ++i;
            }
        } else if (argument == "metal") {
            // The compiler's arguments, up to "-c": only the language version counts.
            for (; i < arguments.size(); ++i) {
                // This loop shares i with the outer one. At "-c" it stops, the outer increment
                // steps over it, and in "metal -std=macos-metal2.4 -c a.metal" the path becomes
                // positional. Without "-c" it uses up all the remaining arguments.
                std::smatch match;
                if (arguments[i] == "-c") {
                    break;
                }
                if (std::regex_match(arguments[i], match, kMetalVersion)) {
                    commandLine->versionMajor = DecimalValue(match[1].str());
                    commandLine->versionMinor = DecimalValue(match[2].str());
                }
            }
        } else {
            commandLine->positional.push_back(argument);
        }
    }
    return true;
}

std::string UsageText() {
    const char* name = "shader_relay";
    char text[1024];
    // Each of the four "%s" takes one of the names passed at the end, so the two counts must
    // change together. The buffer must also hold the whole text, as snprintf cuts off what does
    // not fit.
    std::snprintf(text, sizeof(text),
                  "%s is a tool for compiling a shader on a remote machine\n\n"
                  "usage as server:\n"
                  "  %s -s [-p port-number] [--max-string-size bytes]\n\n"
                  "usage as client:\n"
                  "  %s [-p port-number] [server-address] shader-file-path\n\n"
                  "  [server-address] can be omitted if the KEST_REMOTE_COMPILE_ADDRESS "
                  "environment\n"
                  "  variable is set.\n"
                  "  Alternatively, you can pass xcrun arguments so %s can be used as a\n"
                  "  drop-in replacement.\n",
                  name, name, name, name);
    return text;
}

// Returns the process exit status: 0 for success, 1 for a failure or wrong usage.
int RunShaderRelay(const CommandLine& commandLine,
                   const char* addressVariable,
                   std::ostream& output,
                   std::ostream& errors) {
    // Server mode is decided first, so positional arguments are ignored with it.
    if (commandLine.server) {
        ServerLimits limits;
        limits.maxStringSize = commandLine.maxStringSize;
        return RunServer(commandLine.port, limits) ? 0 : 1;
    }
    std::string address;
    std::string path;
    // An address on the command line takes the place of the environment variable.
    if (commandLine.positional.size() == 2) {
        address = commandLine.positional[0];
        path = commandLine.positional[1];
    } else if (commandLine.positional.size() == 1) {
        // An unset variable becomes an empty address, which leads to the usage text below, just as
        // a variable set to nothing does.
        address = addressVariable != nullptr ? addressVariable : "";
        path = commandLine.positional[0];
    } else {
        errors << "expected 1 or 2 arguments, got " << commandLine.positional.size() << "\n"
               << std::endl;
        output << UsageText() << std::flush;
        return 1;
    }
    if (address.empty() || path.empty()) {
        output << UsageText() << std::flush;
        return 1;
    }
    return RunClient(address, commandLine.port, path, commandLine.versionMajor,
                     commandLine.versionMinor, errors)
               ? 0
               : 1;
}

}  // namespace tools::shader_relay
