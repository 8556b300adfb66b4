// ResourceHeapBase: one block of GPU memory that a backend allocated.

#ifndef SRC_VORN_NATIVE_RESOURCE_HEAP_H_
#define SRC_VORN_NATIVE_RESOURCE_HEAP_H_

namespace vorn::native {

/// Owned uniquely; ownership moves between the allocators that hand heaps out and take them back.
class ResourceHeapBase {
  public:
    ResourceHeapBase() = default;
    virtual ~ResourceHeapBase() = default;
    ResourceHeapBase(const ResourceHeapBase&) = delete;
    ResourceHeapBase& operator=(const ResourceHeapBase&) = delete;
};

}  // namespace vorn::native

#endif  // SRC_VORN_NATIVE_RESOURCE_HEAP_H_
