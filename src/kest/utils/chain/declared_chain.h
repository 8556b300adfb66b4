// DeclaredChain: the analyses a planned chain of steps relies on, what each step keeps and makes
// of them, and their check after every step.

#ifndef SRC_KEST_UTILS_CHAIN_DECLARED_CHAIN_H_
#define SRC_KEST_UTILS_CHAIN_DECLARED_CHAIN_H_

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

#include "kest/utils/containers/enum_set.h"

namespace kest {

// A planned chain runs steps in a fixed order and leaves a step out, or leaves its work to a
// later one, by what it knows of the program between steps: its analyses. Each chain has its own
// enumeration of them, A, which ends with kCount and has an `AnalysisName(A)` beside it for
// messages. The plan is decided once, before any step runs, from the analyses true of the input
// and what each step declares: those it keeps (true after it when they were before) and those it
// makes (true after it whatever held before). The check recomputes every analysis valid by the
// declarations after each step and names the step that broke one.

/// When a planned chain checks its analyses after each step. The steps and what the chain gives
/// are those of the chain without the check.
enum class AnalysisCheck : uint8_t {
    kOff,
    /// In builds with assertions (without NDEBUG) only.
    kInDebugBuilds,
    /// In every build: for the tests.
    kAfterEveryStep,
};

/// Whether `check` asks for the check in this build.
constexpr bool ChecksEveryStep(AnalysisCheck check) {
#ifdef NDEBUG
    return check == AnalysisCheck::kAfterEveryStep;
#else
    return check != AnalysisCheck::kOff;
#endif
}

/// Every analysis of the enumeration A.
template <typename A>
inline constexpr EnumSet<A> kEveryAnalysis = EnumSet<A>::Below(A::kCount);

/// What one step declares of the analyses A: those it keeps when they were valid, and those valid
/// after it whatever held before.
template <typename A>
struct StepAnalyses {
    EnumSet<A> keeps = kEveryAnalysis<A>;
    EnumSet<A> makes;

    /// The analyses valid after the step, given those valid before it.
    constexpr EnumSet<A> After(EnumSet<A> valid) const { return (valid & keeps) + makes; }
    /// This step and then `next`, as one step.
    constexpr StepAnalyses Then(StepAnalyses next) const {
        return StepAnalyses{.keeps = keeps & next.keeps,
                            .makes = (makes & next.keeps) + next.makes};
    }
};

/// The names of those of `valid` for which `holds(analysis)` is false, in the enumeration's
/// order, joined by ", "; empty when every one holds.
template <typename A, typename HOLDS>
std::string AnalysesThatFail(EnumSet<A> valid, HOLDS&& holds) {
    std::string wrong;
    for (A analysis : valid) {
        if (!holds(analysis)) {
            wrong += wrong.empty() ? "" : ", ";
            wrong += AnalysisName(analysis);
        }
    }
    return wrong;
}

namespace chain_detail {

/// Raises the internal compiler error "the <kind> <step> does not keep <wrong>".
void ReportBrokenStep(std::string_view kind, std::string_view step, std::string_view wrong);
/// Raises the internal compiler error of a step that stands for others in a chain of no steps.
void ReportNothingToExtend(std::string_view kind);

}  // namespace chain_detail

/// A planned chain's steps as its plan declares them, in order, with the analyses valid after the
/// steps so far, which the plan reads to leave a step out. A step that stands for others (one
/// that runs several on one copy of the program) takes their declarations after its own.
template <typename A>
class DeclaredChain {
  public:
    using Set = EnumSet<A>;

    /// One step as declared: its name, the analyses valid before it, and its declaration.
    struct Step {
        std::string_view name;
        Set valid_before;
        StepAnalyses<A> declared;

        Set ValidAfter() const { return declared.After(valid_before); }
    };

    /// A chain over an input of which `found` is true, whose steps are called `kind` in messages
    /// ("HLSL step"), checked after every step as `check` asks.
    DeclaredChain(std::string_view kind, Set found, AnalysisCheck check)
        : kind_(kind), valid_(found), checks_(ChecksEveryStep(check)) {}

    DeclaredChain(const DeclaredChain&) = delete;
    DeclaredChain& operator=(const DeclaredChain&) = delete;

    /// Declares the next step. The record stays where it is for the chain's life.
    const Step& Add(std::string_view name, StepAnalyses<A> declared) {
        steps_.push_back(Step{.name = name, .valid_before = valid_, .declared = declared});
        valid_ = steps_.back().ValidAfter();
        return steps_.back();
    }

    /// Declares that the last step also stands for one that declares `declared`, after the
    /// steps it stood for so far.
    void Extend(StepAnalyses<A> declared) {
        if (steps_.empty()) {
            chain_detail::ReportNothingToExtend(kind_);
            return;
        }
        Step& last = steps_.back();
        last.declared = last.declared.Then(declared);
        valid_ = last.ValidAfter();
    }

    /// Whether `analysis` is valid after the steps declared so far.
    bool Valid(A analysis) const { return valid_.Contains(analysis); }
    Set Valid() const { return valid_; }

    /// Whether the chain is checked after every step.
    bool Checks() const { return checks_; }

    size_t StepCount() const { return steps_.size(); }

    /// After the run of `step`: compares every analysis valid after it with `holds(analysis)`, a
    /// recomputation over what the step gave, and raises an internal compiler error naming the
    /// step and the analyses that no longer hold. Returns their names, empty when all hold.
    template <typename HOLDS>
    std::string Check(const Step& step, HOLDS&& holds) const {
        std::string wrong = AnalysesThatFail(step.ValidAfter(), holds);
        if (!wrong.empty()) {
            chain_detail::ReportBrokenStep(kind_, step.name, wrong);
        }
        return wrong;
    }

  private:
    const std::string_view kind_;
    Set valid_;
    const bool checks_;
    std::deque<Step> steps_;
};

}  // namespace kest

#endif  // SRC_KEST_UTILS_CHAIN_DECLARED_CHAIN_H_
