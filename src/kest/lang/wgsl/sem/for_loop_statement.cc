// sem::ForLoopStatement: construction and its syntax node.

#include "kest/lang/wgsl/sem/for_loop_statement.h"

#include "kest/lang/wgsl/ast/for_loop_statement.h"

namespace kest::sem {

// Hands the loop's syntax node to the base and reads it back as its own type; the condition stays
// null until SetCondition().
ForLoopStatement::ForLoopStatement(const ast::ForLoopStatement* declaration,
                                   const CompoundStatement* parent,
                                   const sem::Function* function)
    : Base(declaration, parent, function) {}

const ast::ForLoopStatement* ForLoopStatement::Declaration() const {
    // The cast is unchecked: it relies on the constructor taking only an ast::ForLoopStatement,
    // and needs that class's full definition, which the header just forward-declares.
    return static_cast<const ast::ForLoopStatement*>(Base::Declaration());
}

}  // namespace kest::sem
