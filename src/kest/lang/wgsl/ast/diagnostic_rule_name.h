// DiagnosticRuleName: the name of a diagnostic rule, with or without a category.

#ifndef SRC_KEST_LANG_WGSL_AST_DIAGNOSTIC_RULE_NAME_H_
#define SRC_KEST_LANG_WGSL_AST_DIAGNOSTIC_RULE_NAME_H_

#include <string>

#include "kest/lang/wgsl/ast/node.h"

namespace kest::ast {

class Identifier;

/// The name of a diagnostic rule: a name, or a category and a name.
class DiagnosticRuleName final : public Castable<DiagnosticRuleName, Node> {
  public:
    KEST_CLASS_RECORD(kest::ast::DiagnosticRuleName);

    DiagnosticRuleName(NodeGeneration pid, NodeID nid, PackedRange range, const Identifier* name);
    DiagnosticRuleName(NodeGeneration pid,
                       NodeID nid,
                       PackedRange range,
                       const Identifier* category,
                       const Identifier* name);

    const DiagnosticRuleName* Clone(CloneContext& ctx) const;

    /// "category.name", or "name" without a category.
    std::string String() const;

    /// Null when the rule has no category.
    const Identifier* const category;
    const Identifier* const name;
};

}  // namespace kest::ast

#endif  // SRC_KEST_LANG_WGSL_AST_DIAGNOSTIC_RULE_NAME_H_
