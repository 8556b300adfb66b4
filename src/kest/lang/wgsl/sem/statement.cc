// sem::Statement: construction and its parent statement.

#include "kest/lang/wgsl/sem/statement.h"

#include <memory>

#include "kest/lang/wgsl/sem/compound_statement.h"

namespace kest::sem {

Statement::Statement(const ast::Node* declaration,
                     const CompoundStatement* parent,
                     const sem::Function* function)
    : declaration_(declaration),
      parent_and_unreachable_(reinterpret_cast<uintptr_t>(parent)),
      function_(function) {
    static_assert(alignof(CompoundStatement) > kUnreachableBit);
}

Statement::~Statement() = default;

const sem::DiagnosticSeverities& Statement::DiagnosticSeverities() const {
    static const sem::DiagnosticSeverities kNone;
    return severities_ != nullptr ? *severities_ : kNone;
}

void Statement::SetDiagnosticSeverity(wgsl::DiagnosticRule rule,
                                      wgsl::DiagnosticSeverity severity) {
    if (severities_ == nullptr) {
        severities_ = std::make_unique<sem::DiagnosticSeverities>();
    }
    severities_->Replace(rule, severity);
}

const Statement* Statement::ParentStatement() const {
    return Parent();
}

}  // namespace kest::sem
