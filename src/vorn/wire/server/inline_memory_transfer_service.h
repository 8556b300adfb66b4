// The memory transfer service of a server in the client's process: updates are the raw bytes.
#ifndef SRC_VORN_WIRE_SERVER_INLINE_MEMORY_TRANSFER_SERVICE_H_
#define SRC_VORN_WIRE_SERVER_INLINE_MEMORY_TRANSFER_SERVICE_H_

#include "vorn/wire/server/memory_transfer_service.h"

namespace vorn::wire::server {

class InlineMemoryTransferService final : public MemoryTransferService {
  public:
    class ReadHandleImpl final : public ReadHandle {
      public:
        size_t SizeOfDataUpdate(uint64_t offset, uint64_t size) override;
        void SerializeDataUpdate(const void* data,
                                 uint64_t offset,
                                 uint64_t size,
                                 void* destination) override;
    };

    class WriteHandleImpl final : public WriteHandle {
      public:
        bool ApplyDataUpdate(const void* update,
                             size_t updateSize,
                             uint64_t offset,
                             uint64_t size) override;
    };

    // The creation information is ignored: there is none in-process.
    bool OpenReadHandle(const void* createInfo, size_t createInfoSize, ReadHandle** out) override;
    bool OpenWriteHandle(const void* createInfo, size_t createInfoSize, WriteHandle** out) override;
};

}  // namespace vorn::wire::server

#endif  // SRC_VORN_WIRE_SERVER_INLINE_MEMORY_TRANSFER_SERVICE_H_
