// The semantic block statements: construction checks and their syntax nodes.

#include "kest/lang/wgsl/sem/block_statement.h"

#include "kest/lang/wgsl/ast/block_statement.h"
#include "kest/lang/wgsl/ast/function.h"
#include "kest/lang/wgsl/sem/function.h"
#include "kest/utils/ice/ice.h"

namespace kest::sem {

namespace {

// Builds the semantic nodes for blocks and finds their syntax nodes again. BodyOf walks from a
// semantic function to the body in its declaration, so a function body needs nothing but the
// function, and it yields null when the function or its declaration is null. Plain and loop blocks
// are handed their syntax node and parent instead, and a loop block also asserts that it has a
// parent and a function.
const ast::BlockStatement* BodyOf(const sem::Function* function) {
    const ast::Function* declaration = function ? function->Declaration() : nullptr;
    return declaration ? declaration->body : nullptr;
}

}  // namespace

BlockStatement::BlockStatement(const ast::BlockStatement* declaration,
                               const CompoundStatement* parent,
                               const sem::Function* function)
    : Base(declaration, parent, function) {}

const ast::BlockStatement* BlockStatement::Declaration() const {
    const ast::Node* declaration = Base::Declaration();
    // Class records are compared by address, so a node of a class derived from ast::BlockStatement
    // gives null as well.
    if (declaration != nullptr &&
        &declaration->ClassRecord() == &ClassInfo::Of<ast::BlockStatement>()) {
        return static_cast<const ast::BlockStatement*>(declaration);
    }
    return nullptr;
}

FunctionBlockStatement::FunctionBlockStatement(const sem::Function* function)
    : Base(BodyOf(function), /* parent */ nullptr, function) {}

LoopBlockStatement::LoopBlockStatement(const ast::BlockStatement* declaration,
                                       const CompoundStatement* parent,
                                       const sem::Function* function)
    : Base(declaration, parent, function) {
    KEST_ASSERT(parent);
    KEST_ASSERT(function);
}

}  // namespace kest::sem
