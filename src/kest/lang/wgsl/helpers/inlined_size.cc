// CheckInlinedSize: the expressions and statements of each function, as the resolver counted
// them, and its calls, then the entry points' inlined sizes against the program's budget.

#include "kest/lang/wgsl/helpers/inlined_size.h"

#include <optional>
#include <string>

#include "kest/lang/core/inlined_size.h"
#include "kest/lang/core/unfolding_limits.h"
#include "kest/lang/wgsl/ast/call_expression.h"
#include "kest/lang/wgsl/ast/function.h"
#include "kest/lang/wgsl/ast/identifier.h"
#include "kest/lang/wgsl/ast/module.h"
#include "kest/lang/wgsl/program/program.h"
#include "kest/lang/wgsl/sem/call.h"
#include "kest/lang/wgsl/sem/function.h"
#include "kest/utils/containers/hashmap.h"
#include "kest/utils/containers/vector.h"
#include "kest/utils/diagnostic/diagnostic.h"

namespace kest::wgsl {

// Numbers the module's functions in declaration order, hands each one's own count and its calls to
// `sizes`, then tests the entry points in turn and stops at the first that passes the budget. That
// one gives the single error, placed at the call where the count passed the budget, or at the
// entry point's declaration if no call is to blame. `functions`, `index` and `sizes` must agree on
// the numbering throughout. A program without a syntax tree is accepted.
bool CheckInlinedSize(const Program& program, diag::List& diagnostics) {
    if (program.AST() == nullptr) {
        return true;
    }
    const sem::Info& sem = program.Sem();
    Vector<const sem::Function*, 32> functions;
    Hashmap<const sem::Function*, uint32_t, 32> index;
    for (const ast::Function* declaration : program.AST()->functions) {
        if (const sem::Function* function = sem.Get(declaration)) {
            // The length is read before the push, so the number stored is the position the
            // function is about to take. The list is completed before calls are recorded, since a
            // WGSL function may call one declared further down.
            index.Add(function, static_cast<uint32_t>(functions.Length()));
            functions.Push(function);
        }
    }
    core::InlinedSizes sizes;
    for (size_t i = 0; i < functions.Length(); i++) {
        sizes.AddFunction(functions[i]->ExpressionsAndStatements());
        for (const sem::Call* call : functions[i]->DirectCalls()) {
            // A builtin is not a sem::Function and adds no call here. AddCall is given only the
            // callee, so a function's calls are recorded right after its own AddFunction.
            if (auto* target = call->Target()->As<sem::Function>()) {
                if (auto found = index.Get(target)) {
                    sizes.AddCall(*found);
                }
            }
        }
    }
    core::UnfoldingBudget budget(
        core::kMaxInlinedExpressionsAndStatements, core::kInlinedExpressionsAndStatementsPerNode,
        program.ASTNodes().Count(), core::kSyntaxTreeNodes, "each entry point alone");
    for (uint32_t i = 0; i < functions.Length(); i++) {
        const ast::Function* declaration = functions[i]->Declaration();
        if (!declaration->IsEntryPoint()) {
            continue;
        }
        const core::InlinedSizes::Passed passed = sizes.PassesBudget(i, budget);
        if (!passed.passed) {
            continue;
        }
        // The call is found among the function's direct calls, which are its call sites in the
        // same order, builtins among them.
        Source source = declaration->source;
        std::string callee;
        uint64_t callee_inlined = sizes.Own(i);
        if (passed.at_call) {
            uint32_t user_calls = 0;
            for (const sem::Call* call : functions[i]->DirectCalls()) {
                auto* target = call->Target()->As<sem::Function>();
                if (target == nullptr || !index.Contains(target)) {
                    continue;
                }
                // `at_call` counts only the calls given to AddCall, so this loop skips the same
                // targets as the one above. With calls of `min`, `a` and `b` in that order, an
                // `at_call` of 1 means `b`.
                if (user_calls++ == *passed.at_call) {
                    callee = target->Declaration()->name->symbol.Name();
                    callee_inlined = sizes.Of(*index.Get(target));
                    source = call->Declaration()->source;
                    break;
                }
            }
        }
        diagnostics.AddError(
            diag::System::Writer,
            core::InlinedSizeRefusal(declaration->name->symbol.Name(), callee, callee_inlined,
                                     budget, "expressions and statements"),
            source);
        return false;
    }
    return true;
}

}  // namespace kest::wgsl
