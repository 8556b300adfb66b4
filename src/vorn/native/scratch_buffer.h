// A reusable internal GPU buffer of one fixed usage that grows on demand (Part 15.241).

#ifndef SRC_VORN_NATIVE_SCRATCH_BUFFER_H_
#define SRC_VORN_NATIVE_SCRATCH_BUFFER_H_

#include <cstdint>

#include "vorn/common/non_copyable.h"
#include "vorn/common/ref_counted.h"
#include "vorn/native/error.h"
#include "webgpu/webgpu.h"

namespace vorn::native {

class BufferBase;
class DeviceBase;

/// Internal passes that need a temporary buffer each time they run ask it for a capacity and
/// use whatever buffer it holds. The buffer only grows: a smaller request keeps it, a larger one
/// replaces it with one of exactly the requested size.
class ScratchBuffer : public NonCopyable {
  public:
    ScratchBuffer(DeviceBase* device, WGPUBufferUsageFlags usage);
    ~ScratchBuffer();

    /// Makes the buffer at least `capacity` bytes; an error of the creation leaves the old one.
    MaybeError EnsureCapacity(uint64_t capacity);
    /// Null before the first successful EnsureCapacity.
    BufferBase* GetBuffer() const;
    void Reset();

  private:
    DeviceBase* const device_;
    const WGPUBufferUsageFlags usage_;
    Ref<BufferBase> buffer_;
};

}  // namespace vorn::native

#endif  // SRC_VORN_NATIVE_SCRATCH_BUFFER_H_
