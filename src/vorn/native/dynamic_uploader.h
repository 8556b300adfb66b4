// DynamicUploader: mapped staging memory for data that reaches the GPU through a copy.

#ifndef SRC_VORN_NATIVE_DYNAMIC_UPLOADER_H_
#define SRC_VORN_NATIVE_DYNAMIC_UPLOADER_H_

#include <cstdint>
#include <memory>
#include <vector>

#include "vorn/common/ref_counted.h"
#include "vorn/common/serial_queue.h"
#include "vorn/native/error.h"
#include "vorn/native/execution_queue.h"
#include "vorn/native/ring_offset_allocator.h"

namespace vorn::native {

class BufferBase;
class DeviceBase;

/// Where the caller writes its bytes: the address, and the staging buffer and offset to copy
/// from. The uploader keeps the buffer alive until the serial has completed.
struct UploadAllocation {
    uint8_t* mappedPointer = nullptr;
    uint64_t startOffset = 0;
    BufferBase* stagingBuffer = nullptr;
};

/// Small requests share 4 MiB staging rings; larger ones get a staging buffer of their own.
/// Memory is reused once the serial of the work that reads it has completed.
class DynamicUploader {
  public:
    static constexpr uint64_t kRingBufferSize = 0x400000;
    /// Past this much staging memory held, the queue is asked to flush.
    static constexpr uint64_t kFlushThreshold = 0x4000000;

    explicit DynamicUploader(DeviceBase* device);
    ~DynamicUploader();

    ResultOrError<UploadAllocation> Allocate(uint64_t allocation_size,
                                             ExecutionSerial serial,
                                             uint64_t offset_alignment);
    /// Frees what the completed serial no longer needs.
    void Deallocate(ExecutionSerial completed);
    /// Keeps the buffer until the work pending now has completed.
    void ReleaseStagingBuffer(Ref<BufferBase> staging_buffer);
    bool ShouldFlush() const;
    uint64_t GetTotalAllocatedSize() const;
    size_t GetRingCountForTesting() const { return rings_.size(); }

  private:
    struct StagingRing {
        StagingRing();
        ~StagingRing();

        Ref<BufferBase> buffer;
        RingOffsetAllocator allocator;
    };

    ResultOrError<UploadAllocation> AllocateInternal(uint64_t allocation_size,
                                                     ExecutionSerial serial,
                                                     uint64_t offset_alignment);
    ResultOrError<Ref<BufferBase>> CreateStagingBuffer(uint64_t size);

    std::vector<std::unique_ptr<StagingRing>> rings_;
    SerialQueue<Ref<BufferBase>, ExecutionSerial> released_staging_buffers_;
    DeviceBase* device_;
};

}  // namespace vorn::native

#endif  // SRC_VORN_NATIVE_DYNAMIC_UPLOADER_H_
