// ast::Statement: the base of every statement node.

#ifndef SRC_KEST_LANG_WGSL_AST_STATEMENT_H_
#define SRC_KEST_LANG_WGSL_AST_STATEMENT_H_

#include "kest/lang/wgsl/ast/node.h"

namespace kest::ast {

/// The base of every statement.
class Statement : public Castable<Statement, Node> {
  public:
    KEST_CLASS_RECORD(kest::ast::Statement);

    /// Clones through the node's class operations (see Node::Clone).
    const Statement* Clone(CloneContext& ctx) const {
        return static_cast<const Statement*>(Node::Clone(ctx));
    }

    /// The kind of statement in words, by its exact class ("if statement", "function call", ...;
    /// "statement" for the kinds without a name of their own).
    const char* Name() const;

  protected:
    Statement(NodeGeneration pid, NodeID nid, PackedRange range) : Base(pid, nid, range) {}
    /// For classes whose constructors take the generation itself (see Node).
    Statement(GenerationID pid, NodeID nid, const Source& src);
};

}  // namespace kest::ast

#endif  // SRC_KEST_LANG_WGSL_AST_STATEMENT_H_
