// PlannedChain: a chain of transforms whose plan declares what each step keeps and makes of the
// chain's analyses (DeclaredChain), with their check after every step.

#ifndef SRC_KEST_LANG_WGSL_AST_TRANSFORM_PLANNED_CHAIN_H_
#define SRC_KEST_LANG_WGSL_AST_TRANSFORM_PLANNED_CHAIN_H_

#include <functional>
#include <string_view>
#include <utility>

#include "kest/lang/wgsl/ast/transform/manager.h"
#include "kest/lang/wgsl/ast/transform/transform.h"
#include "kest/utils/chain/declared_chain.h"

namespace kest::ast::transform {

/// A step that runs its check over the valid program it is given and leaves it as it is.
class CheckStep final : public Castable<CheckStep, Transform> {
  public:
    KEST_CLASS_RECORD(kest::ast::transform::CheckStep);

    /// `outputs` are those of the steps so far.
    using Check = std::function<void(const Program& program, const DataMap& outputs)>;

    explicit CheckStep(Check check);
    ~CheckStep() override;

    ApplyResult Apply(const Program& program,
                      const DataMap& inputs,
                      DataMap& outputs) const override;

  private:
    Check check_;
};

/// The chain as its plan builds it into a Manager: each step with what it declares of the
/// analyses A, and the analyses valid after the steps so far, which the plan reads to leave a
/// step out. A step that stands for others takes their declarations after its own, in the order
/// they are added to it. Where the chain is checked, each step is followed by a CheckStep that
/// recomputes the analyses valid after it.
template <typename A>
class PlannedChain {
  public:
    using Set = EnumSet<A>;
    /// Those of the analyses `valid` that hold of `program`, a valid program after a step, given
    /// the outputs of the steps so far.
    using Recompute = std::function<Set(Set valid, const Program& program, const DataMap& outputs)>;

    /// The chain in `manager`, over an input of which `found` is true (see DeclaredChain).
    PlannedChain(Manager& manager,
                 std::string_view kind,
                 Set found,
                 AnalysisCheck check,
                 Recompute recompute)
        : manager_(manager), declared_(kind, found, check), recompute_(std::move(recompute)) {}

    PlannedChain(const PlannedChain&) = delete;
    PlannedChain& operator=(const PlannedChain&) = delete;

    /// Appends a T made from `args` to the chain, declaring `declared`.
    template <typename T, typename... ARGS>
    T& Add(StepAnalyses<A> declared, ARGS&&... args) {
        T& step = manager_.Add<T>(std::forward<ARGS>(args)...);
        const auto& record = declared_.Add(step.ClassRecord().name, declared);
        if (declared_.Checks()) {
            manager_.Add<CheckStep>(
                [this, &record](const Program& program, const DataMap& outputs) {
                    const Set holding = recompute_(record.ValidAfter(), program, outputs);
                    declared_.Check(record, [&](A analysis) { return holding.Contains(analysis); });
                });
        }
        return step;
    }

    /// Appends a T made from `args` to `into`: the chain, or the steps of the chain's last step.
    template <typename T, typename... ARGS>
    T& AddTo(Manager& into, StepAnalyses<A> declared, ARGS&&... args) {
        if (&into == &manager_) {
            return Add<T>(declared, std::forward<ARGS>(args)...);
        }
        T& step = into.Add<T>(std::forward<ARGS>(args)...);
        declared_.Extend(declared);
        return step;
    }

    /// Whether `analysis` is valid after the steps added so far.
    bool Valid(A analysis) const { return declared_.Valid(analysis); }
    Set Valid() const { return declared_.Valid(); }

    const DeclaredChain<A>& Declared() const { return declared_; }

  private:
    Manager& manager_;
    DeclaredChain<A> declared_;
    Recompute recompute_;
};

}  // namespace kest::ast::transform

#endif  // SRC_KEST_LANG_WGSL_AST_TRANSFORM_PLANNED_CHAIN_H_
