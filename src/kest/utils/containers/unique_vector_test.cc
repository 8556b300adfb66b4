// Tests of UniqueVector: first-insertion order without duplicates, popping and lending, on both
// sides of the length where it starts keeping a hash set, before and after fitting the storage and
// moving.

#include "kest/utils/containers/unique_vector.h"

#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "kest/utils/ice/ice_capture_for_testing.h"

namespace kest {
namespace {

using ::testing::ElementsAre;

TEST(UniqueVectorTest, KeepsFirstInsertionOrderWithoutDuplicates) {
    UniqueVector<std::string, 2> vector;
    EXPECT_TRUE(vector.Add("c"));
    EXPECT_TRUE(vector.Add("a"));
    EXPECT_FALSE(vector.Add("c"));
    EXPECT_TRUE(vector.Add("b"));
    EXPECT_FALSE(vector.Add("a"));
    EXPECT_EQ(vector.Length(), 3u);
    EXPECT_THAT(std::vector<std::string>(vector.begin(), vector.end()), ElementsAre("c", "a", "b"));
    EXPECT_EQ(vector[1], "a");
    EXPECT_TRUE(vector.Contains("b"));
    EXPECT_FALSE(vector.Contains("d"));
}

TEST(UniqueVectorTest, PopForgetsTheValue) {
    UniqueVector<int, 4> vector;
    vector.Add(1);
    vector.Add(2);
    EXPECT_EQ(vector.Pop(), 2);
    EXPECT_FALSE(vector.Contains(2));
    EXPECT_TRUE(vector.Add(2));
    EXPECT_THAT(std::vector<int>(vector.begin(), vector.end()), ElementsAre(1, 2));
}

TEST(UniqueVectorTest, PopOfEmptyReports) {
    UniqueVector<int, 4> vector;
    ICECaptureForTesting capture;
    EXPECT_EQ(vector.Pop(), 0);
    EXPECT_THAT(capture.Messages(),
                ElementsAre("KEST_ASSERT(!IsEmpty())", "KEST_ASSERT(!IsEmpty())"));
    EXPECT_TRUE(vector.IsEmpty());
}

TEST(UniqueVectorTest, PassesAsAVectorReference) {
    UniqueVector<int, 4> vector;
    for (int i : {5, 3, 5, 9, 3}) {
        vector.Add(i);
    }
    VectorRef<int> ref = vector;
    EXPECT_THAT(std::vector<int>(ref.begin(), ref.end()), ElementsAre(5, 3, 9));
}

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

/// The distinct values of `c` in order of first insertion, and every value added, repeats
/// included. The values are spread over the key space, so that the hash set sees unlike keys,
/// and odd: even values are never added.
std::pair<std::vector<uint64_t>, std::vector<uint64_t>> ValuesOf(const Case& c) {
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
    return {order, adds};
}

/// Expects `vector` to hold exactly `order`, in that order, and no even value.
template <typename VECTOR>
void ExpectHolds(const VECTOR& vector, const std::vector<uint64_t>& order) {
    ASSERT_EQ(vector.Length(), order.size());
    EXPECT_EQ(vector.IsEmpty(), order.empty());
    EXPECT_EQ(std::vector<uint64_t>(vector.begin(), vector.end()), order);
    VectorRef<uint64_t> ref = vector;
    EXPECT_EQ(ref.Length(), order.size());
    for (size_t i = 0; i < order.size(); i++) {
        EXPECT_EQ(vector[i], order[i]);
        EXPECT_TRUE(vector.Contains(order[i]));
        EXPECT_FALSE(vector.Contains(order[i] & ~uint64_t{1}));
    }
    if (!order.empty()) {
        EXPECT_EQ(vector.Front(), order.front());
        EXPECT_EQ(vector.Back(), order.back());
    }
}

template <size_t N>
void ExpectEachValueOnceInOrderOfFirstInsertion() {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const auto [order, adds] = ValuesOf(c);
        UniqueVector<uint64_t, N> vector;
        std::set<uint64_t> seen;
        for (uint64_t value : adds) {
            EXPECT_EQ(vector.Add(value), seen.insert(value).second) << value;
        }
        ASSERT_NO_FATAL_FAILURE(ExpectHolds(vector, order));

        // Fitted to its length, the vector keeps its values and takes more.
        vector.ShrinkToFit();
        EXPECT_EQ(std::vector<uint64_t>(vector.begin(), vector.end()), order);
        for (uint64_t value : order) {
            EXPECT_TRUE(vector.Contains(value));
            EXPECT_FALSE(vector.Add(value));
        }
        EXPECT_TRUE(vector.Add(2));
        EXPECT_FALSE(vector.Add(2));
        ASSERT_EQ(vector.Length(), order.size() + 1);
        EXPECT_EQ(vector.Back(), 2u);

        // Moved, by construction and by assignment, the vector keeps its values and membership,
        // and the vector moved from is left empty and takes values anew.
        std::vector<uint64_t> grown = order;
        grown.push_back(2);
        UniqueVector<uint64_t, N> moved(std::move(vector));
        UniqueVector<uint64_t, N> assigned;
        EXPECT_TRUE(assigned.Add(4));
        assigned = std::move(moved);
        for (UniqueVector<uint64_t, N>* from : {&vector, &moved}) {
            EXPECT_TRUE(from->IsEmpty());
            EXPECT_FALSE(from->Contains(2));
            EXPECT_TRUE(from->Add(6));
            EXPECT_EQ(from->Length(), 1u);
        }
        EXPECT_EQ(std::vector<uint64_t>(assigned.begin(), assigned.end()), grown);
        EXPECT_FALSE(assigned.Contains(4));
        for (uint64_t value : grown) {
            EXPECT_TRUE(assigned.Contains(value));
            EXPECT_FALSE(assigned.Add(value));
        }
        EXPECT_TRUE(assigned.Add(8));
        EXPECT_EQ(assigned.Length(), grown.size() + 1);
    }
}

TEST(UniqueVectorTest, KeepsEachValueOnceInOrderOfFirstInsertion) {
    ExpectEachValueOnceInOrderOfFirstInsertion<0>();
    ExpectEachValueOnceInOrderOfFirstInsertion<4>();
}

template <size_t N>
void ExpectCopiesAndPopsKeepTheSetInStep() {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const auto [order, adds] = ValuesOf(c);
        UniqueVector<uint64_t, N> vector;
        for (uint64_t value : adds) {
            vector.Add(value);
        }
        // A copy, made or assigned, answers alone: changing it leaves the original as it was.
        UniqueVector<uint64_t, N> copy(vector);
        UniqueVector<uint64_t, N> assigned;
        assigned.Add(4);
        assigned = vector;
        ASSERT_NO_FATAL_FAILURE(ExpectHolds(copy, order));
        ASSERT_NO_FATAL_FAILURE(ExpectHolds(assigned, order));
        EXPECT_TRUE(copy.Add(6));
        EXPECT_TRUE(assigned.Add(8));
        EXPECT_FALSE(vector.Contains(6));
        EXPECT_FALSE(vector.Contains(8));
        EXPECT_FALSE(copy.Contains(8));
        UniqueVector<uint64_t, N> moved(std::move(copy));
        EXPECT_TRUE(moved.Contains(6));
        ASSERT_EQ(moved.Length(), order.size() + 1);

        // Popping down through the length where the set was made forgets each value popped.
        std::vector<uint64_t> remaining = order;
        while (!remaining.empty()) {
            EXPECT_EQ(vector.Pop(), remaining.back());
            EXPECT_FALSE(vector.Contains(remaining.back()));
            remaining.pop_back();
            if (remaining.size() % 7 == 0) {
                ASSERT_NO_FATAL_FAILURE(ExpectHolds(vector, remaining));
            }
        }
        for (uint64_t value : order) {
            EXPECT_TRUE(vector.Add(value));
        }
        ASSERT_NO_FATAL_FAILURE(ExpectHolds(vector, order));
    }
}

TEST(UniqueVectorTest, CopiesAndPopsKeepTheSetInStep) {
    ExpectCopiesAndPopsKeepTheSetInStep<0>();
    ExpectCopiesAndPopsKeepTheSetInStep<4>();
}

}  // namespace
}  // namespace kest
