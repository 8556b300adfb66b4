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

namespace kest::wgsl::resolver {

void Resolver::RegisterStore(const sem::ValueExpression* expr) {
    const sem::Variable* root = expr->RootIdentifier();
    if (root == nullptr) {
        return;
    }
    if (root->Is<sem::GlobalVariable>()) {
        CurrentAliasInfo().module_scope_writes.Add(root, expr);
    } else if (root->Is<sem::Parameter>()) {
        CurrentAliasInfo().parameter_writes.Add(root);
    }
}

Resolver::AliasAnalysisInfo& Resolver::CurrentAliasInfo() {
    if (alias_info_ == nullptr || alias_info_function_ != current_function_) {
        alias_info_ = alias_infos_.GetOrCreate(current_function_, [&] {
            alias_info_storage_.Push(std::make_unique<AliasAnalysisInfo>());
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
        if (callee.parameter_writes.Contains(parameter)) {
            if (auto other = argument_writes.Get(root)) {
                alias(argument, *other, nullptr);
                return false;
            }
            if (auto other = argument_reads.Get(root)) {
                alias(argument, *other, nullptr);
                return false;
            }
            if (auto other = callee.module_scope_reads.Get(root)) {
                alias(argument, *other, "read");
                return false;
            }
            if (auto other = callee.module_scope_writes.Get(root)) {
                alias(argument, *other, "write");
                return false;
            }
            argument_writes.Add(root, argument);
            if (root->Is<sem::GlobalVariable>()) {
                caller->module_scope_writes.Add(root, argument);
            } else if (root->Is<sem::Parameter>()) {
                caller->parameter_writes.Add(root);
            }
        } else if (callee.parameter_reads.Contains(parameter)) {
            if (auto other = argument_writes.Get(root)) {
                alias(argument, *other, nullptr);
                return false;
            }
            if (auto other = callee.module_scope_writes.Get(root)) {
                alias(argument, *other, "write");
                return false;
            }
            argument_reads.Add(root, argument);
            if (root->Is<sem::GlobalVariable>()) {
                caller->module_scope_reads.Add(root, argument);
            } else if (root->Is<sem::Parameter>()) {
                caller->parameter_reads.Add(root);
            }
        }
    }

    for (auto entry : callee.module_scope_reads) {
        caller->module_scope_reads.Add(entry.key, entry.value);
    }
    for (auto entry : callee.module_scope_writes) {
        caller->module_scope_writes.Add(entry.key, entry.value);
    }
    return true;
}

}  // namespace kest::wgsl::resolver
