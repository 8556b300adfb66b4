// Tests of UniqueVector: first-insertion order without duplicates, popping and lending.

#include "kest/utils/containers/unique_vector.h"

#include <string>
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

}  // namespace
}  // namespace kest
