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
};

}  // namespace kest::ast

#endif  // SRC_KEST_LANG_WGSL_AST_DISCARD_STATEMENT_H_
