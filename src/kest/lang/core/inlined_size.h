// The size of each entry point with every call inlined, as the compilers after the writers build
// it, and the budget that bounds it.

#ifndef SRC_KEST_LANG_CORE_INLINED_SIZE_H_
#define SRC_KEST_LANG_CORE_INLINED_SIZE_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kest/utils/containers/slice.h"

namespace kest::core {

class UnfoldingBudget;

// The compilers that take the writers' output inline every call: lavapipe (Mesa's NIR) builds an
// entry point's body with every callee copied in before it optimises anything, and FXC and DXC do
// the same for HLSL. What they build grows with each call site times what its callee holds once
// inlined, not with the source: a helper of n statements called n times is n * n, and functions
// that each call the one below them twice (f(i) calls f(i-1) at two places) are 2^K for K + 1
// short declarations. Lavapipe took 1.56 s for K = 20 and twice as long for each level more, and
// a 100 KB helper called as often grew past 2.8 GB until a failed allocation ended the process.
// So the writers count each entry point's inlined size, before they do any work, and refuse a
// module with an entry point past the budget: its own size plus, for each call site, the
// inlined size of its callee, in one walk over the acyclic call graph.
//
// The count is of the program that the writer is given, the source's own calls: the helpers
// that the writers' transforms add (for zeroing, padded stores, conversions of shared member
// types, function variants) are counted by budgets of their own, whose refusals keep their texts
// since this refusal only takes the place of the output once everything else has succeeded.
//
// The budget is the module's (the larger of a floor and a factor times its size) and holds for
// each entry point alone, since a downstream compiler builds one entry point at a time, for one
// pipeline: through the C API the writers are given one entry point's module, after
// SingleEntryPoint, and a module with many entry points along one chain of calls (the
// benchmarks' dense module: 26 entry points, each calling further down a chain of 832 functions)
// inlines ten times its size over all of them, while each of its pipelines builds at most its
// size. A module without calls, or whose functions are each called once, inlines at most its own
// size, so the factor admits every such module whatever its size, and a module that fits builds
// at most the factor times what the same module written out without calls would: lavapipe's own
// time grows faster than the size of one function (the dense module's entry point alone, 270,000
// expressions and statements, did not finish under a 4 GB address-space limit), which no budget
// on calls can change. At the floor lavapipe takes 1.1 s and 350 MB over 15 levels of calls that
// double, and 4.6 s and 410 MB over a helper of 1,024 stores called 113 times; past it, 17 levels
// took 7.9 s and 1.1 GB, and 18 levels 27 s and 2.1 GB, where the writers now refuse them at once.

/// The expressions and statements that an entry point of any program may inline, on every writer
/// road: the floor of the budget (see UnfoldingBudget). The project's shaders inline at most
/// 15,846 (the benchmarks' dense module of 4,500 lines), and 381,509 for the dense module's GLSL
/// form read back (36% of the floor); the shapes that the other budgets write inline up to about
/// 866,000 (a helper of 250 statements called for the 182 pairs of storage arrays that the
/// variant budget lets through, 83% of the floor).
inline constexpr uint64_t kMaxInlinedExpressionsAndStatements = uint64_t{1} << 20;

/// The expressions and statements that an entry point may inline for each syntax-tree node of the
/// program its writer is given, past kMaxInlinedExpressionsAndStatements. A node is at most one
/// of them, so a module whose functions are each called once fits with room to spare. The largest
/// count for each node in the project's shaders is 2.94, the dense module's GLSL form read back
/// (224 functions, whose entry point calls 7 points along a chain of them).
inline constexpr uint64_t kInlinedExpressionsAndStatementsPerNode = 8;

/// The most that InlinedSizes counts for a function, far beyond any budget's limit.
inline constexpr uint64_t kMaxHeldInlinedSize = uint64_t{1} << 62;

/// The inlined sizes of a module's functions: each function's own size and its call sites, in
/// order, given first; each inlined size worked out on first use, callees before callers, and
/// kept, so that every function is walked once however many paths reach it. Sizes are held at
/// kMaxHeldInlinedSize, so that no sum of them wraps.
class InlinedSizes {
  public:
    /// Adds a function of `own` parts, none of them its callees'; its index, 0 for the first.
    uint32_t AddFunction(uint64_t own);

    /// Adds a call of the function of index `callee` to the function added last, after the calls
    /// added to it before. `callee` may be added later.
    void AddCall(uint32_t callee);

    /// The function's own size.
    uint64_t Own(uint32_t function) const { return functions_[function].own; }

    /// The callees of the function's call sites, in order.
    Slice<const uint32_t> Calls(uint32_t function) const;

    /// The function's own size plus, for each call site, its callee's inlined size, held at
    /// kMaxHeldInlinedSize. A call that would close a cycle, which no module that resolves holds,
    /// counts nothing.
    uint64_t Of(uint32_t function);

    /// Whether the inlined size of `function` passes `budget`, which is the module's, counted for
    /// the function alone; if it does, the index in Calls() of the call at which its count, its
    /// own size first and then each call's, passed it, or none if its own size did.
    struct Passed {
        bool passed = false;
        std::optional<uint32_t> at_call;
    };
    Passed PassesBudget(uint32_t function, const UnfoldingBudget& budget);

  private:
    struct Function {
        uint64_t own = 0;
        uint64_t inlined = 0;
        uint32_t first_call = 0;
        uint32_t call_count = 0;
        enum class State : uint8_t { kUnknown, kWalking, kKnown } state = State::kUnknown;
    };

    std::vector<Function> functions_;
    std::vector<uint32_t> callees_;
};

/// The refusal of entry point `entry_point`, whose inlined size passes `budget` (counted in
/// `parts`, "expressions and statements") at its call of `callee`, which inlines
/// `callee_inlined`; `callee` is empty when the entry point's own size passes it, and
/// `callee_inlined` is then that size. The same text on every road, worded through
/// BudgetRefusal: a call that passes the budget by itself is named as the refused one ("the call
/// of 'f17' in entry point 'main' inlines more than 1048576 expressions and statements");
/// otherwise the count is the entry point's, and the call the one at which it passed ("entry
/// point 'main' inlines more than ...; it passes the budget at its call of 'helper', which
/// inlines 1001").
std::string InlinedSizeRefusal(std::string_view entry_point,
                               std::string_view callee,
                               uint64_t callee_inlined,
                               const UnfoldingBudget& budget,
                               std::string_view parts);

}  // namespace kest::core

#endif  // SRC_KEST_LANG_CORE_INLINED_SIZE_H_
