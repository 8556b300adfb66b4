// ICEWatch: what it counts and keeps, alone and nested.

#include "kest/utils/ice/ice_watch.h"

#include "gtest/gtest.h"
#include "kest/utils/ice/ice.h"
#include "kest/utils/ice/ice_capture_for_testing.h"
#include "kest/utils/memory/failing_allocations_for_testing.h"

namespace kest {
namespace {

TEST(ICEWatchTest, CountsTheErrorsRaisedWhileItLives) {
    ICECaptureForTesting capture;
    KEST_ICE << "before";
    ICEWatch watch;
    EXPECT_EQ(watch.Count(), 0u);
    EXPECT_EQ(watch.First(), "");
    KEST_ICE << "first";
    KEST_ICE << "second";
    EXPECT_EQ(watch.Count(), 2u);
    EXPECT_NE(watch.First().find("internal compiler error: first"), std::string::npos)
        << watch.First();
    EXPECT_EQ(watch.FirstMessage(), "first");
    EXPECT_NE(watch.FirstLocation().find("ice_watch_test.cc:"), std::string::npos)
        << watch.FirstLocation();
    // The reporter still receives every error.
    EXPECT_EQ(capture.Messages().size(), 3u);
}

TEST(ICEWatchTest, SeesErrorsWithoutAReporter) {
    ICEWatch watch;
    KEST_ICE << "unreported";
    EXPECT_EQ(watch.Count(), 1u);
}

TEST(ICEWatchTest, NestedWatchesBothCount) {
    ICEWatch outer;
    {
        ICEWatch inner;
        KEST_ICE << "inside";
        EXPECT_EQ(inner.Count(), 1u);
    }
    KEST_ICE << "outside";
    EXPECT_EQ(outer.Count(), 2u);
    EXPECT_NE(outer.First().find("inside"), std::string::npos);
}

// Recording runs in the error's destructor and throws nothing: an error that finds no memory for
// its texts still counts, with the texts empty.
TEST(ICEWatchTest, AnErrorWithoutMemoryForItsTextsStillCounts) {
    using kest::test::FailingAllocation;
    uint64_t unwatched = 0;
    {
        FailingAllocation counting(FailingAllocation::kNone);
        KEST_ICE << "unwatched";
        unwatched = counting.Counted();
    }
    ICEWatch watch;
    {
        // The first allocation past those of an unwatched error is the watch's.
        FailingAllocation failing(unwatched);
        KEST_ICE << "unwatched";
        EXPECT_TRUE(failing.Failed());
    }
    EXPECT_EQ(watch.Count(), 1u);
    EXPECT_EQ(watch.First(), "");
    EXPECT_EQ(watch.FirstMessage(), "");
    EXPECT_EQ(watch.FirstLocation(), "");
}

}  // namespace
}  // namespace kest
