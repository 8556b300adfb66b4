// sem::Expression: the statements out of its word's reach.

#include "kest/lang/wgsl/sem/expression.h"

#include "kest/lang/wgsl/ast/expression.h"
#include "kest/lang/wgsl/sem/statement.h"

namespace kest::sem {

// Checked here because the header only forward-declares Statement.
static_assert(alignof(Expression) >= 8 && alignof(Statement) >= 8,
              "the statement's word counts the distance in 8-byte steps");

// Runs while statement_ is initialized, before declaration_and_bits_ is set, so the declaration
// must come as an argument.
uint32_t Expression::EncodeFarStatement(const ast::Expression* declaration,
                                        const Statement* statement) {
    return StatementWord::EncodeFar(statement, declaration);
}

const Statement* Expression::FarStatement() const {
    // Declaration() masks off the derived class's low bits, giving the same pointer EncodeFar was
    // passed.
    return static_cast<const Statement*>(StatementWord::DecodeFar(statement_, Declaration()));
}

}  // namespace kest::sem
