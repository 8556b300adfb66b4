// ResourceMemoryAllocation: where a backend allocation lives, in which heap and at which offset.

#ifndef SRC_VORN_NATIVE_RESOURCE_MEMORY_ALLOCATION_H_
#define SRC_VORN_NATIVE_RESOURCE_MEMORY_ALLOCATION_H_

#include <cstdint>

namespace vorn::native {

class ResourceHeapBase;

enum class AllocationMethod : uint32_t {
    /// A dedicated allocation: the heap holds this resource alone.
    Direct = 0,
    /// A piece of a heap shared with other allocations.
    SubAllocated = 1,
    /// Memory that someone else owns, such as the application's host memory; freeing the
    /// allocation leaves it alone.
    External = 2,
    /// No allocation.
    Invalid = 3,
};

struct AllocationInfo {
    /// The block's offset in the buddy allocator's range; 0 for other methods.
    uint64_t blockOffset = 0;
    AllocationMethod method = AllocationMethod::Invalid;
};

class ResourceMemoryAllocation {
  public:
    ResourceMemoryAllocation() = default;
    ResourceMemoryAllocation(const AllocationInfo& info,
                             uint64_t offset,
                             ResourceHeapBase* heap,
                             uint8_t* mapped_pointer = nullptr)
        : info_(info), offset_(offset), heap_(heap), mapped_pointer_(mapped_pointer) {}
    virtual ~ResourceMemoryAllocation() = default;
    ResourceMemoryAllocation(const ResourceMemoryAllocation&) = default;
    ResourceMemoryAllocation& operator=(const ResourceMemoryAllocation&) = default;

    /// No heap and an invalid method; the offset and the mapped pointer stay.
    virtual void Invalidate() {
        heap_ = nullptr;
        info_ = AllocationInfo{};
    }

    const AllocationInfo& GetInfo() const { return info_; }
    uint64_t GetOffset() const { return offset_; }
    ResourceHeapBase* GetResourceHeap() const { return heap_; }
    uint8_t* GetMappedPointer() const { return mapped_pointer_; }

  private:
    AllocationInfo info_;
    uint64_t offset_ = 0;
    ResourceHeapBase* heap_ = nullptr;
    uint8_t* mapped_pointer_ = nullptr;
};

}  // namespace vorn::native

#endif  // SRC_VORN_NATIVE_RESOURCE_MEMORY_ALLOCATION_H_
