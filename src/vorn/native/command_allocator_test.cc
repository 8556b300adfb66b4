// Tests of the recorded command stream: writing records into blocks and reading them back.

#include "vorn/native/command_allocator.h"

#include <cstdint>
#include <limits>
#include <numeric>
#include <utility>
#include <vector>

#include "gtest/gtest.h"
#include "vorn/native/commands.h"

namespace vorn::native {
namespace {

// Writes streams with CommandAllocator, moves them into a CommandIterator and checks that ids,
// values and order survive, along with block growth, refused sizes and moves. The usual path is
// Allocate, construction in place at the returned address, then NextCommandId followed by
// NextCommand and, for records with trailing data, NextData. The stream stores neither a record's
// type nor the length of its data, so a reader has to repeat the types and counts of the writer.
// Blocks handed to an iterator are given back at the end through ReleaseBlocks or FreeCommands.
enum class TestCommand : uint32_t { Small = 0, Wide = 1, WithData = 2 };

struct SmallCmd {
    uint32_t value;
};
// The 8-byte alignment forces padding in some places: with the id at offset 8 the record goes to
// 16, with the id at offset 4 it goes straight to 8.
struct WideCmd {
    uint64_t value;
};
struct WithDataCmd {
    uint32_t count;
};

TEST(CommandAllocatorTest, AnEmptyStreamEndsAtOnce) {
    CommandAllocator allocator;
    EXPECT_TRUE(allocator.IsEmpty());
    CommandIterator iterator(std::move(allocator));
    EXPECT_TRUE(iterator.IsEmpty());
    TestCommand id;
    // The iterator holds no blocks, so NextId reads its own end_of_block_ word instead of heap
    // memory, and the id is set even though the call fails.
    EXPECT_FALSE(iterator.NextCommandId(&id));
    EXPECT_EQ(static_cast<uint32_t>(id), kEndOfBlock);
    FreeCommands(&iterator);
    EXPECT_TRUE(iterator.IsEmpty());
    // Freeing twice does nothing.
    FreeCommands(&iterator);
    EXPECT_TRUE(iterator.IsEmpty());
}

TEST(CommandAllocatorTest, RecordsComeBackInOrderAcrossBlocks) {
    // Enough records, with trailing data of growing size, to fill several blocks, so that some
    // records end a block while their data starts the next one.
    constexpr uint32_t kRecords = 3000;
    CommandAllocator allocator;
    for (uint32_t i = 0; i < kRecords; ++i) {
        switch (i % 3) {
            case 0:
                new (allocator.Allocate<SmallCmd>(TestCommand::Small)) SmallCmd{i};
                break;
            case 1:
                new (allocator.Allocate<WideCmd>(TestCommand::Wide)) WideCmd{uint64_t{i} << 33};
                break;
            case 2: {
                // Takes the values 0 to 49: i = 2 gives the two elements 2 and 3, while i = 50
                // gives a count of 0, which still writes a data id.
                uint32_t count = i % 50;
                new (allocator.Allocate<WithDataCmd>(TestCommand::WithData)) WithDataCmd{count};
                uint32_t* data = allocator.AllocateData<uint32_t>(count);
                std::iota(data, data + count, i);
                break;
            }
        }
    }
    EXPECT_FALSE(allocator.IsEmpty());
    CommandIterator iterator(std::move(allocator));
    EXPECT_TRUE(allocator.IsEmpty());
    // A stream can be walked again after it ended.
    for (int walk = 0; walk < 2; ++walk) {
        SCOPED_TRACE(walk);
        TestCommand id;
        uint32_t i = 0;
        while (iterator.NextCommandId(&id)) {
            ASSERT_LT(i, kRecords);
            ASSERT_EQ(static_cast<uint32_t>(id), i % 3);
            switch (id) {
                case TestCommand::Small:
                    EXPECT_EQ(iterator.NextCommand<SmallCmd>()->value, i);
                    break;
                case TestCommand::Wide: {
                    auto* cmd = iterator.NextCommand<WideCmd>();
                    // NextCommand aligns the real address, just as WriteEntry did, so both arrive
                    // at the same place without any padding being recorded.
                    EXPECT_EQ(reinterpret_cast<uintptr_t>(cmd) % 8, 0u);
                    EXPECT_EQ(cmd->value, uint64_t{i} << 33);
                    break;
                }
                case TestCommand::WithData: {
                    uint32_t count = iterator.NextCommand<WithDataCmd>()->count;
                    ASSERT_EQ(count, i % 50);
                    // Also steps over the kAdditionalData id, which may be in the following block;
                    // without this call the next NextCommandId would return that id.
                    const uint32_t* data = iterator.NextData<uint32_t>(count);
                    for (uint32_t k = 0; k < count; ++k) {
                        ASSERT_EQ(data[k], i + k);
                    }
                    break;
                }
            }
            ++i;
        }
        EXPECT_EQ(i, kRecords);
        EXPECT_EQ(static_cast<uint32_t>(id), kEndOfBlock);
    }
    iterator.ReleaseBlocks();
    EXPECT_TRUE(iterator.IsEmpty());
}

TEST(CommandAllocatorTest, EmptyTrailingDataAndFieldlessRecords) {
    CommandAllocator allocator;
    new (allocator.Allocate<WithDataCmd>(TestCommand::WithData)) WithDataCmd{0};
    // Zero bytes still take an entry: the id is written and the address just after it is returned,
    // so null keeps meaning failure.
    EXPECT_NE(allocator.AllocateData<uint8_t>(0), nullptr);
    allocator.Allocate<EndRenderPassCmd>(Command::EndRenderPass);
    allocator.Allocate<PopDebugGroupCmd>(Command::PopDebugGroup);
    new (allocator.Allocate<SmallCmd>(TestCommand::Small)) SmallCmd{7};

    CommandIterator iterator(std::move(allocator));
    uint32_t id;
    ASSERT_TRUE(iterator.NextCommandId(&id));
    EXPECT_EQ(id, static_cast<uint32_t>(TestCommand::WithData));
    EXPECT_EQ(iterator.NextCommand<WithDataCmd>()->count, 0u);
    iterator.NextData<uint8_t>(0);
    ASSERT_TRUE(iterator.NextCommandId(&id));
    EXPECT_EQ(id, static_cast<uint32_t>(Command::EndRenderPass));
    // The result is unused, but the call moves the cursor past the record; the next id is read
    // from wherever the cursor stands.
    iterator.NextCommand<EndRenderPassCmd>();
    ASSERT_TRUE(iterator.NextCommandId(&id));
    EXPECT_EQ(id, static_cast<uint32_t>(Command::PopDebugGroup));
    iterator.NextCommand<PopDebugGroupCmd>();
    ASSERT_TRUE(iterator.NextCommandId(&id));
    EXPECT_EQ(id, static_cast<uint32_t>(TestCommand::Small));
    EXPECT_EQ(iterator.NextCommand<SmallCmd>()->value, 7u);
    EXPECT_FALSE(iterator.NextCommandId(&id));
    iterator.ReleaseBlocks();
}

TEST(CommandAllocatorTest, BlocksGrowToSixteenKibibytesAndFitLargeRequests) {
    CommandAllocator allocator;
    allocator.Allocate<SmallCmd>(TestCommand::Small);
    EXPECT_EQ(allocator.GetGrowthBaseForTesting(), 4096u);
    // Small records fill the first block; the second holds 8192 bytes.
    for (int i = 0; i < 4096 / 8; ++i) {
        // Each entry takes 8 bytes and needs 24 free, the record's 4 plus the reserve of 20. The
        // first block thus holds 510 entries; 513 are written with the one above, so the last 3
        // land in the second block.
        allocator.Allocate<SmallCmd>(TestCommand::Small);
    }
    EXPECT_EQ(allocator.GetGrowthBaseForTesting(), 8192u);
    // A request larger than the next block gets a block of its size and the reserve of 20 bytes,
    // and the block after it is capped again.
    new (allocator.Allocate<WithDataCmd>(TestCommand::WithData)) WithDataCmd{100000};
    uint8_t* data = allocator.AllocateData<uint8_t>(100000);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(allocator.GetGrowthBaseForTesting(), 100020u);
    // The data entry used 4 + 100000 of the 100020 bytes; the 16 left are under the reserve, so
    // even this small record needs a new block.
    allocator.Allocate<WideCmd>(TestCommand::Wide);
    EXPECT_EQ(allocator.GetGrowthBaseForTesting(), 16384u);
    allocator.Reset();
    EXPECT_TRUE(allocator.IsEmpty());
    EXPECT_EQ(allocator.GetGrowthBaseForTesting(), 2048u);
}

TEST(CommandAllocatorTest, SizesThatWouldWrapGiveNoStorage) {
    CommandAllocator allocator;
    new (allocator.Allocate<SmallCmd>(TestCommand::Small)) SmallCmd{1};
    // One-byte elements pass the division check in AllocateData, so the refusal has to come from
    // the block allocation.
    EXPECT_EQ(allocator.AllocateData<uint8_t>(std::numeric_limits<size_t>::max()), nullptr);
    // This is the size at which adding the reserve of 20 wraps to exactly 0.
    EXPECT_EQ(allocator.AllocateData<uint8_t>(std::numeric_limits<size_t>::max() - 19), nullptr);
    // About twice what fits once multiplied by 8, so AllocateData refuses it before Allocate is
    // reached.
    EXPECT_EQ(allocator.AllocateData<uint64_t>(std::numeric_limits<size_t>::max() / 4), nullptr);
    // The stream read so far stays well formed, and writing can go on.
    new (allocator.Allocate<SmallCmd>(TestCommand::Small)) SmallCmd{2};

    CommandIterator iterator(std::move(allocator));
    TestCommand id;
    std::vector<uint32_t> values;
    while (iterator.NextCommandId(&id)) {
        ASSERT_EQ(id, TestCommand::Small);
        values.push_back(iterator.NextCommand<SmallCmd>()->value);
    }
    EXPECT_EQ(values, (std::vector<uint32_t>{1, 2}));
    iterator.ReleaseBlocks();
}

TEST(CommandAllocatorTest, ARecordWhoseDataFailsIsTakenBack) {
    CommandAllocator allocator;
    new (allocator.Allocate<SmallCmd>(TestCommand::Small)) SmallCmd{1};
    // The record itself fits and is written first; only the data fails, with a size that would
    // wrap once the reserve is added, so RollBack has to move the cursor back over the record.
    auto [command, data] = allocator.AllocateWithData<WithDataCmd, uint8_t>(
        TestCommand::WithData, std::numeric_limits<size_t>::max() - 8);
    EXPECT_EQ(command, nullptr);
    EXPECT_EQ(data, nullptr);
    auto [good, good_data] =
        allocator.AllocateWithData<WithDataCmd, uint8_t>(TestCommand::WithData, 3);
    ASSERT_NE(good, nullptr);
    ASSERT_NE(good_data, nullptr);
    new (good) WithDataCmd{3};

    CommandIterator iterator(std::move(allocator));
    TestCommand id;
    ASSERT_TRUE(iterator.NextCommandId(&id));
    EXPECT_EQ(id, TestCommand::Small);
    iterator.NextCommand<SmallCmd>();
    ASSERT_TRUE(iterator.NextCommandId(&id));
    EXPECT_EQ(id, TestCommand::WithData);
    EXPECT_EQ(iterator.NextCommand<WithDataCmd>()->count, 3u);
    iterator.NextData<uint8_t>(3);
    EXPECT_FALSE(iterator.NextCommandId(&id));
    iterator.ReleaseBlocks();
}

TEST(CommandAllocatorTest, MovesLeaveTheSourceInitial) {
    CommandAllocator first;
    new (first.Allocate<SmallCmd>(TestCommand::Small)) SmallCmd{5};
    CommandAllocator second(std::move(first));
    EXPECT_TRUE(first.IsEmpty());
    EXPECT_FALSE(second.IsEmpty());
    // Moving an allocator that never wrote keeps the target empty, on its own placeholder.
    CommandAllocator never_written;
    CommandAllocator third(std::move(never_written));
    EXPECT_TRUE(third.IsEmpty());
    new (third.Allocate<SmallCmd>(TestCommand::Small)) SmallCmd{6};
    // Assignment drops the block that third already had, so 6 is gone and 5 takes its place.
    third = std::move(second);
    EXPECT_TRUE(second.IsEmpty());

    std::vector<CommandAllocator> allocators;
    allocators.push_back(std::move(third));
    CommandAllocator fourth;
    new (fourth.Allocate<SmallCmd>(TestCommand::Small)) SmallCmd{7};
    allocators.push_back(std::move(fourth));
    CommandIterator iterator;
    iterator.AcquireCommandBlocks(std::move(allocators));
    CommandIterator moved(std::move(iterator));
    EXPECT_TRUE(iterator.IsEmpty());

    TestCommand id;
    std::vector<uint32_t> values;
    // Each allocator contributed one block with a single record, so reaching 7 means passing the
    // end-of-block word of the first.
    while (moved.NextCommandId(&id)) {
        values.push_back(moved.NextCommand<SmallCmd>()->value);
    }
    EXPECT_EQ(values, (std::vector<uint32_t>{5, 7}));
    moved.ReleaseBlocks();
}

}  // namespace
}  // namespace vorn::native
