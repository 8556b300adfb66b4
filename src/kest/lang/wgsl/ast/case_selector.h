// CaseSelector: one selector of a case clause, a value or `default`.

#ifndef SRC_KEST_LANG_WGSL_AST_CASE_SELECTOR_H_
#define SRC_KEST_LANG_WGSL_AST_CASE_SELECTOR_H_

#include "kest/lang/wgsl/ast/node.h"

namespace kest::ast {

class Expression;

/// One selector of a case clause: a value, or `default`.
class CaseSelector final : public Castable<CaseSelector, Node> {
  public:
    KEST_CLASS_RECORD(kest::ast::CaseSelector);

    CaseSelector(NodeGeneration pid, NodeID nid, PackedRange range, const Expression* expr);

    const CaseSelector* Clone(CloneContext& ctx) const;

    /// True for the `default` selector.
    bool IsDefault() const { return expr == nullptr; }

    /// The selector value; null for `default`.
    const Expression* const expr;
};

}  // namespace kest::ast

#endif  // SRC_KEST_LANG_WGSL_AST_CASE_SELECTOR_H_
