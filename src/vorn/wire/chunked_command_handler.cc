// The receiving end of a wire stream that puts together commands sent in several pieces.
#include "vorn/wire/chunked_command_handler.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace vorn::wire {

namespace {

// What a successful call over no bytes at all returns.
const char kNothing = 0;

}  // namespace

ChunkedCommandHandler::ChunkedCommandHandler() = default;

ChunkedCommandHandler::~ChunkedCommandHandler() {
    FreeChunkedCommand();
}

const char* ChunkedCommandHandler::Consumed(const char* commands, size_t size) {
    return commands != nullptr ? commands + size : &kNothing;
}

void ChunkedCommandHandler::FreeChunkedCommand() {
    std::free(chunkedCommand_);
    chunkedCommand_ = nullptr;
    putOffset_ = 0;
    remaining_ = 0;
}

bool ChunkedCommandHandler::BeginChunkedCommand(const char* commands,
                                                uint64_t commandSize,
                                                size_t size) {
    FreeChunkedCommand();
    if (commandSize > maxCommandSize_ || commandSize <= size) {
        return false;
    }
    chunkedCommand_ = static_cast<char*>(std::malloc(static_cast<size_t>(commandSize)));
    if (chunkedCommand_ == nullptr) {
        if (!HandleCommandWithoutMemory(commands, size)) {
            return false;
        }
    } else {
        std::memcpy(chunkedCommand_, commands, size);
    }
    putOffset_ = size;
    remaining_ = static_cast<size_t>(commandSize) - size;
    return true;
}

const char* ChunkedCommandHandler::HandleCommands(const char* commands, size_t size) {
    // A put-together command may itself end in the head of another long command, so the rest
    // of the range goes on feeding for as long as one is expected.
    while (remaining_ != 0 && size != 0) {
        size_t take = std::min(size, remaining_);
        if (chunkedCommand_ != nullptr) {
            std::memcpy(chunkedCommand_ + putOffset_, commands, take);
        }
        putOffset_ += take;
        remaining_ -= take;
        commands += take;
        size -= take;
        if (remaining_ == 0 && chunkedCommand_ == nullptr) {
            // The rest of a command the receiver dealt with without it.
            putOffset_ = 0;
        } else if (remaining_ == 0) {
            char* whole = chunkedCommand_;
            size_t wholeSize = putOffset_;
            chunkedCommand_ = nullptr;
            putOffset_ = 0;
            const char* result = HandleCommandsImpl(whole, wholeSize);
            std::free(whole);
            if (result == nullptr) {
                FreeChunkedCommand();
                return nullptr;
            }
        }
    }
    if (remaining_ != 0) {
        return Consumed(commands, size);
    }
    return HandleCommandsImpl(commands, size);
}

}  // namespace vorn::wire
