// The client's memory transfer service in the server's process: no creation information, and
// updates are the raw bytes of the mapped range.
#ifndef SRC_VORN_WIRE_CLIENT_INLINE_MEMORY_TRANSFER_SERVICE_H_
#define SRC_VORN_WIRE_CLIENT_INLINE_MEMORY_TRANSFER_SERVICE_H_

#include <memory>

#include "vorn/wire/client/memory_transfer_service.h"

namespace vorn::wire::client {

// The service has no fields of its own. Each handle owns its bytes and keeps no pointer back to
// the service, so handles share nothing with one another.
class InlineMemoryTransferService final : public MemoryTransferService {
  public:
    class ReadHandleImpl final : public ReadHandle {
      public:
        ReadHandleImpl(std::unique_ptr<char[]> data, uint64_t size);
        // The size of 0 goes with the empty WriteCreateInfo below: no bytes are announced and none
        // are written, so the two must change together.
        size_t CreateInfoSize() override { return 0; }
        void WriteCreateInfo(void* destination) override {}
        // The array is never replaced after construction, so this pointer holds until the handle
        // is destroyed, and bytes written by ApplyDataUpdate show through it.
        const void* GetData() override { return data_.get(); }
        bool ApplyDataUpdate(const void* data,
                             size_t dataSize,
                             uint64_t offset,
                             uint64_t size) override;

      private:
        std::unique_ptr<char[]> data_;
        // Length of data_ in bytes, the bound that ApplyDataUpdate checks against; it must never
        // exceed what was allocated.
        uint64_t size_;
    };

    class WriteHandleImpl final : public WriteHandle {
      public:
        WriteHandleImpl(std::unique_ptr<char[]> data, uint64_t size);
        size_t CreateInfoSize() override { return 0; }
        void WriteCreateInfo(void* destination) override {}
        // The caller writes straight into the array that SerializeDataUpdate later reads, so a
        // write made before that call is part of the update.
        void* GetData() override { return data_.get(); }
        size_t SizeOfDataUpdate(uint64_t offset, uint64_t size) override;
        void SerializeDataUpdate(void* destination, uint64_t offset, uint64_t size) override;

      private:
        std::unique_ptr<char[]> data_;
        uint64_t size_;
    };

    // Contents undefined.
    ReadHandle* CreateReadHandle(uint64_t size) override;
    // Zero-filled.
    WriteHandle* CreateWriteHandle(uint64_t size) override;
};

}  // namespace vorn::wire::client

#endif  // SRC_VORN_WIRE_CLIENT_INLINE_MEMORY_TRANSFER_SERVICE_H_
