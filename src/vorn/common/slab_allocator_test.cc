// Tests of SlabAllocator: sizing, block order, recycling, alignment and oversize objects.

#include "vorn/common/slab_allocator.h"

#include <cstring>
#include <set>
#include <vector>

#include "gtest/gtest.h"
#include "vorn/common/placement_allocated.h"

namespace vorn {
namespace {

uintptr_t Address(void* pointer) {
    return reinterpret_cast<uintptr_t>(pointer);
}

TEST(SlabAllocatorTest, SizingOfTinyObjects) {
    SlabAllocator allocator(4, 1, 1);
    // Two bytes for the object rounded up for the index node, four for the node.
    EXPECT_EQ(allocator.GetBlockStride(), 6u);
    EXPECT_EQ(allocator.GetBlocksPerSlab(), 4u);
}

TEST(SlabAllocatorTest, FreshSlabHandsOutBlocksInOrderThenStartsAnother) {
    SlabAllocator allocator(3, 24, 8);
    uint32_t stride = allocator.GetBlockStride();
    void* first = allocator.Allocate();
    void* second = allocator.Allocate();
    void* third = allocator.Allocate();
    EXPECT_EQ(Address(second), Address(first) + stride);
    EXPECT_EQ(Address(third), Address(second) + stride);

    // The first slab is full: the fourth block comes from a new slab.
    void* fourth = allocator.Allocate();
    EXPECT_TRUE(Address(fourth) < Address(first) || Address(fourth) >= Address(first) + 3 * stride);

    for (void* block : {first, second, third, fourth}) {
        allocator.Deallocate(block);
    }
}

TEST(SlabAllocatorTest, BlockFreedLastIsHandedOutNext) {
    SlabAllocator allocator(8, 16, 8);
    std::vector<void*> blocks;
    for (int i = 0; i < 5; ++i) {
        blocks.push_back(allocator.Allocate());
    }
    allocator.Deallocate(blocks[1]);
    allocator.Deallocate(blocks[3]);
    EXPECT_EQ(allocator.Allocate(), blocks[3]);
    EXPECT_EQ(allocator.Allocate(), blocks[1]);
    // Then the untouched rest of the slab, in order.
    EXPECT_EQ(Address(allocator.Allocate()), Address(blocks[4]) + allocator.GetBlockStride());
}

TEST(SlabAllocatorTest, RecycledSlabsComeBackWhenTheAvailableListRunsDry) {
    SlabAllocator allocator(2, 32, 8);
    void* a0 = allocator.Allocate();
    void* a1 = allocator.Allocate();  // slab A full
    void* b0 = allocator.Allocate();
    void* b1 = allocator.Allocate();  // slab B full
    allocator.Deallocate(a1);         // A becomes recycled
    allocator.Deallocate(b0);         // B becomes recycled too

    // Both freed blocks come back before any new slab: B was recycled last, so it comes first.
    std::set<void*> reused = {allocator.Allocate(), allocator.Allocate()};
    EXPECT_EQ(reused, (std::set<void*>{a1, b0}));

    for (void* block : {a0, a1, b0, b1}) {
        allocator.Deallocate(block);
    }
}

TEST(SlabAllocatorTest, AlignmentIsKept) {
    for (uint32_t alignment : {1u, 2u, 4u, 8u, 16u, 64u, 256u, 4096u}) {
        SCOPED_TRACE(alignment);
        SlabAllocator allocator(5, 40, alignment);
        std::vector<void*> blocks;
        for (int i = 0; i < 12; ++i) {
            void* block = allocator.Allocate();
            ASSERT_NE(block, nullptr);
            EXPECT_EQ(Address(block) % alignment, 0u);
            // Writing the whole object must not reach the block's bookkeeping.
            std::memset(block, 0xAB, 40);
            blocks.push_back(block);
        }
        for (void* block : blocks) {
            allocator.Deallocate(block);
        }
        for (int i = 0; i < 12; ++i) {
            EXPECT_EQ(Address(allocator.Allocate()) % alignment, 0u);
        }
    }
}

TEST(SlabAllocatorTest, OversizeObjectsGetOneBlockPerSlab) {
    // The usual sizing, 4096 bytes of objects per slab, gives no block at all for objects above
    // 4096 bytes; each slab then holds one.
    constexpr uint32_t kObjectSize = 10000;
    SlabAllocator allocator(4096 / kObjectSize, kObjectSize, 8);
    EXPECT_EQ(allocator.GetBlocksPerSlab(), 1u);
    std::vector<void*> blocks;
    for (int i = 0; i < 4; ++i) {
        void* block = allocator.Allocate();
        ASSERT_NE(block, nullptr);
        std::memset(block, i, kObjectSize);
        blocks.push_back(block);
    }
    EXPECT_EQ(std::set<void*>(blocks.begin(), blocks.end()).size(), 4u);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(static_cast<unsigned char*>(blocks[i])[kObjectSize - 1], i);
    }
    allocator.Deallocate(blocks[2]);
    EXPECT_EQ(allocator.Allocate(), blocks[2]);
    for (void* block : blocks) {
        allocator.Deallocate(block);
    }
}

TEST(SlabAllocatorTest, LargeSlabsFollowFreeListsOfAnyDistance) {
    // With more than 32768 blocks per slab the distance between two free blocks no longer fits
    // a signed 16-bit number.
    SlabAllocator allocator(65535, 1, 1);
    EXPECT_EQ(allocator.GetBlocksPerSlab(), 65535u);
    std::vector<void*> blocks;
    for (int i = 0; i < 40000; ++i) {
        blocks.push_back(allocator.Allocate());
    }
    allocator.Deallocate(blocks[0]);
    allocator.Deallocate(blocks[39999]);
    allocator.Deallocate(blocks[1]);
    EXPECT_EQ(allocator.Allocate(), blocks[1]);
    EXPECT_EQ(allocator.Allocate(), blocks[39999]);
    EXPECT_EQ(allocator.Allocate(), blocks[0]);
    EXPECT_EQ(Address(allocator.Allocate()), Address(blocks[39999]) + allocator.GetBlockStride());

    SlabAllocator clamped(100000, 1, 1);
    EXPECT_EQ(clamped.GetBlocksPerSlab(), 65535u);
}

TEST(SlabAllocatorTest, MoveBeforeUse) {
    SlabAllocator source(4, 16, 8);
    SlabAllocator moved(std::move(source));
    void* block = moved.Allocate();
    EXPECT_NE(block, nullptr);
    moved.Deallocate(block);
    moved.Deallocate(nullptr);
}

// An object placed in a slab block and deleted in place, as the backends' bind groups are.
class Placed : public PlacementAllocated {
  public:
    explicit Placed(int* destroyed) : destroyed_(destroyed) {}
    virtual ~Placed() { (*destroyed_)++; }

  private:
    int* destroyed_;
};

TEST(SlabAllocatorTest, PlacementAllocatedObjects) {
    SlabAllocator allocator(4, sizeof(Placed), alignof(Placed));
    int destroyed = 0;
    void* block = allocator.Allocate();
    Placed* object = new (block) Placed(&destroyed);
    delete object;  // runs the destructor only
    EXPECT_EQ(destroyed, 1);
    allocator.Deallocate(block);
    EXPECT_EQ(allocator.Allocate(), block);
}

}  // namespace
}  // namespace vorn
