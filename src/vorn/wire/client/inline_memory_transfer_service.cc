// The client's memory transfer service in the server's process.
#include "vorn/wire/client/inline_memory_transfer_service.h"

#include <cstdint>
#include <cstring>
#include <new>

namespace vorn::wire::client {

namespace {

// A null result means either that the size doesn't fit size_t or that the allocation failed. The
// size test matters where size_t has 32 bits: there 2^32 + 16 would be cast to 16, and the handle
// would then claim far more bytes than it holds.
std::unique_ptr<char[]> AllocateCopy(uint64_t size, bool zeroed) {
    if (size > SIZE_MAX) {
        return nullptr;
    }
    // The trailing () value-initializes the array to zeros; without it the bytes are indeterminate
    // and must be written before they are read.
    char* data = zeroed ? new (std::nothrow) char[static_cast<size_t>(size)]()
                        : new (std::nothrow) char[static_cast<size_t>(size)];
    return std::unique_ptr<char[]>(data);
}

}  // namespace

InlineMemoryTransferService::ReadHandleImpl::ReadHandleImpl(std::unique_ptr<char[]> data,
                                                            uint64_t size)
    : data_(std::move(data)), size_(size) {}

bool InlineMemoryTransferService::ReadHandleImpl::ApplyDataUpdate(const void* data,
                                                                  size_t dataSize,
                                                                  uint64_t offset,
                                                                  uint64_t size) {
    // Testing the offset first keeps size_ - offset from wrapping, and subtracting avoids an
    // offset + size that could overflow. With size_ 16, offset 8 and size 12, 8 bytes remain, so
    // the update is refused and the copy stays untouched.
    if (data == nullptr || dataSize != size || offset > size_ || size_ - offset < size) {
        return false;
    }
    if (size != 0) {
        std::memcpy(data_.get() + offset, data, static_cast<size_t>(size));
    }
    return true;
}

InlineMemoryTransferService::WriteHandleImpl::WriteHandleImpl(std::unique_ptr<char[]> data,
                                                              uint64_t size)
    : data_(std::move(data)), size_(size) {}

// The offset plays no part: SerializeDataUpdate writes exactly size bytes on both of its paths, so
// the destination must have room for that many.
size_t InlineMemoryTransferService::WriteHandleImpl::SizeOfDataUpdate(uint64_t offset,
                                                                      uint64_t size) {
    return static_cast<size_t>(size);
}

void InlineMemoryTransferService::WriteHandleImpl::SerializeDataUpdate(void* destination,
                                                                       uint64_t offset,
                                                                       uint64_t size) {
    // The buffer only ever maps ranges of the copy; anything else sends zeros, never bytes from
    // beyond the copy.
    if (offset > size_ || size > size_ - offset) {
        std::memset(destination, 0, static_cast<size_t>(size));
        return;
    }
    if (size != 0) {
        std::memcpy(destination, data_.get() + offset, static_cast<size_t>(size));
    }
}

MemoryTransferService::ReadHandle* InlineMemoryTransferService::CreateReadHandle(uint64_t size) {
    std::unique_ptr<char[]> data = AllocateCopy(size, false);
    // Null is a failure only for a nonzero size; a handle of size 0 may hold a null pointer, which
    // the size checks before memcpy allow for.
    if (data == nullptr && size != 0) {
        return nullptr;
    }
    // If this allocation fails, the unique_ptr still frees the bytes and the caller gets null.
    return new (std::nothrow) ReadHandleImpl(std::move(data), size);
}

MemoryTransferService::WriteHandle* InlineMemoryTransferService::CreateWriteHandle(uint64_t size) {
    std::unique_ptr<char[]> data = AllocateCopy(size, true);
    if (data == nullptr && size != 0) {
        return nullptr;
    }
    return new (std::nothrow) WriteHandleImpl(std::move(data), size);
}

}  // namespace vorn::wire::client
