// Tests of DeclaredChain: what a step keeps and makes, a step that stands for others, and the
// check that names the step and the analyses it broke.

#include "kest/utils/chain/declared_chain.h"

#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "kest/utils/ice/ice_capture_for_testing.h"

namespace kest {
namespace {

// Checks how declared facts pass from step to step, using a small enumeration of three. Single
// declarations are applied and composed first, then a chain is grown with Add and Extend while its
// valid set is read between calls. Check then compares that set with a lambda standing in for a
// recomputation, and the errors raised are read back from an ICECaptureForTesting. The enumerators
// count up from 0 to kCount, since kEveryAnalysis is built from the values below it.
enum class Fact : uint8_t {
    kNoLoops,
    kNoCalls,
    kOneReturn,
    kCount,
};

// AnalysesThatFail calls this unqualified, and argument-dependent lookup finds it because it
// shares a namespace with Fact.
const char* AnalysisName(Fact fact) {
    switch (fact) {
        case Fact::kNoLoops:
            return "no loops";
        case Fact::kNoCalls:
            return "no calls";
        case Fact::kOneReturn:
            return "one return";
        case Fact::kCount:
            break;
    }
    return "?";
}

using Facts = EnumSet<Fact>;
using Step = StepAnalyses<Fact>;

TEST(DeclaredChainTest, AStepKeepsWhatItDeclaresAndMakesWhatItMakes) {
    const Step keeps_all{};
    const Step drops_calls{.keeps = kEveryAnalysis<Fact> - Fact::kNoCalls};
    // With nothing kept, the result is {kNoCalls} whatever the input.
    const Step makes_calls{.keeps = {}, .makes = {Fact::kNoCalls}};
    const Facts valid{Fact::kNoLoops, Fact::kNoCalls};
    EXPECT_EQ(keeps_all.After(valid), valid);
    EXPECT_EQ(drops_calls.After(valid), Facts{Fact::kNoLoops});
    EXPECT_EQ(makes_calls.After(valid), Facts{Fact::kNoCalls});
    for (Facts before : {Facts{}, valid, kEveryAnalysis<Fact>}) {
        EXPECT_EQ(drops_calls.Then(makes_calls).After(before),
                  makes_calls.After(drops_calls.After(before)));
        // The later step drops what the earlier one made: the composed `makes` is 0b010 & 0b101 =
        // 0 and nothing is kept, so every input gives the empty set.
        EXPECT_EQ(makes_calls.Then(drops_calls).After(before),
                  drops_calls.After(makes_calls.After(before)));
    }
}

TEST(DeclaredChainTest, ThePlanReadsWhatTheStepsSoFarLeaveValid) {
    DeclaredChain<Fact> chain("test step", {Fact::kNoLoops}, AnalysisCheck::kOff);
    EXPECT_FALSE(chain.Checks());
    // The reference is read again after another Add; that works because appending to a deque
    // leaves references to its elements valid.
    const auto& first = chain.Add("First", Step{.makes = {Fact::kOneReturn}});
    EXPECT_EQ(first.valid_before, Facts{Fact::kNoLoops});
    EXPECT_TRUE(chain.Valid(Fact::kOneReturn));
    chain.Add("Second", Step{.keeps = {Fact::kOneReturn}});
    EXPECT_EQ(chain.Valid(), Facts{Fact::kOneReturn});
    // The second step also stands for one that makes a fact and then for one that drops it.
    chain.Extend(Step{.makes = {Fact::kNoCalls}});
    EXPECT_TRUE(chain.Valid(Fact::kNoCalls));
    // Extend recomputes from the facts valid before "Second", {kNoLoops, kOneReturn}. The combined
    // step keeps nothing and still makes kNoCalls, so only that remains.
    chain.Extend(Step{.keeps = kEveryAnalysis<Fact> - Fact::kOneReturn});
    EXPECT_EQ(chain.Valid(), Facts{Fact::kNoCalls});
    EXPECT_EQ(first.name, "First");
    EXPECT_EQ(chain.StepCount(), 2u);
    // Only kAfterEveryStep gives the same answer with and without NDEBUG.
    EXPECT_TRUE(DeclaredChain<Fact>("x", {}, AnalysisCheck::kAfterEveryStep).Checks());
}

TEST(DeclaredChainTest, TheCheckNamesTheStepAndEveryAnalysisItBroke) {
    DeclaredChain<Fact> chain("test step", kEveryAnalysis<Fact>, AnalysisCheck::kAfterEveryStep);
    const auto& step = chain.Add("Inline", Step{});
    ICECaptureForTesting ice;
    EXPECT_EQ(chain.Check(step, [](Fact) { return true; }), "");
    EXPECT_TRUE(ice.Messages().empty());
    // All three facts are valid after a default Step, so each is asked about; the two failures are
    // joined in enumeration order.
    EXPECT_EQ(chain.Check(step, [](Fact fact) { return fact == Fact::kNoCalls; }),
              "no loops, one return");
    EXPECT_EQ(ice.Messages(),
              std::vector<std::string>{"the test step Inline does not keep no loops, one return"});
    // What is not valid after the step is not asked about.
    const auto& dropping = chain.Add("Unroll", Step{.keeps = {Fact::kNoCalls}});
    EXPECT_EQ(chain.Check(dropping, [](Fact fact) { return fact == Fact::kNoCalls; }), "");
}

TEST(DeclaredChainTest, StandingForOthersBeforeAnyStepIsAnInternalErrorAndChangesNothing) {
    DeclaredChain<Fact> chain("test step", {Fact::kNoLoops}, AnalysisCheck::kOff);
    ICECaptureForTesting ice;
    chain.Extend(Step{.makes = {Fact::kNoCalls}});
    EXPECT_EQ(ice.Messages(),
              std::vector<std::string>{"a test step stands for others in a chain of no steps"});
    // Extend returns before touching the valid set, so kNoCalls is not added.
    EXPECT_EQ(chain.Valid(), Facts{Fact::kNoLoops});
    EXPECT_EQ(chain.StepCount(), 0u);
}

}  // namespace
}  // namespace kest
