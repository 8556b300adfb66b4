// Tests of GenerationID: validity, uniqueness across threads and the equality assertions.

#include "kest/utils/symbol/generation_id.h"

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "gtest/gtest.h"
#include "kest/utils/ice/ice_capture_for_testing.h"

namespace kest {
namespace {

// Tests the generation counter and the equality checks on generations. Each test gets a fresh
// ice_, which collects the internal compiler errors raised while it runs, so a test can provoke a
// failed check and then read the number and text of the reports. The counter behind
// GenerationID::New lasts for the whole process, so drawn values are compared with each other and
// never with fixed numbers.
class GenerationIDTest : public testing::Test {
  protected:
    ICECaptureForTesting ice_;
};

TEST_F(GenerationIDTest, DefaultIsInvalid) {
    GenerationID id;
    EXPECT_EQ(id.Value(), 0u);
    EXPECT_FALSE(id);
    EXPECT_TRUE(GenerationID{5});
    EXPECT_EQ(GenerationID{5}, GenerationID{5});
    EXPECT_NE(GenerationID{5}, GenerationID{6});
}

TEST_F(GenerationIDTest, NewIdentifiersAreValidAndConsecutive) {
    GenerationID first = GenerationID::New();
    GenerationID second = GenerationID::New();
    EXPECT_TRUE(first);
    // Holds only while no other thread draws a generation between the two calls.
    EXPECT_EQ(second.Value(), first.Value() + 1);
}

TEST_F(GenerationIDTest, NewIsUniqueAcrossThreads) {
    constexpr int kThreads = 8;
    constexpr int kPerThread = 1000;
    // Sized before the threads start, so the outer vector never moves and each thread appends to
    // its own list without a lock.
    std::vector<std::vector<uint32_t>> drawn(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; t++) {
        // t is captured by value because the loop goes on changing it while the thread runs.
        threads.emplace_back([&drawn, t] {
            for (int i = 0; i < kPerThread; i++) {
                drawn[t].push_back(GenerationID::New().Value());
            }
        });
    }
    for (std::thread& thread : threads) {
        // The lists may be read only after the joins, and destroying a thread that is still
        // joinable would end the process.
        thread.join();
    }
    std::vector<uint32_t> all;
    for (const auto& list : drawn) {
        all.insert(all.end(), list.begin(), list.end());
    }
    std::sort(all.begin(), all.end());
    // Sorting puts equal values side by side, so one pass finds a duplicate.
    EXPECT_EQ(std::adjacent_find(all.begin(), all.end()), all.end());
    // 8000 distinct values that span 7999 leave no gap either.
    EXPECT_EQ(all.back() - all.front(), uint32_t{kThreads * kPerThread - 1});
}

struct CheckCase {
    uint32_t a;
    uint32_t b;
    bool if_valid;
    bool reports;
};

TEST_F(GenerationIDTest, AssertGenerationIDsEqual) {
    // Two invalid generations are equal and pass even the strict check; if_valid excuses a 0 on
    // either side but not 5 against 6.
    const CheckCase cases[] = {
        {5, 5, false, false}, {5, 5, true, false}, {0, 0, false, false}, {0, 0, true, false},
        {0, 5, true, false},  {5, 0, true, false}, {0, 5, false, true},  {5, 0, false, true},
        {5, 6, true, true},   {5, 6, false, true},
    };
    for (const CheckCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.a) + " vs " + std::to_string(c.b) +
                     (c.if_valid ? " if valid" : ""));
        // Drops the report of the previous case, so the counts below belong to this one.
        ice_.Reset();
        AssertGenerationIDsEqual(GenerationID{c.a}, GenerationID{c.b}, c.if_valid, "the message",
                                 "some/file", 42);
        if (c.reports) {
            ASSERT_EQ(ice_.Errors().size(), 1u);
            EXPECT_EQ(ice_.Errors()[0], "some/file:42 internal compiler error: the message");
        } else {
            EXPECT_TRUE(ice_.Errors().empty());
        }
    }
}

TEST_F(GenerationIDTest, MacrosSpellTheirInvocation) {
    GenerationID zero;
    GenerationID five{5};
    KEST_ASSERT_GENERATION_IDS_EQUAL_IF_VALID(zero, five);
    EXPECT_TRUE(ice_.Errors().empty());

    // clang-format off
    KEST_ASSERT_GENERATION_IDS_EQUAL(zero, five); const size_t line = __LINE__;
    // clang-format on
    ASSERT_EQ(ice_.Errors().size(), 1u);
    EXPECT_EQ(ice_.Errors()[0], std::string(__FILE__) + ":" + std::to_string(line) +
                                    " internal compiler error: "
                                    "KEST_ASSERT_GENERATION_IDS_EQUAL(zero, five)");

    KEST_ASSERT_GENERATION_IDS_EQUAL_IF_VALID(five, GenerationID{6});
    // Nothing was reset since the first report, so this one is the second.
    ASSERT_EQ(ice_.Errors().size(), 2u);
    EXPECT_NE(
        ice_.Errors()[1].find("internal compiler error: "
                              "KEST_ASSERT_GENERATION_IDS_EQUAL_IF_VALID(five, GenerationID{6})"),
        std::string::npos);
}

}  // namespace
}  // namespace kest
