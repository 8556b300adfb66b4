// The validator's whole-module checks of what each entry point reaches, with call-chain notes.
#include "kest/lang/wgsl/resolver/validator.h"

#include <cstddef>
#include <string>
#include <utility>

#include "kest/lang/wgsl/ast/call_expression.h"
#include "kest/lang/wgsl/ast/expression.h"
#include "kest/lang/wgsl/ast/function.h"
#include "kest/lang/wgsl/ast/identifier.h"
#include "kest/lang/wgsl/ast/variable.h"
#include "kest/lang/wgsl/resolver/reach_summary.h"
#include "kest/lang/wgsl/sem/builtin_fn.h"
#include "kest/lang/wgsl/sem/call.h"
#include "kest/lang/wgsl/sem/function.h"
#include "kest/lang/wgsl/sem/global_variable.h"
#include "kest/lang/wgsl/sem/statement.h"
#include "kest/lang/wgsl/sem/variable_user.h"
#include "kest/utils/containers/hashset.h"
#include "kest/utils/ice/ice.h"

namespace kest::wgsl::resolver {

namespace {

std::string NameOf(const sem::Function* function) {
    return function->Declaration()->name->symbol.Name();
}

/// Whether a module-scope variable of `address_space` may be used by an entry point of `stage`.
bool AddressSpaceAllowedIn(core::AddressSpace address_space, ast::PipelineStage stage) {
    switch (stage) {
        case ast::PipelineStage::kVertex:
            return address_space != core::AddressSpace::kWorkgroup &&
                   address_space != core::AddressSpace::kPixelLocal;
        case ast::PipelineStage::kFragment:
            return address_space != core::AddressSpace::kWorkgroup;
        case ast::PipelineStage::kCompute:
            return address_space != core::AddressSpace::kPixelLocal;
        case ast::PipelineStage::kNone:
            break;
    }
    return true;
}

}  // namespace

void Validator::TraverseCallChain(const sem::Function* from,
                                  const sem::Function* to,
                                  const std::function<void(const sem::Function*)>& callback) const {
    // The functions that reach `to`, found up its call sites; then down from `from`, each step to
    // the first function called that is one of them. Each function is looked at once, where
    // asking each callee's list of callees whether it holds `to` made the lists of the whole
    // chain.
    Hashset<const sem::Function*, 16> reaching;
    reaching.Add(to);
    Vector<const sem::Function*, 16> pending;
    pending.Push(to);
    while (!pending.IsEmpty()) {
        for (const sem::Call* call_site : pending.Pop()->CallSites()) {
            const sem::Statement* statement = call_site->Stmt();
            const sem::Function* caller = statement != nullptr ? statement->Function() : nullptr;
            if (caller != nullptr && reaching.Add(caller)) {
                pending.Push(caller);
            }
        }
    }
    Vector<const sem::Function*, 16> path;
    const sem::Function* at = from;
    do {
        const sem::Function* next = nullptr;
        for (const sem::Function* callee : at->DirectlyCalledFunctions()) {
            if (reaching.Contains(callee)) {
                next = callee;
                break;
            }
        }
        if (next == nullptr) {
            KEST_ICE << "TraverseCallChain() 'from' does not transitively call 'to'";
            return;
        }
        path.Push(next);
        at = next;
    } while (at != to);
    for (size_t i = path.Length(); i > 0; i--) {
        callback(path[i - 1]);
    }
}

void Validator::AddCallChainNotes(const sem::Function* function,
                                  const sem::Function* entry_point) const {
    if (function == entry_point) {
        return;
    }
    TraverseCallChain(entry_point, function, [&](const sem::Function* caller) {
        AddNote("called by function '" + NameOf(caller) + "'", caller->Declaration()->source);
    });
    AddNote("called by entry point '" + NameOf(entry_point) + "'",
            entry_point->Declaration()->source);
}

bool Validator::PipelineStageUses(VectorRef<sem::Function*> entry_points) const {
    // Whether a function's own uses suit a stage depends on the function and the stage alone, so
    // a function that passed for one entry point passes for every other of the same stage, and
    // so does everything it calls: the walk of a later entry point of that stage stops there.
    // Each function is then walked once for each stage, however many entry points reach it.
    Hashset<std::pair<const sem::Function*, ast::PipelineStage>, 16> passed;
    struct Step {
        const sem::Function* function;
        size_t next_callee;
    };
    Vector<Step, 16> stack;
    for (const sem::Function* entry_point : entry_points) {
        if (!PipelineStageUsesOf(entry_point, entry_point)) {
            return false;
        }
        const ast::PipelineStage stage = entry_point->Declaration()->PipelineStage();
        // Depth first over the calls, each callee before what it calls.
        stack.Push(Step{entry_point, 0});
        while (!stack.IsEmpty()) {
            Step& step = stack.Back();
            VectorRef<const sem::Function*> callees = step.function->DirectlyCalledFunctions();
            if (step.next_callee == callees.Length()) {
                stack.Pop();
                continue;
            }
            const sem::Function* callee = callees[step.next_callee++];
            if (!passed.Add(std::make_pair(callee, stage))) {
                continue;
            }
            if (!PipelineStageUsesOf(entry_point, callee)) {
                return false;
            }
            stack.Push(Step{callee, 0});
        }
    }
    return true;
}

bool Validator::PipelineStageUsesOf(const sem::Function* entry_point,
                                    const sem::Function* function) const {
    const ast::PipelineStage stage = entry_point->Declaration()->PipelineStage();
    const std::string stage_name(ast::ToString(stage));

    for (const sem::GlobalVariable* global : function->DirectlyReferencedGlobals()) {
        if (AddressSpaceAllowedIn(global->AddressSpace(), stage)) {
            continue;
        }
        // The use in this function's own body; a variable named only outside any statement of
        // it is reported at the function.
        const ast::Node* use = function->Declaration();
        for (const sem::VariableUser* user : global->Users()) {
            if (user->Stmt() != nullptr && user->Stmt()->Function() == function) {
                use = user->Declaration();
                break;
            }
        }
        AddError("var with '" + std::string(core::ToString(global->AddressSpace())) +
                     "' address space cannot be used by " + stage_name + " pipeline stage",
                 use->source);
        AddNote("variable is declared here", global->Declaration()->source);
        AddCallChainNotes(function, entry_point);
        return false;
    }

    const uint64_t stage_bit = uint64_t{1} << static_cast<uint64_t>(stage);
    for (const sem::BuiltinFn* builtin : function->DirectlyCalledBuiltins()) {
        if ((builtin->SupportedStages() & stage_bit) != 0) {
            continue;
        }
        const ast::Node* call_site = function->Declaration();
        for (const sem::Call* call : function->DirectCalls()) {
            if (call->Target() == builtin) {
                call_site = call->Declaration();
                break;
            }
        }
        AddError("built-in cannot be used by " + stage_name + " pipeline stage", call_site->source);
        AddCallChainNotes(function, entry_point);
        return false;
    }

    if (stage != ast::PipelineStage::kFragment && function->DiscardStatement() != nullptr) {
        AddError("discard statement cannot be used in " + stage_name + " pipeline stage",
                 function->DiscardStatement()->Declaration()->source);
        AddCallChainNotes(function, entry_point);
        return false;
    }
    return true;
}

bool Validator::UniqueModuleScopeVariables(VectorRef<sem::Function*> entry_points) const {
    // For each space, the one variable a function reaches, or whether it reaches several: worked
    // out once for each function, however many entry points reach it. Only an entry point that
    // reaches several is walked for the error's notes.
    struct Reached {
        const sem::GlobalVariable* one = nullptr;
        bool several = false;

        void Add(const sem::GlobalVariable* global) {
            several = several || (one != nullptr && one != global);
            one = one != nullptr ? one : global;
        }
    };
    struct Spaces {
        Reached push_constant;
        Reached pixel_local;
    };
    auto join = [](Reached& reached, const Reached& callee) {
        reached.several = reached.several || callee.several;
        if (callee.one != nullptr) {
            reached.Add(callee.one);
        }
    };
    Hashmap<const sem::Function*, Spaces, 8> memo;
    for (const sem::Function* entry_point : entry_points) {
        const Spaces spaces = SummaryOfReach(
            entry_point, memo,
            [](const sem::Function* function) {
                Spaces own;
                for (const sem::GlobalVariable* global : function->DirectlyReferencedGlobals()) {
                    if (global->AddressSpace() == core::AddressSpace::kPushConstant) {
                        own.push_constant.Add(global);
                    } else if (global->AddressSpace() == core::AddressSpace::kPixelLocal) {
                        own.pixel_local.Add(global);
                    }
                }
                return own;
            },
            [&](Spaces& spaces, const Spaces& callee) {
                join(spaces.push_constant, callee.push_constant);
                join(spaces.pixel_local, callee.pixel_local);
            });
        if ((spaces.push_constant.several &&
             !UniqueModuleScopeVariablesOfSpace(entry_point, core::AddressSpace::kPushConstant)) ||
            (spaces.pixel_local.several &&
             !UniqueModuleScopeVariablesOfSpace(entry_point, core::AddressSpace::kPixelLocal))) {
            return false;
        }
    }
    return true;
}

bool Validator::UniqueModuleScopeVariablesOfSpace(const sem::Function* entry_point,
                                                  core::AddressSpace address_space) const {
    // The globals of the entry point's calls are among its own transitive globals: without two
    // of the space there, the walk below cannot meet two.
    size_t reached = 0;
    for (const sem::GlobalVariable* global : entry_point->TransitivelyReferencedPipelineGlobals()) {
        reached += global->AddressSpace() == address_space;
    }
    if (reached < 2) {
        return true;
    }
    const std::string space(core::ToString(address_space));
    const sem::GlobalVariable* seen = nullptr;
    const sem::Function* seen_in = nullptr;

    auto check = [&](const sem::Function* function) {
        for (const sem::GlobalVariable* global : function->DirectlyReferencedGlobals()) {
            if (global->AddressSpace() != address_space || global == seen) {
                continue;
            }
            if (seen == nullptr) {
                seen = global;
                seen_in = function;
                continue;
            }
            AddError("entry point '" + NameOf(entry_point) + "' uses two different '" + space +
                         "' variables.",
                     entry_point->Declaration()->source);
            AddNote("first '" + space + "' variable declaration is here",
                    global->Declaration()->source);
            AddCallChainNotes(function, entry_point);
            AddNote("second '" + space + "' variable declaration is here",
                    seen->Declaration()->source);
            AddCallChainNotes(seen_in, entry_point);
            return false;
        }
        return true;
    };

    if (!check(entry_point)) {
        return false;
    }
    for (const sem::Function* function : entry_point->TransitivelyCalledFunctions()) {
        if (!check(function)) {
            return false;
        }
    }
    return true;
}

}  // namespace kest::wgsl::resolver
