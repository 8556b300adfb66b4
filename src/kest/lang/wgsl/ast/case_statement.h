// CaseStatement: one clause of a switch, its selectors and its body.

#ifndef SRC_KEST_LANG_WGSL_AST_CASE_STATEMENT_H_
#define SRC_KEST_LANG_WGSL_AST_CASE_STATEMENT_H_

#include "kest/lang/wgsl/ast/statement.h"
#include "kest/utils/containers/vector.h"

namespace kest::ast {

class BlockStatement;
class CaseSelector;

/// One clause of a switch: its selectors and its body.
class CaseStatement final : public Castable<CaseStatement, Statement> {
  public:
    KEST_CLASS_RECORD(kest::ast::CaseStatement);

    CaseStatement(NodeArena& arena,
                  NodeGeneration pid,
                  NodeID nid,
                  PackedRange range,
                  VectorRef<const CaseSelector*> case_selectors,
                  const BlockStatement* body);

    const CaseStatement* Clone(CloneContext& ctx) const;

    /// True when one of the selectors is `default`.
    bool ContainsDefault() const;

    /// Never empty.
    const NodeList<CaseSelector> selectors;

    /// The builder passes its arena: the lists above are copied into it.
    using KeepsListsInArena = CaseStatement;
    const BlockStatement* const body;

    /// Every member is trivially destructible: the arena need not run the destructor. Drop
    /// this when adding a member that is not.
    using SkipsDestructor = CaseStatement;
};

}  // namespace kest::ast

#endif  // SRC_KEST_LANG_WGSL_AST_CASE_STATEMENT_H_
