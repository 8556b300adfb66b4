// sem::Statement: construction and its parent statement.

#include "kest/lang/wgsl/sem/statement.h"

#include "kest/lang/wgsl/sem/compound_statement.h"

namespace kest::sem {

Statement::Statement(const ast::Node* declaration,
                     const CompoundStatement* parent,
                     const sem::Function* function)
    : declaration_(declaration), parent_(parent), function_(function) {}

Statement::~Statement() = default;

const Statement* Statement::ParentStatement() const {
    return parent_;
}

}  // namespace kest::sem
