// BuddyAllocator: power-of-two blocks of one address range, split and merged with their buddies.

#include "vorn/native/buddy_allocator.h"

#include <bit>

namespace vorn::native {

namespace {

// Hands out offsets from a binary tree of blocks, where a block is free, allocated or split into
// two halves. Free blocks are also linked into the list of their level, so Allocate searches the
// lists and splits downwards, while Deallocate walks the tree from the root and merges upwards. A
// block must be in its level's list exactly while it is free, since both paths rely on the two
// views agreeing.
uint32_t Log2(uint64_t value) {
    return value == 0 ? 0 : static_cast<uint32_t>(63 - std::countl_zero(value));
}

}  // namespace

BuddyAllocator::BuddyAllocator(uint64_t maximum_block_size)
    : maximum_block_size_(maximum_block_size) {
    // One list for each level down to blocks of one byte: a range of 16 gives 4 + 1 = 5 lists.
    free_lists_.resize(Log2(maximum_block_size) + 1);
    root_ = new BuddyBlock(maximum_block_size, 0);
    root_->free.previous = nullptr;
    root_->free.next = nullptr;
    InsertFreeBlock(root_, 0);
}

BuddyAllocator::~BuddyAllocator() {
    DeleteBlock(root_);
}

void BuddyAllocator::DeleteBlock(BuddyBlock* block) {
    if (block == nullptr) {
        return;
    }
    if (block->state == BlockState::Split) {
        BuddyBlock* left = block->split.left;
        // The right half goes first, because it is reached through the left one.
        DeleteBlock(left->buddy);
        DeleteBlock(left);
    }
    delete block;
}

uint32_t BuddyAllocator::LevelOfBlockSize(uint64_t size) const {
    // With a range of 16, size 4 gives 4 - 2 = level 2. A size above the range would wrap below
    // zero, so Allocate refuses it beforehand.
    return Log2(maximum_block_size_) - Log2(size);
}

void BuddyAllocator::InsertFreeBlock(BuddyBlock* block, uint32_t level) {
    FreeList& list = free_lists_[level];
    block->free.previous = nullptr;
    block->free.next = list.head;
    if (list.head != nullptr) {
        list.head->free.previous = block;
    }
    list.head = block;
}

void BuddyAllocator::RemoveFreeBlock(BuddyBlock* block, uint32_t level) {
    FreeList& list = free_lists_[level];
    if (list.head == block) {
        list.head = block->free.next;
        if (list.head != nullptr) {
            list.head->free.previous = nullptr;
        }
        return;
    }
    if (block->free.previous != nullptr) {
        block->free.previous->free.next = block->free.next;
    }
    if (block->free.next != nullptr) {
        block->free.next->free.previous = block->free.previous;
    }
}

uint64_t BuddyAllocator::Allocate(uint64_t size, uint64_t alignment) {
    if (size == 0 || size > maximum_block_size_ || alignment == 0) {
        return kInvalidOffset;
    }
    const uint32_t target = LevelOfBlockSize(size);
    // The nearest level at or above the target whose head block is aligned.
    uint32_t found = 0;
    bool any = false;
    // Counting down from the target tries the smallest sufficient blocks first, and the decrement
    // inside the condition lets the unsigned level reach 0.
    for (uint32_t level = target + 1; level-- > 0;) {
        BuddyBlock* head = free_lists_[level].head;
        if (head != nullptr && head->offset % alignment == 0) {
            found = level;
            any = true;
            break;
        }
    }
    if (!any) {
        return kInvalidOffset;
    }
    BuddyBlock* block = free_lists_[found].head;
    for (uint32_t level = found; level < target; ++level) {
        // The block leaves its list before it is split, because split.left shares a union with the
        // list links. For 4 bytes of an unused range of 16, the loop splits 16 and then 8, returns
        // offset 0 and leaves 4 bytes free at 4 and 8 at 8.
        RemoveFreeBlock(block, level);
        const uint64_t half = block->size / 2;
        auto* left = new BuddyBlock(half, block->offset);
        auto* right = new BuddyBlock(half, block->offset + half);
        left->buddy = right;
        right->buddy = left;
        left->parent = block;
        right->parent = block;
        InsertFreeBlock(right, level + 1);
        InsertFreeBlock(left, level + 1);
        block->state = BlockState::Split;
        block->split.left = left;
        // The left half keeps the offset of its parent, so the alignment checked above still
        // holds.
        block = left;
    }
    RemoveFreeBlock(block, target);
    block->state = BlockState::Allocated;
    return block->offset;
}

void BuddyAllocator::Deallocate(uint64_t offset) {
    BuddyBlock* block = root_;
    uint32_t depth = 0;
    while (block->state == BlockState::Split) {
        BuddyBlock* left = block->split.left;
        block = offset < left->buddy->offset ? left : left->buddy;
        ++depth;
    }
    if (block->state != BlockState::Allocated || block->offset != offset) {
        return;
    }
    block->state = BlockState::Free;
    // Only a wholly free buddy can merge; a split one still has an allocation somewhere below it.
    // The depth test stops at the root, which has no buddy.
    while (depth > 0 && block->buddy->state == BlockState::Free) {
        RemoveFreeBlock(block->buddy, depth);
        BuddyBlock* parent = block->parent;
        delete block->buddy;
        delete block;
        block = parent;
        block->state = BlockState::Free;
        --depth;
    }
    InsertFreeBlock(block, depth);
}

uint64_t BuddyAllocator::CountFreeBlocks() const {
    return CountFreeBlocks(root_);
}

uint64_t BuddyAllocator::CountFreeBlocks(const BuddyBlock* block) const {
    switch (block->state) {
        case BlockState::Free:
            return 1;
        case BlockState::Split:
            return CountFreeBlocks(block->split.left) + CountFreeBlocks(block->split.left->buddy);
        default:
            return 0;
    }
}

}  // namespace vorn::native
