// SwitchStatement: the syntax node of `switch condition { cases }`.

#ifndef SRC_KEST_LANG_WGSL_AST_SWITCH_STATEMENT_H_
#define SRC_KEST_LANG_WGSL_AST_SWITCH_STATEMENT_H_

#include "kest/lang/wgsl/ast/statement.h"
#include "kest/utils/containers/vector.h"

namespace kest::ast {

class Attribute;
class CaseStatement;
class Expression;

/// `switch condition { cases }`.
class SwitchStatement final : public Castable<SwitchStatement, Statement> {
  public:
    KEST_CLASS_RECORD(kest::ast::SwitchStatement);

    SwitchStatement(GenerationID pid,
                    NodeID nid,
                    const Source& src,
                    const Expression* condition,
                    VectorRef<const CaseStatement*> cases,
                    VectorRef<const Attribute*> stmt_attributes,
                    VectorRef<const Attribute*> case_list_attributes);
    ~SwitchStatement() override;

    const SwitchStatement* Clone(CloneContext& ctx) const override;

    const Expression* const condition;
    const Vector<const CaseStatement*, 4> body;
    /// The attributes before the `switch` keyword.
    const Vector<const Attribute*, 0> attributes;
    /// The attributes before the opening brace of the case list.
    const Vector<const Attribute*, 0> body_attributes;
};

}  // namespace kest::ast

#endif  // SRC_KEST_LANG_WGSL_AST_SWITCH_STATEMENT_H_
