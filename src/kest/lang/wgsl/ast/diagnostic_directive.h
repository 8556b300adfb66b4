// DiagnosticDirective: the syntax node of a module-scope `diagnostic` directive.

#ifndef SRC_KEST_LANG_WGSL_AST_DIAGNOSTIC_DIRECTIVE_H_
#define SRC_KEST_LANG_WGSL_AST_DIAGNOSTIC_DIRECTIVE_H_

#include "kest/lang/wgsl/ast/diagnostic_control.h"
#include "kest/lang/wgsl/ast/node.h"

namespace kest::ast {

/// A module-scope `diagnostic` directive.
class DiagnosticDirective final : public Castable<DiagnosticDirective, Node> {
  public:
    KEST_CLASS_RECORD(kest::ast::DiagnosticDirective);

    DiagnosticDirective(NodeGeneration pid, NodeID nid, PackedRange range, DiagnosticControl dc);

    const DiagnosticDirective* Clone(CloneContext& ctx) const;

    const DiagnosticControl control;
};

}  // namespace kest::ast

#endif  // SRC_KEST_LANG_WGSL_AST_DIAGNOSTIC_DIRECTIVE_H_
