// ReturnStatement: the syntax node of `return;` and `return value;`.

#ifndef SRC_KEST_LANG_WGSL_AST_RETURN_STATEMENT_H_
#define SRC_KEST_LANG_WGSL_AST_RETURN_STATEMENT_H_

#include "kest/lang/wgsl/ast/statement.h"

namespace kest::ast {

class Expression;

/// `return;` or `return value;`.
class ReturnStatement final : public Castable<ReturnStatement, Statement> {
  public:
    KEST_CLASS_RECORD(kest::ast::ReturnStatement);

    ReturnStatement(NodeGeneration pid, NodeID nid, PackedRange range);
    ReturnStatement(NodeGeneration pid, NodeID nid, PackedRange range, const Expression* value);

    const ReturnStatement* Clone(CloneContext& ctx) const;

    /// Null when the return carries no value.
    const Expression* const value;

    /// Every member is trivially destructible: the arena need not run the destructor. Drop
    /// this when adding a member that is not.
    using SkipsDestructor = ReturnStatement;
};

}  // namespace kest::ast

#endif  // SRC_KEST_LANG_WGSL_AST_RETURN_STATEMENT_H_
