// The check that a call passes no pointer aliasing another argument or a variable the callee uses.
#include <memory>
#include <utility>

#include "kest/lang/core/type/pointer.h"
#include "kest/lang/wgsl/ast/call_expression.h"
#include "kest/lang/wgsl/ast/disable_validation_attribute.h"
#include "kest/lang/wgsl/ast/function.h"
#include "kest/lang/wgsl/ast/identifier.h"
#include "kest/lang/wgsl/resolver/resolver.h"
#include "kest/lang/wgsl/sem/call.h"
#include "kest/lang/wgsl/sem/function.h"
#include "kest/lang/wgsl/sem/global_variable.h"
#include "kest/lang/wgsl/sem/parameter.h"
#include "kest/lang/wgsl/sem/statement.h"
#include "kest/utils/containers/hashset.h"
#include "kest/utils/containers/vector.h"

namespace kest::wgsl::resolver {

void Resolver::RegisterStore(const sem::ValueExpression* expr) {
    const sem::Variable* root = expr->RootIdentifier();
    if (root == nullptr) {
        return;
    }
    if (root->Is<sem::GlobalVariable>()) {
        RecordModuleScopeAccess(CurrentAliasInfo(), root, expr, /* write */ true);
    } else if (root->Is<sem::Parameter>()) {
        CurrentAliasInfo().parameter_writes.Add(root);
    }
}

void Resolver::RecordModuleScopeAccess(AliasAnalysisInfo& info,
                                       const sem::Variable* global,
                                       const sem::ValueExpression* expression,
                                       bool write) {
    const ModuleScopeAccess access{expression, static_cast<uint32_t>(info.callees.Length())};
    (write ? info.module_scope_writes : info.module_scope_reads).Add(global, access);
    // The records are made in order, so the first to access a variable keeps the lowest order.
    first_module_scope_access_[write].Add(global, info.order);
}

const sem::ValueExpression* Resolver::FirstModuleScopeAccess(const AliasAnalysisInfo& info,
                                                             const sem::Variable* global,
                                                             bool write) {
    // A record made before the first that accesses the variable reaches no access of it, as
    // everything a function calls was resolved before it.
    auto first = first_module_scope_access_[write].Get(global);
    if (!first || *first > info.order) {
        return nullptr;
    }
    const uint32_t lowest = *first;
    // Depth first over the callees in the order of their first calls, each callee before the
    // body's own access when it was called first, with its own stack: a callee walked without
    // finding one is not walked again.
    struct Step {
        const AliasAnalysisInfo* info;
        const ModuleScopeAccess* own;
        size_t next_callee;
    };
    auto step_of = [&](const AliasAnalysisInfo* of) {
        return Step{of, (write ? of->module_scope_writes : of->module_scope_reads).Get(global), 0};
    };
    Hashset<const AliasAnalysisInfo*, 8> walked;
    Vector<Step, 16> stack;
    stack.Push(step_of(&info));
    while (!stack.IsEmpty()) {
        Step& step = stack.Back();
        const size_t callees_first =
            step.own != nullptr ? step.own->callees_before : step.info->callees.Length();
        if (step.next_callee < callees_first) {
            const AliasAnalysisInfo* callee = step.info->callees[step.next_callee++];
            if (callee->order >= lowest && walked.Add(callee)) {
                stack.Push(step_of(callee));
            }
            continue;
        }
        if (step.own != nullptr) {
            return step.own->expression;
        }
        stack.Pop();
    }
    return nullptr;
}

Resolver::AliasAnalysisInfo& Resolver::CurrentAliasInfo() {
    if (alias_info_ == nullptr || alias_info_function_ != current_function_) {
        alias_info_ = alias_infos_.GetOrCreate(current_function_, [&] {
            alias_info_storage_.Push(std::make_unique<AliasAnalysisInfo>());
            alias_info_storage_.Back()->order =
                static_cast<uint32_t>(alias_info_storage_.Length() - 1);
            return alias_info_storage_.Back().get();
        });
        alias_info_function_ = current_function_;
    }
    return *alias_info_;
}

bool Resolver::AliasAnalysis(const sem::Call* call) {
    auto* target = call->Target()->As<sem::Function>();
    if (target == nullptr) {
        return true;
    }
    if (validator_.IsValidationDisabled(target->Declaration()->attributes,
                                        ast::ValidationKind::kIgnorePointerAliasing)) {
        return true;
    }

    // A callee without a record reads and writes no module-scope variable and no parameter, so
    // nothing can alias, and the caller needs no record for it.
    auto record = alias_infos_.Get(target);
    const AliasAnalysisInfo* found = record ? *record : nullptr;
    if (found == nullptr) {
        return true;
    }
    AliasAnalysisInfo* caller = &CurrentAliasInfo();
    if (found == caller) {
        return true;
    }
    const AliasAnalysisInfo& callee = *found;

    Hashmap<const sem::Variable*, const sem::ValueExpression*, 4> argument_writes;
    Hashmap<const sem::Variable*, const sem::ValueExpression*, 4> argument_reads;

    // Reports that `argument` aliases `other`: another argument, or a module-scope access.
    auto alias = [&](const sem::ValueExpression* argument, const sem::ValueExpression* other,
                     const char* access) {
        AddError("invalid aliased pointer argument", argument->Declaration()->source);
        if (access == nullptr) {
            AddNote("aliases with another argument passed here", other->Declaration()->source);
            return;
        }
        std::string function_name;
        if (const sem::Statement* statement = other->Stmt()) {
            if (const sem::Function* function = statement->Function()) {
                function_name = function->Declaration()->name->symbol.Name();
            }
        }
        AddNote("aliases with module-scope variable " + std::string(access) + " in '" +
                    function_name + "'",
                other->Declaration()->source);
    };

    VectorRef<const sem::ValueExpression*> args = call->Arguments();
    VectorRef<const sem::Parameter*> parameters = target->Parameters();
    for (size_t i = 0; i < args.Length() && i < parameters.Length(); i++) {
        const sem::ValueExpression* argument = args[i];
        if (!argument->Type()->Is<core::type::Pointer>()) {
            continue;
        }
        const sem::Variable* root = argument->RootIdentifier();
        const sem::Parameter* parameter = parameters[i];
        if (root == nullptr) {
            continue;
        }
        // Only module-scope variables are among the accesses of the callee's body and callees.
        const bool global = root->Is<sem::GlobalVariable>();
        if (callee.parameter_writes.Contains(parameter)) {
            if (auto other = argument_writes.Get(root)) {
                alias(argument, *other, nullptr);
                return false;
            }
            if (auto other = argument_reads.Get(root)) {
                alias(argument, *other, nullptr);
                return false;
            }
            if (global) {
                if (auto* other = FirstModuleScopeAccess(callee, root, /* write */ false)) {
                    alias(argument, other, "read");
                    return false;
                }
                if (auto* other = FirstModuleScopeAccess(callee, root, /* write */ true)) {
                    alias(argument, other, "write");
                    return false;
                }
            }
            argument_writes.Add(root, argument);
            if (global) {
                RecordModuleScopeAccess(*caller, root, argument, /* write */ true);
            } else if (root->Is<sem::Parameter>()) {
                caller->parameter_writes.Add(root);
            }
        } else if (callee.parameter_reads.Contains(parameter)) {
            if (auto other = argument_writes.Get(root)) {
                alias(argument, *other, nullptr);
                return false;
            }
            if (global) {
                if (auto* other = FirstModuleScopeAccess(callee, root, /* write */ true)) {
                    alias(argument, other, "write");
                    return false;
                }
            }
            argument_reads.Add(root, argument);
            if (global) {
                RecordModuleScopeAccess(*caller, root, argument, /* write */ false);
            } else if (root->Is<sem::Parameter>()) {
                caller->parameter_reads.Add(root);
            }
        }
    }

    // The callee's accesses are the caller's too, after those of its arguments.
    caller->callees.Add(&callee);
    return true;
}

}  // namespace kest::wgsl::resolver
