// SlabAllocator: fixed-size blocks from large slabs, handed out and taken back without the heap.

#ifndef SRC_VORN_COMMON_SLAB_ALLOCATOR_H_
#define SRC_VORN_COMMON_SLAB_ALLOCATOR_H_

#include <cstddef>
#include <cstdint>

namespace vorn {

/// Hands out fixed-size blocks from large slabs and takes them back without calling the heap.
///
/// Each block holds the object followed by a small index node; free blocks form a list through
/// their nodes, and the slab of a block is found by arithmetic from its node. Slabs are kept in
/// three lists: available (at least one free block), full, and recycled (full slabs that got a
/// block back; they become available when the available list runs dry). Slab memory goes back to
/// the heap only when the allocator is destroyed.
///
/// Not thread-safe: owners lock around `Allocate` and `Deallocate`.
class SlabAllocator {
  public:
    using Index = uint16_t;

    /// `object_alignment` is a power of two. `blocks_per_slab` is raised to at least 1, so that
    /// objects larger than the intended slab size still get one block per slab, and lowered to
    /// at most 65535, because the index 0xFFFF marks the end of a free list.
    SlabAllocator(size_t blocks_per_slab, uint32_t object_size, uint32_t object_alignment);
    ~SlabAllocator();

    SlabAllocator(const SlabAllocator&) = delete;
    SlabAllocator& operator=(const SlabAllocator&) = delete;

    /// Only while `other` holds no slab (right after its construction).
    SlabAllocator(SlabAllocator&& other);
    SlabAllocator& operator=(SlabAllocator&&) = delete;

    /// An uninitialised block of at least the object size, aligned to the object alignment; null
    /// when the heap has no memory for a new slab.
    void* Allocate();

    /// Takes back a block that `Allocate` returned (its object already destroyed); null does
    /// nothing.
    void Deallocate(void* pointer);

    uint32_t GetBlockStride() const { return block_stride_; }
    Index GetBlocksPerSlab() const { return blocks_per_slab_; }

  private:
    static constexpr Index kInvalidIndex = 0xFFFF;

    struct IndexNode {
        Index index;
        Index next_index;
    };

    struct Slab {
        void* allocation = nullptr;
        IndexNode* free_list = nullptr;
        Slab* previous = nullptr;
        Slab* next = nullptr;
        Index blocks_in_use = 0;

        // A list starts at its sentinel, the most recent slab first, and ends at null.
        void PushFront(Slab* sentinel);
        void Unlink();
    };

    static bool IsEmpty(const Slab& sentinel) { return sentinel.next == nullptr; }

    // Makes the available list non-empty; false when the heap is exhausted.
    bool GetNewSlab();

    char* BlockAt(Slab* slab, Index index) const;
    IndexNode* NodeOf(char* block) const;
    void FreeSlabs(Slab* sentinel);

    uint32_t allocation_alignment_;
    uint32_t slab_blocks_offset_;
    uint32_t index_node_offset_;
    uint32_t block_stride_;
    Index blocks_per_slab_;
    uint64_t total_allocation_size_;

    Slab available_slabs_;
    Slab full_slabs_;
    Slab recycled_slabs_;
};

}  // namespace vorn

#endif  // SRC_VORN_COMMON_SLAB_ALLOCATOR_H_
