// sem::Statement: construction and its parent statement.

#include "kest/lang/wgsl/sem/statement.h"

#include <memory>

#include "kest/lang/wgsl/sem/compound_statement.h"

namespace kest::sem {

Statement::Statement(const ast::Node* declaration,
                     const CompoundStatement* parent,
                     const sem::Function* function)
    : declaration_(declaration),
      parent_and_flags_(reinterpret_cast<uintptr_t>(parent)),
      function_or_severities_(reinterpret_cast<uintptr_t>(function)) {
    static_assert(alignof(CompoundStatement) > kFlagMask);
    static_assert(alignof(WithSeverities) > kFlagMask);
}

Statement::~Statement() {
    if ((parent_and_flags_ & kHasSeveritiesBit) != 0) {
        delete reinterpret_cast<WithSeverities*>(function_or_severities_);
    }
}

const sem::DiagnosticSeverities& Statement::DiagnosticSeverities() const {
    static const sem::DiagnosticSeverities kNone;
    if ((parent_and_flags_ & kHasSeveritiesBit) == 0) {
        return kNone;
    }
    return reinterpret_cast<const WithSeverities*>(function_or_severities_)->severities;
}

void Statement::SetDiagnosticSeverity(wgsl::DiagnosticRule rule,
                                      wgsl::DiagnosticSeverity severity) {
    if ((parent_and_flags_ & kHasSeveritiesBit) == 0) {
        auto* with = new WithSeverities{Function(), {}};
        function_or_severities_ = reinterpret_cast<uintptr_t>(with);
        parent_and_flags_ |= kHasSeveritiesBit;
    }
    reinterpret_cast<WithSeverities*>(function_or_severities_)->severities.Replace(rule, severity);
}

const Statement* Statement::ParentStatement() const {
    return Parent();
}

}  // namespace kest::sem
