// How the server moves the contents of mapped buffers: read handles package data for the
// client, write handles unpack the client's updates into the mapped memory.
#ifndef SRC_VORN_WIRE_SERVER_MEMORY_TRANSFER_SERVICE_H_
#define SRC_VORN_WIRE_SERVER_MEMORY_TRANSFER_SERVICE_H_

#include <cstddef>
#include <cstdint>

namespace vorn::wire::server {

class MemoryTransferService {
  public:
    class ReadHandle {
      public:
        virtual ~ReadHandle() = default;
        // The bytes the update of the buffer range [offset, offset + size) needs in a reply.
        virtual size_t SizeOfDataUpdate(uint64_t offset, uint64_t size) = 0;
        // Writes the update of that range, whose bytes start at `data`, into `destination`,
        // which has room for SizeOfDataUpdate bytes.
        virtual void SerializeDataUpdate(const void* data,
                                         uint64_t offset,
                                         uint64_t size,
                                         void* destination) = 0;
    };

    class WriteHandle {
      public:
        virtual ~WriteHandle() = default;
        // The memory an update may write: the mapped range [offset, offset + length) of the
        // buffer, whose first byte is at `data`. Updates address the buffer by its offsets, and
        // one that leaves this range is refused.
        void SetTarget(void* data, uint64_t offset, uint64_t length) {
            target_ = data;
            targetOffset_ = offset;
            targetLength_ = length;
        }
        // Writes the range [offset, offset + size) that the update describes; false when the
        // update does not describe such a range of the target.
        virtual bool ApplyDataUpdate(const void* update,
                                     size_t updateSize,
                                     uint64_t offset,
                                     uint64_t size) = 0;

      protected:
        void* target_ = nullptr;
        uint64_t targetOffset_ = 0;
        uint64_t targetLength_ = 0;
    };

    virtual ~MemoryTransferService() = default;
    // The handle for the creation information the client sent; the caller owns it.
    virtual bool OpenReadHandle(const void* createInfo,
                                size_t createInfoSize,
                                ReadHandle** out) = 0;
    virtual bool OpenWriteHandle(const void* createInfo,
                                 size_t createInfoSize,
                                 WriteHandle** out) = 0;
};

}  // namespace vorn::wire::server

#endif  // SRC_VORN_WIRE_SERVER_MEMORY_TRANSFER_SERVICE_H_
