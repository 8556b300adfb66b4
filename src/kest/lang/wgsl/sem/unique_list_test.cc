// Tests of sem::UniqueList: order of first insertion, repeats and membership on both sides of the
// length where it starts keeping a hash set, before and after fitting the storage and moving.

#include "kest/lang/wgsl/sem/unique_list.h"

#include <cstdint>
#include <set>
#include <utility>
#include <vector>

#include "gtest/gtest.h"

namespace kest::sem {
namespace {

struct Case {
    const char* name;
    /// Distinct values added, each `repeats` times, in rounds over the values.
    uint32_t distinct;
    uint32_t repeats;
    /// Whether each value is repeated at once (1 1 2 2) rather than in rounds (1 2 1 2).
    bool back_to_back;
};

constexpr Case kCases[] = {
    {"empty", 0, 1, false},
    {"one", 1, 3, false},
    {"fifteen in rounds", 15, 3, false},
    {"sixteen in rounds", 16, 3, false},
    {"seventeen in rounds", 17, 3, false},
    {"seventeen back to back", 17, 2, true},
    {"forty in rounds", 40, 2, false},
    {"a thousand back to back", 1000, 3, true},
};

TEST(SemUniqueListTest, KeepsEachValueOnceInOrderOfFirstInsertion) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // Values spread over the key space, so that the hash set sees unlike keys.
        std::vector<uint64_t> order;
        for (uint32_t i = 0; i < c.distinct; i++) {
            order.push_back((uint64_t{i} * 0x9e3779b97f4a7c15u) | 1u);
        }
        std::vector<uint64_t> adds;
        if (c.back_to_back) {
            for (uint64_t value : order) {
                adds.insert(adds.end(), c.repeats, value);
            }
        } else {
            for (uint32_t round = 0; round < c.repeats; round++) {
                adds.insert(adds.end(), order.begin(), order.end());
            }
        }

        UniqueList<uint64_t> list;
        std::set<uint64_t> seen;
        for (uint64_t value : adds) {
            EXPECT_EQ(list.Add(value), seen.insert(value).second) << value;
        }

        ASSERT_EQ(list.Length(), order.size());
        EXPECT_EQ(list.IsEmpty(), order.empty());
        EXPECT_EQ(std::vector<uint64_t>(list.begin(), list.end()), order);
        VectorRef<uint64_t> ref = list;
        EXPECT_EQ(ref.Length(), order.size());
        for (size_t i = 0; i < order.size(); i++) {
            EXPECT_EQ(list[i], order[i]);
            EXPECT_TRUE(list.Contains(order[i]));
            // Even values are never added.
            EXPECT_FALSE(list.Contains(order[i] & ~uint64_t{1}));
        }
        if (!order.empty()) {
            EXPECT_EQ(list.Front(), order.front());
            EXPECT_EQ(list.Back(), order.back());
        }

        // Fitted to its length, the list keeps its values and takes more.
        list.ShrinkToFit();
        EXPECT_EQ(std::vector<uint64_t>(list.begin(), list.end()), order);
        for (uint64_t value : order) {
            EXPECT_TRUE(list.Contains(value));
            EXPECT_FALSE(list.Add(value));
        }
        EXPECT_TRUE(list.Add(2));
        EXPECT_FALSE(list.Add(2));
        ASSERT_EQ(list.Length(), order.size() + 1);
        EXPECT_EQ(list.Back(), 2u);

        // Moved, by construction and by assignment, the list keeps its values and membership,
        // and the list moved from is left empty and takes values anew.
        order.push_back(2);
        UniqueList<uint64_t> moved(std::move(list));
        UniqueList<uint64_t> assigned;
        EXPECT_TRUE(assigned.Add(4));
        assigned = std::move(moved);
        for (UniqueList<uint64_t>* from : {&list, &moved}) {
            EXPECT_TRUE(from->IsEmpty());
            EXPECT_FALSE(from->Contains(2));
            EXPECT_TRUE(from->Add(6));
            EXPECT_EQ(from->Length(), 1u);
        }
        EXPECT_EQ(std::vector<uint64_t>(assigned.begin(), assigned.end()), order);
        EXPECT_FALSE(assigned.Contains(4));
        for (uint64_t value : order) {
            EXPECT_TRUE(assigned.Contains(value));
            EXPECT_FALSE(assigned.Add(value));
        }
        EXPECT_TRUE(assigned.Add(8));
        EXPECT_EQ(assigned.Length(), order.size() + 1);
    }
}

}  // namespace
}  // namespace kest::sem
