// Tests of the CPU descriptor blocks over the stand-in's descriptor heaps.

#include "vorn/native/d3d12/staging_descriptor_allocator.h"

#include <vector>

#include "gtest/gtest.h"
#include "vorn/native/d3d12/test_device_d3d12.h"

namespace vorn::native::d3d12 {
namespace {

// Checks the order in which blocks and heaps are used, the lifetime of transient blocks, and the
// block sizes of the allocators that the device hands out. The first two tests build their own
// allocator and compare raw handle addresses, relying on free lists that are used from the back.
// The last one goes through the device's shared allocators, and so takes their mutex before
// allocating.
class StagingDescriptorAllocatorTest : public D3D12DeviceTestBase {
  protected:
    StagingDescriptorBlock Allocate(StagingDescriptorAllocator* allocator) {
        auto block = allocator->AllocateCPUDescriptors();
        EXPECT_TRUE(block.IsSuccess());
        // EXPECT_TRUE doesn't end the test, so a failed allocation yields an invalid block instead
        // of reading a value that isn't there.
        return block.IsSuccess() ? block.TakeValue() : StagingDescriptorBlock();
    }
};

TEST_F(StagingDescriptorAllocatorTest, BlocksComeFromTheEndOfHeapsOfFourBlocks) {
    // 1024 / 256 gives four blocks per heap, handed out as indices 3, 2, 1 and 0.
    StagingDescriptorAllocator allocator(GetDevice(), 256, 1024,
                                         D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV);
    EXPECT_EQ(allocator.GetHeapCountForTesting(), 0u);
    uint64_t block_bytes = uint64_t{256} * allocator.GetDescriptorSize();
    std::vector<StagingDescriptorBlock> blocks;
    for (int index = 0; index < 4; ++index) {
        blocks.push_back(Allocate(&allocator));
    }
    EXPECT_EQ(allocator.GetHeapCountForTesting(), 1u);
    // The first block is the heap's last one, so each next block lies one block lower.
    for (size_t index = 1; index < blocks.size(); ++index) {
        EXPECT_EQ(blocks[index - 1].GetBaseDescriptor().ptr - blocks[index].GetBaseDescriptor().ptr,
                  block_bytes);
        EXPECT_EQ(blocks[index].GetHeapIndex(), 0u);
    }
    // Heap 0 left the available list with its fourth block, so this call has to create heap 1.
    StagingDescriptorBlock fifth = Allocate(&allocator);
    EXPECT_EQ(allocator.GetHeapCountForTesting(), 2u);
    EXPECT_EQ(fifth.GetHeapIndex(), 1u);
    EXPECT_EQ(fifth.OffsetFrom(allocator.GetDescriptorSize(), 2).ptr,
              fifth.GetBaseDescriptor().ptr + 2 * allocator.GetDescriptorSize());

    // A block freed in the full heap makes it the next one used, with that very block.
    uint64_t freed = blocks[2].GetBaseDescriptor().ptr;
    // This is block index 1 of heap 0. Heap 1 still has three free blocks, but heap 0 is listed
    // again behind it and the last heap listed is used first.
    allocator.Deallocate(&blocks[2]);
    EXPECT_FALSE(blocks[2].IsValid());
    StagingDescriptorBlock again = Allocate(&allocator);
    EXPECT_EQ(again.GetHeapIndex(), 0u);
    EXPECT_EQ(again.GetBaseDescriptor().ptr, freed);
    EXPECT_EQ(allocator.GetHeapCountForTesting(), 2u);
}

TEST_F(StagingDescriptorAllocatorTest, TransientBlocksLastUntilTheirSerialCompletes) {
    // With one descriptor per block the heap holds 64 blocks, and the transient allocation takes
    // index 63.
    StagingDescriptorAllocator allocator(GetDevice(), 1, 64, D3D12_DESCRIPTOR_HEAP_TYPE_RTV);
    // Read before the allocation, with no work submitted in between, so it is the serial that the
    // block is queued under.
    ExecutionSerial pending = GetDevice()->GetPendingCommandSerial();
    auto transient = allocator.AllocateTransientCPUDescriptors();
    ASSERT_TRUE(transient.IsSuccess());
    uint64_t base = transient.TakeValue().GetBaseDescriptor().ptr;
    // One serial too early: block 63 stays queued, and the next allocation gets 62.
    allocator.Tick(pending - 1);
    EXPECT_NE(Allocate(&allocator).GetBaseDescriptor().ptr, base);
    // Now block 63 goes to the back of the free list, which makes it the very next one handed out.
    allocator.Tick(pending);
    EXPECT_EQ(Allocate(&allocator).GetBaseDescriptor().ptr, base);
}

TEST_F(StagingDescriptorAllocatorTest, TheDeviceHandsOutTheNextPowerOfTwo) {
    struct Case {
        bool sampler;
        uint32_t count;
        uint32_t expected_block;
    };
    const Case kCases[] = {
        {false, 1, 1},
        {false, 3, 4},
        {false, 256, 256},
        {true, 1, 1},
        {true, 33, 64},
        {true, 64, 64},
        // Past the tables: larger blocks, never an allocator past their end.
        {false, 257, 512},
        {true, 65, 128},
        {false, 1000, 1024},
    };
    for (const Case& test : kCases) {
        // The cases share the same checks, so a failure message needs the kind and count to tell
        // them apart.
        SCOPED_TRACE(testing::Message() << (test.sampler ? "samplers " : "views ") << test.count);
        LockedStagingDescriptorAllocator* allocator =
            test.sampler ? GetDevice()->GetSamplerStagingDescriptorAllocator(test.count)
                         : GetDevice()->GetViewStagingDescriptorAllocator(test.count);
        // Must be fatal, as the pointer is dereferenced right below.
        ASSERT_NE(allocator, nullptr);
        // The block size is set only in the constructor, so it can be read before the mutex is
        // taken.
        EXPECT_EQ(allocator->allocator.GetDescriptorsPerBlock(), test.expected_block);
        std::lock_guard<std::mutex> lock(allocator->mutex);
        EXPECT_TRUE(allocator->allocator.AllocateCPUDescriptors().IsSuccess());
    }
    // A count of zero has no allocator, so a caller that may ask for none has to handle null.
    EXPECT_EQ(GetDevice()->GetViewStagingDescriptorAllocator(0), nullptr);
    EXPECT_EQ(GetDevice()->GetRenderTargetViewAllocator()->allocator.GetDescriptorsPerBlock(), 1u);
}

}  // namespace
}  // namespace vorn::native::d3d12
