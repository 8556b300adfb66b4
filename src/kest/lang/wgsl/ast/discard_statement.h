// DiscardStatement: the syntax node of `discard`.

#ifndef SRC_KEST_LANG_WGSL_AST_DISCARD_STATEMENT_H_
#define SRC_KEST_LANG_WGSL_AST_DISCARD_STATEMENT_H_

#include "kest/lang/wgsl/ast/statement.h"

namespace kest::ast {

/// `discard`.
class DiscardStatement final : public Castable<DiscardStatement, Statement> {
  public:
    KEST_CLASS_RECORD(kest::ast::DiscardStatement);

    DiscardStatement(NodeGeneration pid, NodeID nid, PackedRange range);

    const DiscardStatement* Clone(CloneContext& ctx) const;

    /// Every member is trivially destructible: the arena need not run the destructor. Drop
    /// this when adding a member that is not.
    using SkipsDestructor = DiscardStatement;
};

}  // namespace kest::ast

#endif  // SRC_KEST_LANG_WGSL_AST_DISCARD_STATEMENT_H_
