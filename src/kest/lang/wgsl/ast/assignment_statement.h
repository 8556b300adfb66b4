// AssignmentStatement: the syntax node of `lhs = rhs;`, phony assignments included.

#ifndef SRC_KEST_LANG_WGSL_AST_ASSIGNMENT_STATEMENT_H_
#define SRC_KEST_LANG_WGSL_AST_ASSIGNMENT_STATEMENT_H_

#include "kest/lang/wgsl/ast/node_child.h"
#include "kest/lang/wgsl/ast/statement.h"

namespace kest::ast {

class Expression;

/// `lhs = rhs;`; a phony assignment has a PhonyExpression on the left.
class AssignmentStatement final : public Castable<AssignmentStatement, Statement> {
  public:
    KEST_CLASS_RECORD(kest::ast::AssignmentStatement);

    AssignmentStatement(NodeGeneration pid,
                        NodeID nid,
                        PackedRange range,
                        const Expression* lhs,
                        const Expression* rhs);

    const AssignmentStatement* Clone(CloneContext& ctx) const;

    /// In the 4 bytes after the header.
    const NodeChild<Expression> lhs;
    const Expression* const rhs;

    /// Every member is trivially destructible: the arena need not run the destructor. Drop
    /// this when adding a member that is not.
    using SkipsDestructor = AssignmentStatement;
};

static_assert(sizeof(AssignmentStatement) == sizeof(Node) + 8,
              "the left side takes the room after the header");

}  // namespace kest::ast

#endif  // SRC_KEST_LANG_WGSL_AST_ASSIGNMENT_STATEMENT_H_
