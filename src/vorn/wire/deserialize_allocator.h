// Scratch memory for decoded commands.
#ifndef SRC_VORN_WIRE_DESERIALIZE_ALLOCATOR_H_
#define SRC_VORN_WIRE_DESERIALIZE_ALLOCATOR_H_

#include <cstddef>

namespace vorn::wire {

class DeserializeAllocator {
  public:
    virtual ~DeserializeAllocator() = default;

    // That many bytes, 8-aligned, valid until the owner resets the allocator; null when none can
    // be had. Sizes asked for are multiples of 8.
    virtual void* GetSpace(size_t size) = 0;
};

}  // namespace vorn::wire

#endif  // SRC_VORN_WIRE_DESERIALIZE_ALLOCATOR_H_
