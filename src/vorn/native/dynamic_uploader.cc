// DynamicUploader: mapped staging memory for data that reaches the GPU through a copy.

#include "vorn/native/dynamic_uploader.h"

#include <utility>

#include "vorn/native/buffer.h"
#include "vorn/native/device.h"

namespace vorn::native {

// Hands out mapped memory in which a caller writes bytes that a later copy reads. Allocate tries
// the rings in order, opens a new one when none has room, and gives a request above the ring size
// a buffer of its own. Deallocate, called with a completed serial, frees ring space and lets go of
// queued buffers. An UploadAllocation carries raw pointers, so it is valid only until the serial
// it is held under is deallocated.
DynamicUploader::StagingRing::StagingRing() : allocator(kRingBufferSize) {}

DynamicUploader::StagingRing::~StagingRing() = default;

DynamicUploader::DynamicUploader(DeviceBase* device) : device_(device) {
    // One ring exists from the start, and Deallocate keeps the last, so rings_ is never empty.
    rings_.push_back(std::make_unique<StagingRing>());
}

DynamicUploader::~DynamicUploader() = default;

ResultOrError<Ref<BufferBase>> DynamicUploader::CreateStagingBuffer(uint64_t size) {
    WGPUBufferDescriptor descriptor = {};
    descriptor.label = "Vorn_DynamicUploaderStaging";
    descriptor.usage = WGPUBufferUsage_MapWrite | WGPUBufferUsage_CopySrc;
    // Rounds up to a multiple of 4, which WebGPU demands of a buffer mapped at creation: 4 MiB + 1
    // becomes 4 MiB + 4.
    descriptor.size = (size + 3) / 4 * 4;
    descriptor.mappedAtCreation = true;
    DeviceBase::LazyClearCountRestorer restorer(device_);
    return device_->CreateBuffer(&descriptor);
}

ResultOrError<UploadAllocation> DynamicUploader::Allocate(uint64_t allocation_size,
                                                          ExecutionSerial serial,
                                                          uint64_t offset_alignment) {
    return AllocateInternal(allocation_size, serial, offset_alignment);
}

ResultOrError<UploadAllocation> DynamicUploader::AllocateInternal(uint64_t allocation_size,
                                                                  ExecutionSerial serial,
                                                                  uint64_t offset_alignment) {
    // Exactly 4 MiB still goes to a ring, filling it.
    if (allocation_size > kRingBufferSize) {
        VORN_TRY_ASSIGN(Ref<BufferBase> buffer, CreateStagingBuffer(allocation_size));
        UploadAllocation allocation;
        allocation.mappedPointer = static_cast<uint8_t*>(buffer->GetMappedPointer());
        allocation.stagingBuffer = buffer.Get();
        // The queue takes over the reference, so both pointers are read from the buffer before
        // this move.
        released_staging_buffers_.Enqueue(std::move(buffer), device_->GetPendingCommandSerial());
        return allocation;
    }

    StagingRing* ring = nullptr;
    uint64_t offset = RingOffsetAllocator::kInvalidOffset;
    for (const std::unique_ptr<StagingRing>& candidate : rings_) {
        offset = candidate->allocator.Allocate(allocation_size, serial, offset_alignment);
        if (offset != RingOffsetAllocator::kInvalidOffset) {
            ring = candidate.get();
            break;
        }
    }
    if (ring == nullptr) {
        rings_.push_back(std::make_unique<StagingRing>());
        ring = rings_.back().get();
        // An empty ring has room at offset 0.
        offset = ring->allocator.Allocate(allocation_size, serial, 1);
    }
    // A ring's buffer is made on its first use; until then the ring adds nothing to
    // GetTotalAllocatedSize.
    if (ring->buffer == nullptr) {
        VORN_TRY_ASSIGN(ring->buffer, CreateStagingBuffer(ring->allocator.GetSize()));
    }
    UploadAllocation allocation;
    allocation.mappedPointer = static_cast<uint8_t*>(ring->buffer->GetMappedPointer()) + offset;
    allocation.startOffset = offset;
    allocation.stagingBuffer = ring->buffer.Get();
    return allocation;
}

void DynamicUploader::Deallocate(ExecutionSerial completed) {
    for (size_t i = 0; i < rings_.size();) {
        rings_[i]->allocator.Deallocate(completed);
        // The last ring stays, so that small requests always have a ring with a buffer.
        if (rings_[i]->allocator.Empty() && i + 1 < rings_.size()) {
            // The next ring slides into slot i, so i stays. With two idle rings the first goes,
            // and the second, now last, remains.
            rings_.erase(rings_.begin() + static_cast<std::ptrdiff_t>(i));
        } else {
            ++i;
        }
    }
    released_staging_buffers_.RemoveUpTo(completed);
}

void DynamicUploader::ReleaseStagingBuffer(Ref<BufferBase> staging_buffer) {
    released_staging_buffers_.Enqueue(std::move(staging_buffer),
                                      device_->GetPendingCommandSerial());
}

uint64_t DynamicUploader::GetTotalAllocatedSize() const {
    uint64_t total = 0;
    for (const auto& group : released_staging_buffers_) {
        // Dedicated buffers and those given to ReleaseStagingBuffer both count here.
        for (const Ref<BufferBase>& buffer : group.values) {
            total += buffer->GetSize();
        }
    }
    for (const std::unique_ptr<StagingRing>& ring : rings_) {
        if (ring->buffer != nullptr) {
            // A ring counts with its whole buffer, however little of it is in use.
            total += ring->buffer->GetSize();
        }
    }
    return total;
}

bool DynamicUploader::ShouldFlush() const {
    // Exactly 64 MiB does not ask for a flush yet.
    return GetTotalAllocatedSize() > kFlushThreshold;
}

}  // namespace vorn::native
