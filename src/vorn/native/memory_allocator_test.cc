// Tests of the memory sub-allocators: the buddy allocator, heaps over it and the heap pool.

#include <memory>
#include <utility>
#include <vector>

#include "gtest/gtest.h"
#include "vorn/native/buddy_allocator.h"
#include "vorn/native/buddy_memory_allocator.h"
#include "vorn/native/pooled_resource_memory_allocator.h"

namespace vorn::native {
namespace {

// Tests three layers of sub-allocation. The buddy allocator deals only in offsets within a
// power-of-two range; the buddy memory allocator places such blocks in heaps, and the pool keeps
// returned heaps for reuse. The last two draw on a fake heap source that logs requested sizes and
// released ids, which shows when a heap is really created or given up. The fake is declared before
// the allocator that points to it, so it is destroyed after it.
constexpr uint64_t kInvalid = BuddyAllocator::kInvalidOffset;
constexpr uint64_t kMiB = 1024 * 1024;

TEST(BuddyAllocator, SplitsAndMergesBuddies) {
    BuddyAllocator allocator(16);
    EXPECT_EQ(allocator.CountFreeBlocks(), 1u);
    EXPECT_EQ(allocator.Allocate(4), 0u);
    // Two splits: free blocks of 4 at offset 4 and of 8 at offset 8.
    EXPECT_EQ(allocator.CountFreeBlocks(), 2u);
    EXPECT_EQ(allocator.Allocate(4), 4u);
    EXPECT_EQ(allocator.Allocate(8), 8u);
    // The range is full, so even one byte is refused with the invalid offset.
    EXPECT_EQ(allocator.Allocate(1), kInvalid);
    EXPECT_EQ(allocator.CountFreeBlocks(), 0u);
    // Freed out of order on purpose. Block 8 cannot merge while its buddy is split, and block 0
    // waits for block 4; freeing 4 then joins 0 and 4 into 8 bytes, and those with block 8 into
    // the original 16.
    allocator.Deallocate(8);
    allocator.Deallocate(0);
    allocator.Deallocate(4);
    EXPECT_EQ(allocator.CountFreeBlocks(), 1u);
    EXPECT_EQ(allocator.Allocate(16), 0u);
}

TEST(BuddyAllocator, RefusesWhatCannotBeMet) {
    BuddyAllocator allocator(16);
    EXPECT_EQ(allocator.Allocate(0), kInvalid);
    EXPECT_EQ(allocator.Allocate(32), kInvalid);
    EXPECT_EQ(allocator.Allocate(8), 0u);
    // The only free 8-block is at offset 8, which is not aligned to 16.
    EXPECT_EQ(allocator.Allocate(8, 16), kInvalid);
    // The refused call above took nothing: the same block is handed out once the alignment fits
    // its offset.
    EXPECT_EQ(allocator.Allocate(8, 8), 8u);
}

TEST(BuddyAllocator, ForeignOffsetsAreIgnored) {
    BuddyAllocator allocator(64);
    EXPECT_EQ(allocator.Allocate(16), 0u);
    allocator.Deallocate(8);   // inside the block, not its offset
    allocator.Deallocate(32);  // a free block
    allocator.Deallocate(0);
    allocator.Deallocate(0);  // twice
    // One block means that the valid free merged everything back to 64 bytes and the three ignored
    // ones left the bookkeeping intact.
    EXPECT_EQ(allocator.CountFreeBlocks(), 1u);
    EXPECT_EQ(allocator.LevelOfBlockSize(64), 0u);
    // Level 0 is the whole range and each level halves the block: 64, 32, 16.
    EXPECT_EQ(allocator.LevelOfBlockSize(16), 2u);
}

// Hands out numbered heaps and records what comes back; can be told to fail.
class FakeHeapAllocator : public ResourceHeapAllocator {
  public:
    struct Heap : ResourceHeapBase {
        explicit Heap(int id) : id(id) {}
        int id;
    };

    ResultOrError<std::unique_ptr<ResourceHeapBase>> AllocateResourceHeap(uint64_t size) override {
        // Logged before the failure check, so refused requests are recorded too.
        sizes.push_back(size);
        if (fail) {
            return VORN_OUT_OF_MEMORY_ERROR("no heap");
        }
        // Ids count up from 1 and a failed request uses none, so an id tells the order of
        // creation.
        return std::unique_ptr<ResourceHeapBase>(std::make_unique<Heap>(next_id++));
    }
    void DeallocateResourceHeap(std::unique_ptr<ResourceHeapBase> heap) override {
        // The cast holds because the heaps passed in were made by this class. The heap itself is
        // destroyed with the parameter, so only its id is kept.
        released.push_back(static_cast<Heap*>(heap.get())->id);
    }

    bool fail = false;
    int next_id = 1;
    std::vector<uint64_t> sizes;
    std::vector<int> released;
};

TEST(BuddyMemoryAllocator, HeapsComeAndGoWithTheirAllocations) {
    FakeHeapAllocator heaps;
    BuddyMemoryAllocator allocator(64 * kMiB, 4 * kMiB, &heaps);
    ResultOrError<ResourceMemoryAllocation> first = allocator.Allocate(3 * kMiB, 1);
    ASSERT_TRUE(first.IsSuccess());
    ResourceMemoryAllocation a = first.TakeValue();
    EXPECT_EQ(a.GetInfo().method, AllocationMethod::SubAllocated);
    // 3 MiB rounds up to the whole heap.
    EXPECT_EQ(a.GetOffset(), 0u);
    EXPECT_EQ(heaps.sizes, std::vector<uint64_t>{4 * kMiB});

    // A request above the 4 MiB heap size is not an error: it succeeds with an Invalid allocation,
    // so a caller has to check the method as well as the result.
    ResultOrError<ResourceMemoryAllocation> too_big = allocator.Allocate(5 * kMiB, 1);
    ASSERT_TRUE(too_big.IsSuccess());
    EXPECT_EQ(too_big.TakeValue().GetInfo().method, AllocationMethod::Invalid);

    // The first allocation fills heap 1, so these two share a new heap 2. Offsets are relative to
    // the heap, hence 1 MiB for the second.
    ResourceMemoryAllocation b = allocator.Allocate(kMiB, 1).TakeValue();
    ResourceMemoryAllocation c = allocator.Allocate(kMiB, 1).TakeValue();
    EXPECT_EQ(b.GetResourceHeap(), c.GetResourceHeap());
    EXPECT_NE(a.GetResourceHeap(), b.GetResourceHeap());
    EXPECT_EQ(c.GetOffset(), kMiB);
    EXPECT_EQ(allocator.CountHeapsInUse(), 2u);
    allocator.Deallocate(b);
    // Heap 2 must outlive its first block, as the other one still uses it.
    EXPECT_TRUE(heaps.released.empty());
    allocator.Deallocate(c);
    EXPECT_EQ(heaps.released, std::vector<int>{2});
    allocator.Deallocate(a);
    EXPECT_EQ(heaps.released, (std::vector<int>{2, 1}));
    EXPECT_EQ(allocator.CountHeapsInUse(), 0u);
}

TEST(BuddyMemoryAllocator, AFailedHeapGivesItsBlockBack) {
    FakeHeapAllocator heaps;
    BuddyMemoryAllocator allocator(8 * kMiB, 4 * kMiB, &heaps);
    heaps.fail = true;
    // There is room for two heaps, so three failures would use it up if a failed request kept its
    // block.
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(allocator.Allocate(4 * kMiB, 1).IsError());
    }
    heaps.fail = false;
    // Both slices are still free.
    ResourceMemoryAllocation a = allocator.Allocate(4 * kMiB, 1).TakeValue();
    ResourceMemoryAllocation b = allocator.Allocate(4 * kMiB, 1).TakeValue();
    EXPECT_EQ(a.GetInfo().method, AllocationMethod::SubAllocated);
    EXPECT_EQ(b.GetInfo().method, AllocationMethod::SubAllocated);
    EXPECT_EQ(allocator.CountHeapsInUse(), 2u);
    allocator.Deallocate(a);
    allocator.Deallocate(b);
}

TEST(PooledResourceMemoryAllocator, ReusesTheHeapReleasedLast) {
    FakeHeapAllocator heaps;
    PooledResourceMemoryAllocator pool(&heaps);
    auto h1 = pool.AllocateResourceHeap(16).TakeValue();
    auto h2 = pool.AllocateResourceHeap(16).TakeValue();
    EXPECT_EQ(heaps.sizes.size(), 2u);
    // Returned heaps go into the pool, not back to the fake.
    pool.DeallocateResourceHeap(std::move(h1));
    pool.DeallocateResourceHeap(std::move(h2));
    EXPECT_EQ(pool.GetPoolSizeForTesting(), 2u);
    auto again = pool.AllocateResourceHeap(16).TakeValue();
    // Heap 2 came back last and is handed out first, without another request to the fake.
    EXPECT_EQ(static_cast<FakeHeapAllocator::Heap*>(again.get())->id, 2);
    EXPECT_EQ(heaps.sizes.size(), 2u);
    pool.DeallocateResourceHeap(std::move(again));
    pool.DestroyPool();
    // Only destroying the pool releases the heaps, the most recently returned first.
    EXPECT_EQ(heaps.released, (std::vector<int>{2, 1}));
    EXPECT_EQ(pool.GetPoolSizeForTesting(), 0u);
}

// Invalidating resets the method, the block offset (64 to 0) and the heap pointer, so offset and
// mapped pointer cannot tell whether an allocation is still valid; the method can.
TEST(ResourceMemoryAllocation, InvalidateKeepsOffsetAndPointer) {
    uint8_t byte = 0;
    FakeHeapAllocator::Heap heap(1);
    ResourceMemoryAllocation allocation({64, AllocationMethod::Direct}, 128, &heap, &byte);
    allocation.Invalidate();
    EXPECT_EQ(allocation.GetInfo().method, AllocationMethod::Invalid);
    EXPECT_EQ(allocation.GetInfo().blockOffset, 0u);
    EXPECT_EQ(allocation.GetResourceHeap(), nullptr);
    EXPECT_EQ(allocation.GetOffset(), 128u);
    EXPECT_EQ(allocation.GetMappedPointer(), &byte);
    ResourceMemoryAllocation empty;
    EXPECT_EQ(empty.GetInfo().method, AllocationMethod::Invalid);
}

}  // namespace
}  // namespace vorn::native
