// A reusable internal GPU buffer of one fixed usage that grows on demand (Part 15.241).

#include "vorn/native/scratch_buffer.h"

#include "vorn/native/buffer.h"
#include "vorn/native/device.h"

namespace vorn::native {

ScratchBuffer::ScratchBuffer(DeviceBase* device, WGPUBufferUsageFlags usage)
    : device_(device), usage_(usage) {}

ScratchBuffer::~ScratchBuffer() = default;

MaybeError ScratchBuffer::EnsureCapacity(uint64_t capacity) {
    if (buffer_ != nullptr && buffer_->GetSize() >= capacity) {
        return {};
    }
    WGPUBufferDescriptor descriptor = {};
    descriptor.usage = usage_;
    descriptor.size = capacity;
    descriptor.mappedAtCreation = false;
    VORN_TRY_ASSIGN(Ref<BufferBase> buffer, device_->CreateBuffer(&descriptor));
    buffer_ = std::move(buffer);
    // Its contents are the internal pass's business: never cleared lazily.
    buffer_->SetIsDataInitialized();
    return {};
}

BufferBase* ScratchBuffer::GetBuffer() const {
    return buffer_.Get();
}

void ScratchBuffer::Reset() {
    buffer_ = nullptr;
}

}  // namespace vorn::native
