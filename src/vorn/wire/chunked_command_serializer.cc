// The sending object of a wire stream.
#include "vorn/wire/chunked_command_serializer.h"

#include <algorithm>
#include <cstring>

namespace vorn::wire {

ChunkedCommandSerializer::ChunkedCommandSerializer(CommandSerializer* serializer)
    : serializer_(serializer), maxAllocationSize_(serializer->GetMaximumAllocationSize()) {}

SendResult ChunkedCommandSerializer::SerializeChunkedCommand(const char* data, size_t size) {
    // The pieces carry no framing: put together, they are the command, head first.
    bool first = true;
    while (size > 0) {
        size_t piece = std::min(size, maxAllocationSize_);
        char* space = piece == 0 ? nullptr : static_cast<char*>(serializer_->GetCmdSpace(piece));
        if (space == nullptr) {
            return first ? SendResult::kDropped : SendResult::kCut;
        }
        first = false;
        std::memcpy(space, data, piece);
        data += piece;
        size -= piece;
    }
    return SendResult::kSent;
}

}  // namespace vorn::wire
