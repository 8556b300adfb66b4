// SlabAllocator: block layout, slab lists, and allocation and freeing of blocks.

#include "vorn/common/slab_allocator.h"

#include <algorithm>
#include <cstdlib>
#include <new>
#include <utility>

#include "vorn/common/assert.h"
#include "vorn/common/math.h"

namespace vorn {

// The slab must be in no list. The old first slab is read from the sentinel before the sentinel is
// pointed at this one.
void SlabAllocator::Slab::PushFront(Slab* sentinel) {
    previous = sentinel;
    next = sentinel->next;
    if (next != nullptr) {
        next->previous = this;
    }
    sentinel->next = this;
}

// Works without knowing the list: the first slab's `previous` is the sentinel, so a linked slab
// has a predecessor to update.
void SlabAllocator::Slab::Unlink() {
    previous->next = next;
    if (next != nullptr) {
        next->previous = previous;
    }
    previous = nullptr;
    next = nullptr;
}

// A block is the object, its node, then padding. If a node took 8 bytes at alignment 4, an object
// of 10 bytes aligned to 16 would have its node at 12 and a stride of 32. The clamp turns 0 blocks
// into 1 and keeps the largest index below kInvalidIndex, the end marker.
SlabAllocator::SlabAllocator(size_t blocks_per_slab,
                             uint32_t object_size,
                             uint32_t object_alignment)
    : allocation_alignment_(std::max<uint32_t>(object_alignment, alignof(Slab))),
      slab_blocks_offset_(static_cast<uint32_t>(RoundUp(sizeof(Slab), object_alignment))),
      index_node_offset_(static_cast<uint32_t>(RoundUp(object_size, alignof(IndexNode)))),
      block_stride_(static_cast<uint32_t>(
          RoundUp(uint64_t(index_node_offset_) + sizeof(IndexNode), object_alignment))),
      blocks_per_slab_(
          static_cast<Index>(std::clamp<size_t>(blocks_per_slab, 1, size_t(kInvalidIndex)))),
      total_allocation_size_(uint64_t(allocation_alignment_) + slab_blocks_offset_ +
                             uint64_t(blocks_per_slab_) * block_stride_) {
    VORN_ASSERT(IsPowerOfTwo(object_alignment));
}

// Copies the layout only. Deallocate keeps a slab listed even when its last block comes back, so
// freeing every block does not make the other allocator movable.
SlabAllocator::SlabAllocator(SlabAllocator&& other)
    : allocation_alignment_(other.allocation_alignment_),
      slab_blocks_offset_(other.slab_blocks_offset_),
      index_node_offset_(other.index_node_offset_),
      block_stride_(other.block_stride_),
      blocks_per_slab_(other.blocks_per_slab_),
      total_allocation_size_(other.total_allocation_size_) {
    // The sentinels are members, so slabs linked to the other's could not follow them here.
    VORN_ASSERT(IsEmpty(other.available_slabs_) && IsEmpty(other.full_slabs_) &&
                IsEmpty(other.recycled_slabs_));
}

// Full slabs are freed too and no object destructors run, so objects must be destroyed before
// this.
SlabAllocator::~SlabAllocator() {
    FreeSlabs(&recycled_slabs_);
    FreeSlabs(&full_slabs_);
    FreeSlabs(&available_slabs_);
}

void SlabAllocator::FreeSlabs(Slab* sentinel) {
    Slab* slab = sentinel->next;
    while (slab != nullptr) {
        // The slab header lies inside the allocation being freed, so its link is read first.
        Slab* next = slab->next;
        std::free(slab->allocation);
        slab = next;
    }
    sentinel->next = nullptr;
}

char* SlabAllocator::BlockAt(Slab* slab, Index index) const {
    return reinterpret_cast<char*>(slab) + slab_blocks_offset_ + size_t(index) * block_stride_;
}

SlabAllocator::IndexNode* SlabAllocator::NodeOf(char* block) const {
    return reinterpret_cast<IndexNode*>(block + index_node_offset_);
}

bool SlabAllocator::GetNewSlab() {
    if (!IsEmpty(recycled_slabs_)) {
        // Allocate calls this only with no available slabs, so the swap moves the whole recycled
        // list over and leaves that list empty. The first slab still points back at the old
        // sentinel until the next line corrects it.
        std::swap(available_slabs_.next, recycled_slabs_.next);
        available_slabs_.next->previous = &available_slabs_;
        return true;
    }

    void* allocation = std::malloc(total_allocation_size_);
    if (allocation == nullptr) {
        return false;
    }
    // Rounding up uses the spare alignment bytes in the total size; the address from malloc is
    // kept because free needs it.
    uintptr_t aligned = RoundUp(reinterpret_cast<uintptr_t>(allocation), allocation_alignment_);
    Slab* slab = new (reinterpret_cast<void*>(aligned)) Slab();
    slab->allocation = allocation;

    for (Index i = 0; i < blocks_per_slab_; ++i) {
        // With three blocks the links are 1, 2 and kInvalidIndex.
        Index next = i + 1 < blocks_per_slab_ ? Index(i + 1) : kInvalidIndex;
        new (NodeOf(BlockAt(slab, i))) IndexNode{i, next};
    }
    slab->free_list = NodeOf(BlockAt(slab, 0));
    slab->PushFront(&available_slabs_);
    return true;
}

void* SlabAllocator::Allocate() {
    if (IsEmpty(available_slabs_) && !GetNewSlab()) {
        return nullptr;
    }
    Slab* slab = available_slabs_.next;
    IndexNode* node = slab->free_list;
    VORN_ASSERT(node != nullptr);

    // The next free block is found from the slab's start rather than from this block, so that
    // the distance between the two may be any number of blocks.
    slab->free_list =
        node->next_index == kInvalidIndex ? nullptr : NodeOf(BlockAt(slab, node->next_index));
    slab->blocks_in_use++;
    // Moving full slabs away keeps a free block in each available slab, which the assertion above
    // relies on.
    if (slab->blocks_in_use == blocks_per_slab_) {
        slab->Unlink();
        slab->PushFront(&full_slabs_);
    }
    return reinterpret_cast<char*>(node) - index_node_offset_;
}

void SlabAllocator::Deallocate(void* pointer) {
    if (pointer == nullptr) {
        return;
    }
    char* block = static_cast<char*>(pointer);
    IndexNode* node = NodeOf(block);
    // The node keeps its index while the object is in use. With index 3, stride 32 and offset 64,
    // the slab starts 160 bytes before the block.
    Slab* slab =
        reinterpret_cast<Slab*>(block - size_t(node->index) * block_stride_ - slab_blocks_offset_);
    VORN_ASSERT(slab->blocks_in_use > 0);

    // Read before the count drops, as it tells which list the slab is in.
    bool was_full = slab->blocks_in_use == blocks_per_slab_;
    node->next_index = slab->free_list != nullptr ? slab->free_list->index : kInvalidIndex;
    slab->free_list = node;
    slab->blocks_in_use--;
    if (was_full) {
        slab->Unlink();
        // Recycled slabs wait until the available ones run out. Later frees leave the slab where
        // it is.
        slab->PushFront(&recycled_slabs_);
    }
}

}  // namespace vorn
