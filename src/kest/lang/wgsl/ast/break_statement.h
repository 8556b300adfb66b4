// BreakStatement: the syntax node of `break`.

#ifndef SRC_KEST_LANG_WGSL_AST_BREAK_STATEMENT_H_
#define SRC_KEST_LANG_WGSL_AST_BREAK_STATEMENT_H_

#include "kest/lang/wgsl/ast/statement.h"

namespace kest::ast {

/// `break`.
class BreakStatement final : public Castable<BreakStatement, Statement> {
  public:
    KEST_CLASS_RECORD(kest::ast::BreakStatement);

    BreakStatement(NodeGeneration pid, NodeID nid, PackedRange range);

    const BreakStatement* Clone(CloneContext& ctx) const;

    /// Every member is trivially destructible: the arena need not run the destructor. Drop
    /// this when adding a member that is not.
    using SkipsDestructor = BreakStatement;
};

}  // namespace kest::ast

#endif  // SRC_KEST_LANG_WGSL_AST_BREAK_STATEMENT_H_
