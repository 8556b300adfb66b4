// SwitchStatement: the syntax node of `switch condition { cases }`.

#ifndef SRC_KEST_LANG_WGSL_AST_SWITCH_STATEMENT_H_
#define SRC_KEST_LANG_WGSL_AST_SWITCH_STATEMENT_H_

#include "kest/lang/wgsl/ast/attribute_list.h"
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

    SwitchStatement(NodeArena& arena,
                    NodeGeneration pid,
                    NodeID nid,
                    PackedRange range,
                    const Expression* condition,
                    VectorRef<const CaseStatement*> cases,
                    VectorRef<const Attribute*> stmt_attributes,
                    VectorRef<const Attribute*> case_list_attributes);

    const SwitchStatement* Clone(CloneContext& ctx) const;

    const Expression* const condition;
    const NodeList<CaseStatement> body;
    /// The attributes before the `switch` keyword.
    const AttributeList attributes;
    /// The attributes before the opening brace of the case list.
    const AttributeList body_attributes;

    /// The builder passes its arena: the lists above are copied into it.
    using KeepsListsInArena = SwitchStatement;

    /// Every member is trivially destructible: the arena need not run the destructor. Drop
    /// this when adding a member that is not.
    using SkipsDestructor = SwitchStatement;
};

}  // namespace kest::ast

#endif  // SRC_KEST_LANG_WGSL_AST_SWITCH_STATEMENT_H_
