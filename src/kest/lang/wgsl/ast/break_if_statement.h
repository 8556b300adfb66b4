// BreakIfStatement: the syntax node of `break if condition;` ending a continuing block.

#ifndef SRC_KEST_LANG_WGSL_AST_BREAK_IF_STATEMENT_H_
#define SRC_KEST_LANG_WGSL_AST_BREAK_IF_STATEMENT_H_

#include "kest/lang/wgsl/ast/statement.h"

namespace kest::ast {

class Expression;

/// `break if condition;`, the last statement of a continuing block.
class BreakIfStatement final : public Castable<BreakIfStatement, Statement> {
  public:
    KEST_CLASS_RECORD(kest::ast::BreakIfStatement);

    BreakIfStatement(NodeGeneration pid,
                     NodeID nid,
                     PackedRange range,
                     const Expression* condition);

    const BreakIfStatement* Clone(CloneContext& ctx) const;

    const Expression* const condition;

    /// Every member is trivially destructible: the arena need not run the destructor. Drop
    /// this when adding a member that is not.
    using SkipsDestructor = BreakIfStatement;
};

}  // namespace kest::ast

#endif  // SRC_KEST_LANG_WGSL_AST_BREAK_IF_STATEMENT_H_
