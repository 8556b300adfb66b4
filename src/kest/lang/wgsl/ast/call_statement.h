// CallStatement: the syntax node of a call whose result is not used.

#ifndef SRC_KEST_LANG_WGSL_AST_CALL_STATEMENT_H_
#define SRC_KEST_LANG_WGSL_AST_CALL_STATEMENT_H_

#include "kest/lang/wgsl/ast/statement.h"

namespace kest::ast {

class CallExpression;

/// A call whose result is not used.
class CallStatement final : public Castable<CallStatement, Statement> {
  public:
    KEST_CLASS_RECORD(kest::ast::CallStatement);

    CallStatement(NodeGeneration pid, NodeID nid, PackedRange range, const CallExpression* expr);

    const CallStatement* Clone(CloneContext& ctx) const;

    const CallExpression* const expr;

    /// Every member is trivially destructible: the arena need not run the destructor. Drop
    /// this when adding a member that is not.
    using SkipsDestructor = CallStatement;
};

}  // namespace kest::ast

#endif  // SRC_KEST_LANG_WGSL_AST_CALL_STATEMENT_H_
