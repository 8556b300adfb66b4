// Buffers: size, usage, destruction and mapping at creation.

#ifndef SRC_VORN_NATIVE_BUFFER_H_
#define SRC_VORN_NATIVE_BUFFER_H_

#include <cstddef>
#include <cstdint>

#include "vorn/native/error.h"
#include "vorn/native/object_base.h"
#include "webgpu/webgpu.h"

// Buffers. The frontend here holds what device creation, the queue and the null backend need: size
// and usage, destruction, and mapping at creation; asynchronous mapping comes with the buffer's own
// validation.

namespace vorn::native {

/// Checks the descriptor's chain and flags.
MaybeError ValidateBufferDescriptor(DeviceBase* device, const WGPUBufferDescriptor* descriptor);

class BufferBase : public ApiObjectBase {
  public:
    enum class MapState : uint32_t {
        Unmapped,
        MappedAtCreation,
        Destroyed,
    };

    /// An error buffer with the descriptor's size and usage.
    static Ref<BufferBase> MakeError(DeviceBase* device, const WGPUBufferDescriptor* descriptor);

    ObjectType GetType() const override;

    uint64_t GetSize() const { return size_; }
    WGPUBufferUsageFlags GetUsage() const { return usage_; }
    uint64_t GetAllocatedSize() const { return allocated_size_; }
    MapState GetMapState() const { return map_state_; }
    bool IsDataInitialized() const { return is_data_initialized_; }
    void SetIsDataInitialized() { is_data_initialized_ = true; }

    /// Maps the buffer for writing at creation: in place when the backend can, else through a
    /// staging buffer whose bytes reach this one when it is unmapped.
    MaybeError MapAtCreation();
    /// Whether the buffer may be used by the queue now.
    MaybeError ValidateCanUseOnQueueNow() const;

    /// The start of the bytes the application writes while mapped; null when unmapped.
    virtual void* GetMappedPointer();

    void APIDestroy();
    const void* APIGetConstMappedRange(size_t offset, size_t size);
    void* APIGetMappedRange(size_t offset, size_t size);
    WGPUBufferMapState APIGetMapState() const;
    uint64_t APIGetSize() const { return size_; }
    WGPUBufferUsageFlags APIGetUsage() const { return usage_; }
    void APIMapAsync(WGPUMapModeFlags mode,
                     size_t offset,
                     size_t size,
                     WGPUBufferMapCallback callback,
                     void* userdata);
    void APIUnmap();

  protected:
    BufferBase(DeviceBase* device, const WGPUBufferDescriptor* descriptor);
    BufferBase(DeviceBase* device, const WGPUBufferDescriptor* descriptor, ErrorTag tag);
    ~BufferBase() override;

    /// Ends a mapping; backends release their memory after calling it.
    void DestroyImpl() override;
    void SetAllocatedSize(uint64_t size) { allocated_size_ = size; }

    virtual bool IsCPUWritableAtCreation() const { return false; }
    virtual MaybeError MapAtCreationImpl() { return {}; }
    virtual void UnmapImpl() {}

  private:
    void* GetMappedRange(size_t offset, size_t size, bool writable);
    void Unmap();

    uint64_t size_;
    uint64_t allocated_size_ = 0;
    WGPUBufferUsageFlags usage_;
    MapState map_state_ = MapState::Unmapped;
    bool is_data_initialized_ = false;
    // The buffer written while mapped at creation when this one is not CPU-writable.
    Ref<BufferBase> staging_buffer_;
};

}  // namespace vorn::native

#endif  // SRC_VORN_NATIVE_BUFFER_H_
