// PlacementAllocated: the base of objects living in storage that someone else owns.

#ifndef SRC_VORN_COMMON_PLACEMENT_ALLOCATED_H_
#define SRC_VORN_COMMON_PLACEMENT_ALLOCATED_H_

#include <cstddef>

namespace vorn {

/// Base of classes whose objects live in storage that someone else owns (a slab block, for
/// example). They are created only with placement new, and `delete` runs their destructor
/// without freeing anything: the owner takes the storage back afterwards.
class PlacementAllocated {
  public:
    static void* operator new(size_t) = delete;
    static void* operator new(size_t, void* storage) noexcept { return storage; }

    static void operator delete(void*) noexcept {}
    // Used when a constructor throws during placement new; the storage stays with its owner.
    static void operator delete(void*, void*) noexcept {}
};

}  // namespace vorn

#endif  // SRC_VORN_COMMON_PLACEMENT_ALLOCATED_H_
