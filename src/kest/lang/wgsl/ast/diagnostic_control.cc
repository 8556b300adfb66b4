// DiagnosticControl: the check of its rule name on construction.

#include "kest/lang/wgsl/ast/diagnostic_control.h"

#include "kest/utils/ice/ice.h"

namespace kest::ast {

DiagnosticControl::DiagnosticControl(wgsl::DiagnosticSeverity sev, const DiagnosticRuleName* rule)
    : severity(sev), rule_name(rule) {
    KEST_ASSERT(rule != nullptr);
}

}  // namespace kest::ast
