// IncrementDecrementStatement: the syntax node of `lhs++;` and `lhs--;`.

#ifndef SRC_KEST_LANG_WGSL_AST_INCREMENT_DECREMENT_STATEMENT_H_
#define SRC_KEST_LANG_WGSL_AST_INCREMENT_DECREMENT_STATEMENT_H_

#include "kest/lang/wgsl/ast/statement.h"

namespace kest::ast {

class Expression;

/// `lhs++;` or `lhs--;`.
class IncrementDecrementStatement final : public Castable<IncrementDecrementStatement, Statement> {
  public:
    KEST_CLASS_RECORD(kest::ast::IncrementDecrementStatement);

    IncrementDecrementStatement(NodeGeneration pid,
                                NodeID nid,
                                PackedRange range,
                                const Expression* lhs,
                                bool increment);

    const IncrementDecrementStatement* Clone(CloneContext& ctx) const;

    /// True for `++`, false for `--`. First: it takes the 4 bytes after the node's header.
    const bool increment;
    const Expression* const lhs;

    /// Every member is trivially destructible: the arena need not run the destructor. Drop
    /// this when adding a member that is not.
    using SkipsDestructor = IncrementDecrementStatement;
};

}  // namespace kest::ast

#endif  // SRC_KEST_LANG_WGSL_AST_INCREMENT_DECREMENT_STATEMENT_H_
