// Buffers: validation of their descriptors, internal usages, and their mapping for the CPU.

#ifndef SRC_VORN_NATIVE_BUFFER_H_
#define SRC_VORN_NATIVE_BUFFER_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

#include "vorn/native/error.h"
#include "vorn/native/execution_queue.h"
#include "vorn/native/object_base.h"
#include "webgpu/webgpu.h"

namespace vorn::native {

/// Usage bits that only the implementation sets. Buffers with Storage usage can be bound as
/// read-only storage; buffers that the implementation's own compute passes write (indirect
/// validation, query resolution, copies done by a blit) can be bound as internal storage.
inline constexpr WGPUBufferUsageFlags kReadOnlyStorageUsage = 0x40000000;
inline constexpr WGPUBufferUsageFlags kInternalStorageUsage = 0x80000000;
/// The usage bits an application can see.
inline constexpr WGPUBufferUsageFlags kApiBufferUsageMask = 0x3FFFFFFF;

MaybeError ValidateBufferDescriptor(DeviceBase* device, const WGPUBufferDescriptor* descriptor);

class BufferBase : public ApiObjectBase {
  public:
    enum class MapState : uint32_t {
        Unmapped = 0,
        PendingMap = 1,
        Mapped = 2,
        MappedAtCreation = 3,
        /// Wraps host memory given at creation: reported as mapped, never unmapped.
        HostMappedPersistent = 4,
        Destroyed = 5,
    };

    /// An error buffer with the descriptor's size and usage; mapped, with a fake mapping, when
    /// the descriptor asks for a mapping at creation.
    static Ref<BufferBase> MakeError(DeviceBase* device, const WGPUBufferDescriptor* descriptor);

    ObjectType GetType() const override;

    uint64_t GetSize() const { return size_; }
    uint64_t GetAllocatedSize() const { return allocated_size_; }
    /// With the internal bits.
    WGPUBufferUsageFlags GetUsage() const { return usage_; }
    WGPUBufferUsageFlags GetUsageExternalOnly() const { return usage_ & kApiBufferUsageMask; }
    MapState GetMapState() const { return state_; }
    ExecutionSerial GetLastUsageSerial() const { return last_usage_serial_; }
    bool IsDataInitialized() const { return is_data_initialized_; }
    void SetIsDataInitialized() { is_data_initialized_ = true; }
    /// Data not yet initialized on a device that clears resources on first use.
    bool NeedsInitialization() const;
    bool IsFullBufferRange(uint64_t offset, uint64_t size) const;
    /// Records a use of the buffer by the work pending now.
    void TrackUsage();

    /// Maps the buffer for writing right after its creation: in place when the backend can,
    /// else through a staging buffer whose bytes reach this one when it is unmapped.
    MaybeError MapAtCreation();
    MaybeError ValidateCanUseOnQueueNow() const;
    /// The mapped bytes from `offset`, or null when no such range is mapped.
    void* GetMappedRange(size_t offset, size_t size, bool writable = true);
    bool CanGetMappedRange(bool writable, size_t offset, size_t size) const;
    MaybeError ValidateMapAsync(WGPUMapModeFlags mode,
                                size_t offset,
                                size_t size,
                                WGPUBufferMapAsyncStatus* status) const;
    MaybeError ValidateUnmap() const;
    MaybeError Unmap();

    /// The callback of the request `map_id` with `status` (DeviceLost once the device is lost),
    /// taken out of the buffer; a function that does nothing when the request was overtaken.
    /// The caller holds the device lock.
    std::function<void()> PrepareMappingCallback(uint64_t map_id, WGPUBufferMapAsyncStatus status);
    /// Ends the request `map_id`; the callback runs after the device lock is released.
    void OnMapRequestCompleted(uint64_t map_id, WGPUBufferMapAsyncStatus status);

    void APIDestroy();
    const void* APIGetConstMappedRange(size_t offset, size_t size);
    void* APIGetMappedRange(size_t offset, size_t size);
    WGPUBufferMapState APIGetMapState() const;
    uint64_t APIGetSize() const { return size_; }
    WGPUBufferUsageFlags APIGetUsage() const { return GetUsageExternalOnly(); }
    void APIMapAsync(WGPUMapModeFlags mode,
                     size_t offset,
                     size_t size,
                     WGPUBufferMapCallback callback,
                     void* userdata);
    void APIUnmap();

    /// The CPU address of byte 0 while the buffer is mapped; may be null.
    virtual void* GetMappedPointer() = 0;

  protected:
    BufferBase(DeviceBase* device, const WGPUBufferDescriptor* descriptor);
    BufferBase(DeviceBase* device, const WGPUBufferDescriptor* descriptor, ErrorTag tag);
    ~BufferBase() override;

    /// Ends a mapping; backends release their memory after calling it.
    void DestroyImpl() override;
    void SetAllocatedSize(uint64_t size) { allocated_size_ = size; }

    /// Maps for writing at creation; called only when `IsCPUWritableAtCreation` and the size is
    /// not 0.
    virtual MaybeError MapAtCreationImpl() = 0;
    /// Begins mapping the range; completion comes through the queue's serials.
    virtual MaybeError MapAsyncImpl(WGPUMapModeFlags mode, size_t offset, size_t size) = 0;
    virtual void UnmapImpl() = 0;
    virtual bool IsCPUWritableAtCreation() const = 0;

  private:
    MaybeError MapAtCreationInternal();
    MaybeError CopyFromStagingBuffer();
    void UnmapInternal(WGPUBufferMapAsyncStatus status);
    /// Steps 1 to 6 of the range checks: whether a range of `range_size` would be given.
    bool CanGetMappedRangeInternal(bool writable,
                                   bool check_mode,
                                   size_t offset,
                                   size_t size) const;

    uint64_t allocated_size_ = 0;
    ExecutionSerial last_usage_serial_ = 0;
    uint64_t size_;
    WGPUBufferUsageFlags usage_;
    MapState state_ = MapState::Unmapped;
    bool is_data_initialized_ = false;
    // The buffer written while mapped at creation when this one is not CPU-writable.
    Ref<BufferBase> staging_buffer_;
    WGPUBufferMapCallback map_callback_ = nullptr;
    void* map_userdata_ = nullptr;
    uint64_t last_map_id_ = 0;
    WGPUMapModeFlags map_mode_ = WGPUMapMode_None;
    size_t map_offset_ = 0;
    size_t map_size_ = 0;
};

}  // namespace vorn::native

#endif  // SRC_VORN_NATIVE_BUFFER_H_
