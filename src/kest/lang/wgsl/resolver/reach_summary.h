// SummaryOfReach: a value for each function, worked out once from what the function itself names
// and from its callees' values.

#ifndef SRC_KEST_LANG_WGSL_RESOLVER_REACH_SUMMARY_H_
#define SRC_KEST_LANG_WGSL_RESOLVER_REACH_SUMMARY_H_

#include <cstddef>

#include "kest/lang/wgsl/sem/function.h"
#include "kest/utils/containers/hashmap.h"
#include "kest/utils/containers/hashset.h"
#include "kest/utils/containers/vector.h"

namespace kest::wgsl::resolver {

/// The summary of `root` and of everything it calls, directly or through callees: `own(function)`
/// gives what a function contributes itself, and `join(summary, callee_summary)` adds a callee's
/// into a caller's. Each function's summary is made once and kept in `memo`, so that asking every
/// entry point of a module costs one walk of its call graph, not one walk for each entry point.
/// The walk keeps its own stack: call chains can be far longer than the stack is deep.
template <typename SUMMARY, size_t N, typename OWN, typename JOIN>
SUMMARY SummaryOfReach(const sem::Function* root,
                       Hashmap<const sem::Function*, SUMMARY, N>& memo,
                       OWN&& own,
                       JOIN&& join) {
    if (auto found = memo.Get(root)) {
        return *found;
    }
    struct Step {
        const sem::Function* function;
        size_t next_callee;
        SUMMARY summary;
    };
    Vector<Step, 16> stack;
    // Only a broken call graph has a cycle; a callee met again on the way down adds nothing.
    Hashset<const sem::Function*, 16> on_stack;
    on_stack.Add(root);
    stack.Push(Step{root, 0, own(root)});
    SUMMARY result{};
    while (!stack.IsEmpty()) {
        Step& step = stack.Back();
        VectorRef<const sem::Function*> callees = step.function->DirectlyCalledFunctions();
        if (step.next_callee < callees.Length()) {
            const sem::Function* callee = callees[step.next_callee];
            auto found = memo.Get(callee);
            if (!found && on_stack.Add(callee)) {
                stack.Push(Step{callee, 0, own(callee)});
                continue;
            }
            step.next_callee++;
            if (found) {
                join(step.summary, *found);
            }
            continue;
        }
        result = step.summary;
        memo.Add(step.function, result);
        on_stack.Remove(step.function);
        stack.Pop();
    }
    return result;
}

}  // namespace kest::wgsl::resolver

#endif  // SRC_KEST_LANG_WGSL_RESOLVER_REACH_SUMMARY_H_
