// sem::WhileStatement: construction and its syntax node.

#include "kest/lang/wgsl/sem/while_statement.h"

#include "kest/lang/wgsl/ast/while_statement.h"

namespace kest::sem {

WhileStatement::WhileStatement(const ast::WhileStatement* declaration,
                               const CompoundStatement* parent,
                               const sem::Function* function)
    : Base(declaration, parent, function) {}

const ast::WhileStatement* WhileStatement::Declaration() const {
    return static_cast<const ast::WhileStatement*>(Base::Declaration());
}

}  // namespace kest::sem
