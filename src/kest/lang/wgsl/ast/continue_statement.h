// ContinueStatement: the syntax node of `continue`.

#ifndef SRC_KEST_LANG_WGSL_AST_CONTINUE_STATEMENT_H_
#define SRC_KEST_LANG_WGSL_AST_CONTINUE_STATEMENT_H_

#include "kest/lang/wgsl/ast/statement.h"

namespace kest::ast {

/// `continue`.
class ContinueStatement final : public Castable<ContinueStatement, Statement> {
  public:
    KEST_CLASS_RECORD(kest::ast::ContinueStatement);

    ContinueStatement(NodeGeneration pid, NodeID nid, PackedRange range);

    const ContinueStatement* Clone(CloneContext& ctx) const;

    /// Every member is trivially destructible: the arena need not run the destructor. Drop
    /// this when adding a member that is not.
    using SkipsDestructor = ContinueStatement;
};

}  // namespace kest::ast

#endif  // SRC_KEST_LANG_WGSL_AST_CONTINUE_STATEMENT_H_
