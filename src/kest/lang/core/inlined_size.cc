// InlinedSizes: each function's size with its calls inlined, in one walk of the call graph; and
// the refusal past the budget.

#include "kest/lang/core/inlined_size.h"

#include <algorithm>
#include <string>

#include "kest/lang/core/unfolding_limits.h"

namespace kest::core {

uint32_t InlinedSizes::AddFunction(uint64_t own) {
    Function function;
    function.own = std::min(own, kMaxHeldInlinedSize);
    function.first_call = static_cast<uint32_t>(callees_.size());
    functions_.push_back(function);
    return static_cast<uint32_t>(functions_.size() - 1);
}

void InlinedSizes::AddCall(uint32_t callee) {
    callees_.push_back(callee);
    functions_.back().call_count++;
}

Slice<const uint32_t> InlinedSizes::Calls(uint32_t function) const {
    const Function& of = functions_[function];
    return Slice<const uint32_t>(callees_.data() + of.first_call, of.call_count, of.call_count);
}

uint64_t InlinedSizes::Of(uint32_t function) {
    // Callees before callers, without recursion: call chains are as long as a module's functions
    // are many. Each function is walked once; a frame holds the next call to look at.
    struct Frame {
        uint32_t function;
        uint32_t next_call;
    };
    std::vector<Frame> stack;
    const auto enter = [&](uint32_t index) {
        if (functions_[index].state == Function::State::kUnknown) {
            functions_[index].state = Function::State::kWalking;
            stack.push_back(Frame{index, 0});
        }
    };
    enter(function);
    while (!stack.empty()) {
        Frame& frame = stack.back();
        Function& caller = functions_[frame.function];
        if (frame.next_call < caller.call_count) {
            const uint32_t callee = callees_[caller.first_call + frame.next_call];
            frame.next_call++;
            enter(callee);
            continue;
        }
        uint64_t inlined = caller.own;
        for (uint32_t call = 0; call < caller.call_count; call++) {
            const Function& callee = functions_[callees_[caller.first_call + call]];
            if (callee.state == Function::State::kKnown) {
                inlined = std::min(inlined + callee.inlined, kMaxHeldInlinedSize);
            }
        }
        caller.inlined = inlined;
        caller.state = Function::State::kKnown;
        stack.pop_back();
    }
    return functions_[function].inlined;
}

InlinedSizes::Passed InlinedSizes::PassesBudget(uint32_t function, const UnfoldingBudget& budget) {
    if (Of(function) <= budget.Limit()) {
        return {};
    }
    // The module's budget, counted for this function alone.
    UnfoldingBudget alone = budget;
    if (!alone.Spend(Own(function))) {
        return {.passed = true};
    }
    const Slice<const uint32_t> calls = Calls(function);
    for (uint32_t call = 0; call < calls.Length(); call++) {
        if (!alone.Spend(Of(calls[call]))) {
            return {.passed = true, .at_call = call};
        }
    }
    // Not reached: the spending above adds up to the inlined size, held as it is.
    return {.passed = true,
            .at_call =
                calls.Length() == 0 ? std::nullopt : std::optional<uint32_t>(calls.Length() - 1)};
}

std::string InlinedSizeRefusal(std::string_view entry_point,
                               std::string_view callee,
                               uint64_t callee_inlined,
                               const UnfoldingBudget& budget,
                               std::string_view parts) {
    const std::string entry = "entry point '" + std::string(entry_point) + "'";
    if (callee.empty()) {
        return BudgetRefusal(entry + " inlines", entry + " inlines", "", parts, budget,
                             callee_inlined);
    }
    const std::string call = "'" + std::string(callee) + "'";
    return BudgetRefusal("the call of " + call + " in " + entry + " inlines", entry + " inlines",
                         "its call of " + call + ", which inlines", parts, budget, callee_inlined);
}

}  // namespace kest::core
