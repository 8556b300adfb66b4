// Tests of the printer's table of ids by address.

#include "kest/lang/spirv/writer/printer/id_table.h"

#include <vector>

#include "gtest/gtest.h"

namespace kest::spirv::writer {
namespace {

TEST(IdTableTest, EachObjectKeepsTheFirstIdItWasGivenThroughGrowth) {
    // Objects side by side, as an arena holds them, and enough of them to grow the table many
    // times over, from no room, some, and room for all.
    std::vector<uint64_t> objects(5000);
    for (size_t room : {size_t{0}, size_t{100}, objects.size()}) {
        SCOPED_TRACE(room);
        IdTable table(room);
        uint32_t next = 0;
        for (const uint64_t& object : objects) {
            EXPECT_EQ(table.GetOrCreate(&object, [&] { return ++next; }), next);
        }
        EXPECT_EQ(table.Count(), objects.size());
        uint32_t expected = 0;
        for (const uint64_t& object : objects) {
            expected++;
            EXPECT_EQ(table.Get(&object), expected);
            EXPECT_EQ(table.GetOrCreate(&object, [&] { return ++next; }), expected);
            table.Add(&object, 1);
            EXPECT_EQ(table.Get(&object), expected);
        }
        EXPECT_EQ(next, objects.size());
    }
}

TEST(IdTableTest, NullAndUnrecordedObjectsHaveNoId) {
    uint64_t objects[2] = {};
    IdTable table;
    table.Add(&objects[0], 7);
    table.Add(nullptr, 9);
    EXPECT_EQ(table.Count(), 1u);
    EXPECT_EQ(table.Get(nullptr), 0u);
    EXPECT_EQ(table.Get(&objects[1]), 0u);
    bool made = false;
    EXPECT_EQ(table.GetOrCreate(nullptr, [&] { return made = true, 5u; }), 0u);
    EXPECT_FALSE(made);
}

TEST(IdTableTest, MakingAnIdMayRecordOthers) {
    // The first object's id is made while thousands of others are recorded, growing the table
    // under the lookup.
    std::vector<uint64_t> others(3000);
    uint64_t first = 0;
    IdTable table;
    uint32_t id = table.GetOrCreate(&first, [&] {
        uint32_t next = 100;
        for (const uint64_t& other : others) {
            table.Add(&other, next++);
        }
        return 1u;
    });
    EXPECT_EQ(id, 1u);
    EXPECT_EQ(table.Get(&first), 1u);
    EXPECT_EQ(table.Get(&others.back()), 100u + others.size() - 1);
    EXPECT_EQ(table.Count(), others.size() + 1);
}

TEST(IdTableTest, AnObjectRecordedAfterItsMissIsFoundWhateverHappenedBetween) {
    // Between the miss and the record: nothing; another object recorded; the table grown by
    // thousands; the table cleared. Each is tried for many objects, so that many of the misses
    // stop past entries in use rather than at the object's first entry.
    enum class Between { kNothing, kAnother, kGrowth, kClear };
    constexpr size_t kTried = 200;
    constexpr size_t kNeighbours = 60;
    std::vector<uint64_t> objects(3000);
    for (Between between :
         {Between::kNothing, Between::kAnother, Between::kGrowth, Between::kClear}) {
        SCOPED_TRACE(static_cast<int>(between));
        for (size_t tried = 0; tried < kTried; tried++) {
            IdTable table;
            for (size_t i = kTried; i < kTried + kNeighbours; i++) {
                table.Add(&objects[i], static_cast<uint32_t>(i));
            }
            IdTable::Miss miss{};
            ASSERT_EQ(table.Find(&objects[tried], miss), 0u);
            if (between == Between::kAnother) {
                table.Add(&objects[kTried + kNeighbours], 7);
            } else if (between == Between::kGrowth) {
                for (size_t i = kTried + kNeighbours; i < objects.size(); i++) {
                    table.Add(&objects[i], static_cast<uint32_t>(i));
                }
            } else if (between == Between::kClear) {
                table.Clear();
            }
            table.AddAfterMiss(&objects[tried], 5, miss);
            ASSERT_EQ(table.Get(&objects[tried]), 5u);
            for (size_t i = kTried; i < kTried + kNeighbours; i++) {
                ASSERT_EQ(table.Get(&objects[i]), between == Between::kClear ? 0u : i);
            }
        }
    }
}

TEST(IdTableTest, KeptObjectsOutliveClearingAndGrowthOthersDoNot) {
    // Kept and cleared objects interleaved in memory, so that their probe runs mix; each round
    // keeps a few more and records thousands that the next clearing forgets, growing the table.
    std::vector<uint64_t> objects(4000);
    constexpr size_t kRounds = 4;
    constexpr size_t kKeptPerRound = 50;
    IdTable table;
    size_t kept = 0;
    for (size_t round = 0; round < kRounds; round++) {
        SCOPED_TRACE(round);
        // The kept ones: every fourth object, each after its miss.
        for (size_t n = 0; n < kKeptPerRound; n++, kept++) {
            IdTable::Miss miss{};
            ASSERT_EQ(table.Find(&objects[4 * kept], miss), 0u);
            table.KeepAfterMiss(&objects[4 * kept], static_cast<uint32_t>(4 * kept + 1), miss);
        }
        for (size_t i = 0; i < objects.size(); i++) {
            if (i % 4 != 0 || i >= 4 * kept) {
                table.Add(&objects[i], static_cast<uint32_t>(100000 + i));
            }
        }
        EXPECT_EQ(table.Count(), objects.size());
        table.Clear();
        EXPECT_EQ(table.Count(), kept);
        for (size_t i = 0; i < objects.size(); i++) {
            const bool is_kept = i % 4 == 0 && i < 4 * kept;
            ASSERT_EQ(table.Get(&objects[i]), is_kept ? i + 1 : 0u) << i;
        }
    }
}

TEST(IdTableTest, ClearForgetsEveryObject) {
    std::vector<uint64_t> objects(1000);
    IdTable table;
    for (int round = 0; round < 3; round++) {
        for (size_t i = 0; i < objects.size(); i++) {
            table.Add(&objects[i], static_cast<uint32_t>(i + 1 + round));
        }
        for (size_t i = 0; i < objects.size(); i++) {
            ASSERT_EQ(table.Get(&objects[i]), i + 1 + round);
        }
        table.Clear();
        EXPECT_EQ(table.Count(), 0u);
        for (const uint64_t& object : objects) {
            ASSERT_EQ(table.Get(&object), 0u);
        }
    }
}

}  // namespace
}  // namespace kest::spirv::writer
