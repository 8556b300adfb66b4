// How the client keeps and moves the contents of mapped buffers: the shadow copy of a read
// handle is filled from the server's answer, the one of a write handle is sent back on unmap.
#ifndef SRC_VORN_WIRE_CLIENT_MEMORY_TRANSFER_SERVICE_H_
#define SRC_VORN_WIRE_CLIENT_MEMORY_TRANSFER_SERVICE_H_

#include <cstddef>
#include <cstdint>

namespace vorn::wire::client {

class MemoryTransferService {
  public:
    class ReadHandle {
      public:
        virtual ~ReadHandle() = default;
        // The creation information that travels with the buffer's creation.
        virtual size_t CreateInfoSize() = 0;
        virtual void WriteCreateInfo(void* destination) = 0;
        // The shadow copy of the whole buffer.
        virtual const void* GetData() = 0;
        // Copies the server's update of the buffer range [offset, offset + size) into the copy.
        virtual bool ApplyDataUpdate(const void* data,
                                     size_t dataSize,
                                     uint64_t offset,
                                     uint64_t size) = 0;
    };

    class WriteHandle {
      public:
        virtual ~WriteHandle() = default;
        virtual size_t CreateInfoSize() = 0;
        virtual void WriteCreateInfo(void* destination) = 0;
        virtual void* GetData() = 0;
        // The bytes of the update of the buffer range [offset, offset + size).
        virtual size_t SizeOfDataUpdate(uint64_t offset, uint64_t size) = 0;
        virtual void SerializeDataUpdate(void* destination, uint64_t offset, uint64_t size) = 0;
    };

    virtual ~MemoryTransferService() = default;
    // Null when no handle can be had for that size; the caller owns the handle.
    virtual ReadHandle* CreateReadHandle(uint64_t size) = 0;
    virtual WriteHandle* CreateWriteHandle(uint64_t size) = 0;
};

}  // namespace vorn::wire::client

#endif  // SRC_VORN_WIRE_CLIENT_MEMORY_TRANSFER_SERVICE_H_
