// sem::LoopStatement and LoopContinuingBlockStatement: construction checks.

#include "kest/lang/wgsl/sem/loop_statement.h"

#include "kest/lang/wgsl/ast/block_statement.h"
#include "kest/lang/wgsl/ast/loop_statement.h"
#include "kest/utils/ice/ice.h"

namespace kest::sem {

// Hands the syntax node, parent and function of a loop or of its continuing block to the base
// class, then asserts that parent and function are set, as WGSL has neither outside a function
// body.
LoopStatement::LoopStatement(const ast::LoopStatement* declaration,
                             const CompoundStatement* parent,
                             const sem::Function* function)
    : Base(declaration, parent, function) {
    KEST_ASSERT(parent);
    KEST_ASSERT(function);
}

LoopContinuingBlockStatement::LoopContinuingBlockStatement(const ast::BlockStatement* declaration,
                                                           const CompoundStatement* parent,
                                                           const sem::Function* function)
    : Base(declaration, parent, function) {
    // Runs after the base constructor, which has by then received both pointers unchecked.
    KEST_ASSERT(parent);
    KEST_ASSERT(function);
}

}  // namespace kest::sem
