// Tests of ir::InlineList: pushes and erasures on both sides of the room kept in place.

#include "kest/lang/core/ir/inline_list.h"

#include <vector>

#include "gtest/gtest.h"
#include "kest/utils/ice/ice_capture_for_testing.h"

namespace kest::core::ir {
namespace {

// Exercises a list with room for two ints in place, so the third push moves it to the heap. One
// test runs a table of pushes with at most one erasure; the other refills a list and then erases
// past its end. Both compare contents through a vector copy.
std::vector<int> Elements(const InlineList<int, 2>& list) {
    return std::vector<int>(list.begin(), list.end());
}

TEST(InlineListTest, PushesKeepTheirOrderAcrossTheRoomInPlace) {
    struct Case {
        int pushes;
        size_t erase;  // the index erased after the pushes, or past the end for none
        std::vector<int> expected;
    };
    // In {3, 1, {0, 2}} the third push grows the capacity from 2 to 4, and erasing index 1 shifts
    // the 2 down. Nine pushes grow it to 4, 8 and 16.
    const Case cases[] = {
        {0, 9, {}},  {1, 9, {0}},    {2, 9, {0, 1}},       {3, 9, {0, 1, 2}},
        {2, 0, {1}}, {3, 1, {0, 2}}, {5, 4, {0, 1, 2, 3}}, {9, 0, {1, 2, 3, 4, 5, 6, 7, 8}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pushes);
        InlineList<int, 2> list;
        for (int i = 0; i < c.pushes; i++) {
            list.Push(i);
        }
        if (c.erase < list.Length()) {
            list.Erase(c.erase);
        }
        EXPECT_EQ(Elements(list), c.expected);
        EXPECT_EQ(list.View().Length(), c.expected.size());
        EXPECT_EQ(list.IsEmpty(), c.expected.empty());
    }
}

TEST(InlineListTest, AssignReusesTheRoomAndErasingPastTheEndReports) {
    InlineList<int, 2> list;
    for (int i = 0; i < 6; i++) {
        list.Push(i);
    }
    const std::vector<int> fewer = {7, 8, 9};
    // Six pushes left a capacity of 8, so the three elements fit without growing.
    list.Assign(ListView<int>(fewer.data(), fewer.size()));
    EXPECT_EQ(Elements(list), fewer);
    list.Assign(ListView<int>());
    EXPECT_TRUE(list.IsEmpty());
    list.Push(4);
    EXPECT_EQ(Elements(list), std::vector<int>{4});

    ICECaptureForTesting capture;
    // The list holds one element, so index 1 is the first invalid one; Erase reports it and
    // returns before changing anything.
    list.Erase(1);
    EXPECT_EQ(capture.Messages(), std::vector<std::string>{"KEST_ASSERT(index < count_)"});
    EXPECT_EQ(Elements(list), std::vector<int>{4});
}

}  // namespace
}  // namespace kest::core::ir
