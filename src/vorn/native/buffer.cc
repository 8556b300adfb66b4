// Buffers: size, usage, destruction and mapping at creation.

#include "vorn/native/buffer.h"

#include <cstring>

#include "vorn/native/chain_utils_autogen.h"
#include "vorn/native/device.h"
#include "vorn/native/formatters.h"
#include "vorn/native/queue.h"
#include "vorn/native/validation_utils_autogen.h"

namespace vorn::native {

MaybeError ValidateBufferDescriptor(DeviceBase* device, const WGPUBufferDescriptor* descriptor) {
    VORN_TRY(ValidateAndUnpackChain(descriptor));
    VORN_TRY(ValidateBufferUsage(descriptor->usage));
    return {};
}

BufferBase::BufferBase(DeviceBase* device, const WGPUBufferDescriptor* descriptor)
    : ApiObjectBase(device, descriptor->label), size_(descriptor->size), usage_(descriptor->usage) {
    TrackInDevice();
}

BufferBase::BufferBase(DeviceBase* device, const WGPUBufferDescriptor* descriptor, ErrorTag tag)
    : ApiObjectBase(device, tag, descriptor != nullptr ? descriptor->label : nullptr),
      size_(descriptor != nullptr ? descriptor->size : 0),
      usage_(descriptor != nullptr ? descriptor->usage
                                   : WGPUBufferUsageFlags{WGPUBufferUsage_None}) {}

BufferBase::~BufferBase() = default;

Ref<BufferBase> BufferBase::MakeError(DeviceBase* device, const WGPUBufferDescriptor* descriptor) {
    return AcquireRef(new BufferBase(device, descriptor, kError));
}

ObjectType BufferBase::GetType() const {
    return ObjectType::Buffer;
}

void* BufferBase::GetMappedPointer() {
    return nullptr;
}

void BufferBase::DestroyImpl() {
    if (map_state_ == MapState::MappedAtCreation) {
        // What was written is dropped: the buffer will never be read.
        if (staging_buffer_ != nullptr) {
            staging_buffer_ = nullptr;
        } else {
            UnmapImpl();
        }
    }
    map_state_ = MapState::Destroyed;
}

MaybeError BufferBase::MapAtCreation() {
    if (IsCPUWritableAtCreation()) {
        VORN_TRY(MapAtCreationImpl());
    } else if (size_ != 0) {
        WGPUBufferDescriptor staging = {};
        staging.usage = WGPUBufferUsage_MapWrite | WGPUBufferUsage_CopySrc;
        staging.size = size_;
        staging.mappedAtCreation = true;
        VORN_TRY_ASSIGN(staging_buffer_, GetDevice()->CreateBuffer(&staging));
    }
    map_state_ = MapState::MappedAtCreation;
    return {};
}

MaybeError BufferBase::ValidateCanUseOnQueueNow() const {
    switch (map_state_) {
        case MapState::MappedAtCreation:
            return VORN_VALIDATION_ERROR("%s used in submit while mapped.", this);
        case MapState::Destroyed:
            return VORN_VALIDATION_ERROR("%s used in submit while destroyed.", this);
        case MapState::Unmapped:
            return {};
    }
    return {};
}

void* BufferBase::GetMappedRange(size_t offset, size_t size, bool writable) {
    if (map_state_ != MapState::MappedAtCreation) {
        return nullptr;
    }
    if (size == WGPU_WHOLE_MAP_SIZE) {
        size = offset <= size_ ? static_cast<size_t>(size_ - offset) : 0;
    }
    if (offset > size_ || size > size_ - offset) {
        return nullptr;
    }
    void* start =
        staging_buffer_ != nullptr ? staging_buffer_->GetMappedPointer() : GetMappedPointer();
    if (start == nullptr) {
        return nullptr;
    }
    return static_cast<uint8_t*>(start) + offset;
}

const void* BufferBase::APIGetConstMappedRange(size_t offset, size_t size) {
    return GetMappedRange(offset, size, false);
}

void* BufferBase::APIGetMappedRange(size_t offset, size_t size) {
    return GetMappedRange(offset, size, true);
}

WGPUBufferMapState BufferBase::APIGetMapState() const {
    return map_state_ == MapState::MappedAtCreation ? WGPUBufferMapState_Mapped
                                                    : WGPUBufferMapState_Unmapped;
}

void BufferBase::APIMapAsync(WGPUMapModeFlags mode,
                             size_t offset,
                             size_t size,
                             WGPUBufferMapCallback callback,
                             void* userdata) {
    DeviceBase* device = GetDevice();
    device->ConsumeError(VORN_NOT_IMPLEMENTED_ERROR("wgpuBufferMapAsync"));
    if (callback != nullptr) {
        device->GetCallbackTaskManager()->AddCallbackTask(
            callback, WGPUBufferMapAsyncStatus_ValidationError, userdata);
    }
}

void BufferBase::Unmap() {
    if (map_state_ != MapState::MappedAtCreation) {
        return;
    }
    if (staging_buffer_ != nullptr) {
        Ref<BufferBase> staging = std::move(staging_buffer_);
        staging->Unmap();
        // The bytes reach this buffer through the backend's staging copy, which may run later:
        // the staging buffer lives until the work now pending has completed.
        DeviceBase* device = GetDevice();
        device->ConsumedError(device->CopyFromStagingToBuffer(staging.Get(), 0, this, 0, size_));
        if (QueueBase* queue = device->GetQueue()) {
            queue->KeepAliveUntilPendingWorkCompletes(std::move(staging));
        }
    } else {
        UnmapImpl();
    }
    map_state_ = MapState::Unmapped;
}

void BufferBase::APIUnmap() {
    Unmap();
}

void BufferBase::APIDestroy() {
    Destroy();
    // An error buffer is never tracked, but is destroyed all the same.
    map_state_ = MapState::Destroyed;
}

}  // namespace vorn::native
