// sem::BreakIfStatement: construction and its syntax node.

#include "kest/lang/wgsl/sem/break_if_statement.h"

#include "kest/lang/wgsl/ast/break_if_statement.h"

namespace kest::sem {

// Ties a `break if` to its syntax node. The constructor accepts nothing but an
// ast::BreakIfStatement, which is why Declaration can downcast the base's node without a check.
BreakIfStatement::BreakIfStatement(const ast::BreakIfStatement* declaration,
                                   const CompoundStatement* parent,
                                   const sem::Function* function)
    : Base(declaration, parent, function) {}

const ast::BreakIfStatement* BreakIfStatement::Declaration() const {
    return static_cast<const ast::BreakIfStatement*>(Base::Declaration());
}

}  // namespace kest::sem
