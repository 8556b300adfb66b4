// The in-process transport of the wire.
#include "vorn/utils/terrible_command_buffer.h"

#include <cstring>

namespace vorn::utils {

TerribleCommandBuffer::TerribleCommandBuffer() : TerribleCommandBuffer(nullptr) {}

// The buffer is 8-aligned (new[] of char aligns for any fundamental type), so every grant is.
TerribleCommandBuffer::TerribleCommandBuffer(wire::CommandHandler* handler)
    : handler_(handler), buffer_(new char[kMaxAllocationSize]) {}

TerribleCommandBuffer::~TerribleCommandBuffer() = default;

void* TerribleCommandBuffer::GetCmdSpace(size_t size) {
    if (size > kMaxAllocationSize) {
        return nullptr;
    }
    if (size > kMaxAllocationSize - granted_) {
        if (flushing_ || !Flush() || size > kMaxAllocationSize - granted_) {
            return nullptr;
        }
    }
    char* space = buffer_.get() + granted_;
    lastGrantStart_ = granted_;
    hasLastGrant_ = true;
    granted_ += size;
    return space;
}

bool TerribleCommandBuffer::Flush() {
    if (handler_ == nullptr || flushing_) {
        return false;
    }
    flushing_ = true;
    size_t flushed = granted_;
    bool success = handler_->HandleCommands(buffer_.get(), flushed) != nullptr;
    flushing_ = false;
    flushFailed_ = flushFailed_ || !success;
    // Whatever was granted while the handler ran moves to the front for the next flush.
    size_t kept = granted_ - flushed;
    if (kept != 0) {
        std::memmove(buffer_.get(), buffer_.get() + flushed, kept);
    }
    granted_ = kept;
    hasLastGrant_ = false;
    return success;
}

void TerribleCommandBuffer::OnSerializeError() {
    if (hasLastGrant_) {
        granted_ = lastGrantStart_;
        hasLastGrant_ = false;
    }
}

}  // namespace vorn::utils
