// The memory transfer service of a server in the client's process.
#include "vorn/wire/server/inline_memory_transfer_service.h"

#include <cstring>
#include <new>

namespace vorn::wire::server {

// Carries mapped buffer contents as plain bytes, so an update is exactly as long as the range it
// describes. Read handles copy a range into a reply, and write handles copy an update into the
// mapped memory after checking it against the target. Neither kind of handle takes anything from
// the creation information.
size_t InlineMemoryTransferService::ReadHandleImpl::SizeOfDataUpdate(uint64_t offset,
                                                                     uint64_t size) {
    return static_cast<size_t>(size);
}

void InlineMemoryTransferService::ReadHandleImpl::SerializeDataUpdate(const void* data,
                                                                      uint64_t offset,
                                                                      uint64_t size,
                                                                      void* destination) {
    // `data` already points at the range.
    if (size != 0) {
        std::memcpy(destination, data, static_cast<size_t>(size));
    }
}

bool InlineMemoryTransferService::WriteHandleImpl::ApplyDataUpdate(const void* update,
                                                                   size_t updateSize,
                                                                   uint64_t offset,
                                                                   uint64_t size) {
    // An offset before the target is refused here because the subtraction below would wrap. Every
    // check precedes the copy, so a refused update leaves the target untouched.
    if (updateSize != size || update == nullptr || target_ == nullptr || offset < targetOffset_) {
        return false;
    }
    uint64_t start = offset - targetOffset_;
    // Compares with the room left, as start + size could overflow. For a target at offset 16 with
    // length 32, offset 40 gives start 24 and leaves 8 bytes: a size of 8 passes, 9 is refused.
    if (start > targetLength_ || targetLength_ - start < size) {
        return false;
    }
    if (size != 0) {
        std::memcpy(static_cast<char*>(target_) + start, update, static_cast<size_t>(size));
    }
    return true;
}

bool InlineMemoryTransferService::OpenReadHandle(const void* createInfo,
                                                 size_t createInfoSize,
                                                 ReadHandle** out) {
    *out = new (std::nothrow) ReadHandleImpl();
    // The non-throwing new turns a failed allocation into null, reported as false.
    return *out != nullptr;
}

// A new handle has a null target, so it refuses updates until SetTarget is called.
bool InlineMemoryTransferService::OpenWriteHandle(const void* createInfo,
                                                  size_t createInfoSize,
                                                  WriteHandle** out) {
    *out = new (std::nothrow) WriteHandleImpl();
    return *out != nullptr;
}

}  // namespace vorn::wire::server
