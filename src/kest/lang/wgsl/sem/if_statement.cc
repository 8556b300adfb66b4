// sem::IfStatement: construction and its syntax node.

#include "kest/lang/wgsl/sem/if_statement.h"

#include "kest/lang/wgsl/ast/if_statement.h"

namespace kest::sem {

// Builds an `if` statement node without its condition, which SetCondition supplies later, and
// gives back its syntax node under the exact type.
IfStatement::IfStatement(const ast::IfStatement* declaration,
                         const CompoundStatement* parent,
                         const sem::Function* function)
    : Base(declaration, parent, function) {}

const ast::IfStatement* IfStatement::Declaration() const {
    // The constructor takes an ast::IfStatement, so this downcast holds.
    return static_cast<const ast::IfStatement*>(Base::Declaration());
}

}  // namespace kest::sem
