// BuddyAllocator: power-of-two blocks of one address range, split and merged with their buddies.

#ifndef SRC_VORN_NATIVE_BUDDY_ALLOCATOR_H_
#define SRC_VORN_NATIVE_BUDDY_ALLOCATOR_H_

#include <cstdint>
#include <vector>

namespace vorn::native {

/// Manages offsets of a range of `maximum_block_size` bytes (a power of two). Level 0 is the
/// whole range; level k holds blocks of maximum / 2^k bytes, each level with its free list.
class BuddyAllocator {
  public:
    static constexpr uint64_t kInvalidOffset = ~uint64_t{0};

    explicit BuddyAllocator(uint64_t maximum_block_size);
    ~BuddyAllocator();
    BuddyAllocator(const BuddyAllocator&) = delete;
    BuddyAllocator& operator=(const BuddyAllocator&) = delete;

    /// A free block of `size` bytes (a power of two) whose offset is a multiple of `alignment`,
    /// or the invalid offset. Only the head of each free list is considered.
    uint64_t Allocate(uint64_t size, uint64_t alignment = 1);
    /// Frees the block at `offset`, merging it with its free buddies. An offset that is no
    /// allocated block is ignored.
    void Deallocate(uint64_t offset);

    uint64_t CountFreeBlocks() const;
    uint32_t LevelOfBlockSize(uint64_t size) const;

  private:
    enum class BlockState : uint32_t { Free = 0, Split = 1, Allocated = 2 };

    struct BuddyBlock {
        BuddyBlock(uint64_t size, uint64_t offset) : offset(offset), size(size) {}

        uint64_t offset;
        uint64_t size;
        BuddyBlock* buddy = nullptr;
        BuddyBlock* parent = nullptr;
        BlockState state = BlockState::Free;
        union {
            struct {
                BuddyBlock* previous;
                BuddyBlock* next;
            } free;
            struct {
                BuddyBlock* left;
            } split;
        };
    };

    struct FreeList {
        BuddyBlock* head = nullptr;
    };

    void InsertFreeBlock(BuddyBlock* block, uint32_t level);
    void RemoveFreeBlock(BuddyBlock* block, uint32_t level);
    void DeleteBlock(BuddyBlock* block);
    uint64_t CountFreeBlocks(const BuddyBlock* block) const;

    BuddyBlock* root_;
    uint64_t maximum_block_size_;
    std::vector<FreeList> free_lists_;
};

}  // namespace vorn::native

#endif  // SRC_VORN_NATIVE_BUDDY_ALLOCATOR_H_
