// CompoundAssignmentStatement: the syntax node of `lhs op= rhs;`.

#ifndef SRC_KEST_LANG_WGSL_AST_COMPOUND_ASSIGNMENT_STATEMENT_H_
#define SRC_KEST_LANG_WGSL_AST_COMPOUND_ASSIGNMENT_STATEMENT_H_

#include "kest/lang/core/binary_op.h"
#include "kest/lang/wgsl/ast/node_child.h"
#include "kest/lang/wgsl/ast/statement.h"

namespace kest::ast {

class Expression;

/// `lhs op= rhs;`.
class CompoundAssignmentStatement final : public Castable<CompoundAssignmentStatement, Statement> {
  public:
    KEST_CLASS_RECORD(kest::ast::CompoundAssignmentStatement);

    CompoundAssignmentStatement(NodeGeneration pid,
                                NodeID nid,
                                PackedRange range,
                                const Expression* lhs,
                                const Expression* rhs,
                                core::BinaryOp op);

    const CompoundAssignmentStatement* Clone(CloneContext& ctx) const;

    /// The operator in front of the equals sign. First: it takes the 4 bytes after the node's
    /// header.
    const core::BinaryOp op;
    const NodeChild<Expression, kFirstFieldOffset + 4> lhs;
    const NodeChild<Expression, kFirstFieldOffset + 8> rhs;

    /// Every member is trivially destructible: the arena need not run the destructor. Drop
    /// this when adding a member that is not.
    using SkipsDestructor = CompoundAssignmentStatement;
};

static_assert(sizeof(CompoundAssignmentStatement) == sizeof(Node) + 8,
              "the operator and the two sides take 12 bytes from the room after the header");

}  // namespace kest::ast

#endif  // SRC_KEST_LANG_WGSL_AST_COMPOUND_ASSIGNMENT_STATEMENT_H_
