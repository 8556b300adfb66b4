// DiagnosticControl: a severity for a rule, shared by diagnostic directives and attributes.

#ifndef SRC_KEST_LANG_WGSL_AST_DIAGNOSTIC_CONTROL_H_
#define SRC_KEST_LANG_WGSL_AST_DIAGNOSTIC_CONTROL_H_

#include "kest/lang/wgsl/diagnostic_severity.h"

namespace kest::ast {

class DiagnosticRuleName;

/// A severity for a diagnostic rule: the content shared by diagnostic directives and diagnostic
/// attributes. A plain value, not a node.
class DiagnosticControl {
  public:
    DiagnosticControl(wgsl::DiagnosticSeverity sev, const DiagnosticRuleName* rule);

    wgsl::DiagnosticSeverity severity;
    const DiagnosticRuleName* rule_name;
};

}  // namespace kest::ast

#endif  // SRC_KEST_LANG_WGSL_AST_DIAGNOSTIC_CONTROL_H_
