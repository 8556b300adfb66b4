// VariableDeclStatement: the declaration of a function-scope var, let or const.

#ifndef SRC_KEST_LANG_WGSL_AST_VARIABLE_DECL_STATEMENT_H_
#define SRC_KEST_LANG_WGSL_AST_VARIABLE_DECL_STATEMENT_H_

#include "kest/lang/wgsl/ast/node_child.h"
#include "kest/lang/wgsl/ast/statement.h"

namespace kest::ast {

class Variable;

/// The declaration of a function-scope `var`, `let` or `const`.
class VariableDeclStatement final : public Castable<VariableDeclStatement, Statement> {
  public:
    KEST_CLASS_RECORD(kest::ast::VariableDeclStatement);

    VariableDeclStatement(NodeGeneration pid,
                          NodeID nid,
                          PackedRange range,
                          const Variable* variable);

    const VariableDeclStatement* Clone(CloneContext& ctx) const;

    /// In the 4 bytes after the header.
    const NodeChild<Variable> variable;

    /// Every member is trivially destructible: the arena need not run the destructor. Drop
    /// this when adding a member that is not.
    using SkipsDestructor = VariableDeclStatement;
};

static_assert(sizeof(VariableDeclStatement) == sizeof(Node),
              "the variable takes the room after the header");

}  // namespace kest::ast

#endif  // SRC_KEST_LANG_WGSL_AST_VARIABLE_DECL_STATEMENT_H_
