// The head of every wire command, in both directions.
#ifndef SRC_VORN_WIRE_CMD_HEADER_H_
#define SRC_VORN_WIRE_CMD_HEADER_H_

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace vorn::wire {

// The bytes of a command's head; the command's own fields follow at their natural alignment, so
// a 4-byte first field sits at offset 12.
inline constexpr size_t kCmdHeaderSize = 12;

struct CmdHeader {
    // The whole command: head, fixed part and every variable part; a multiple of 8.
    uint64_t commandSize = 0;
    uint32_t commandId = 0;
};

// Reads a head from received bytes, of which at least kCmdHeaderSize are available.
inline CmdHeader ReadCmdHeader(const char* bytes) {
    CmdHeader header;
    std::memcpy(&header.commandSize, bytes, sizeof(header.commandSize));
    std::memcpy(&header.commandId, bytes + 8, sizeof(header.commandId));
    return header;
}

}  // namespace vorn::wire

#endif  // SRC_VORN_WIRE_CMD_HEADER_H_
