// DiagnosticSeverities: the rule severities set at one level of a program.

#ifndef SRC_KEST_LANG_WGSL_SEM_DIAGNOSTIC_SEVERITIES_H_
#define SRC_KEST_LANG_WGSL_SEM_DIAGNOSTIC_SEVERITIES_H_

#include "kest/lang/wgsl/diagnostic_rule.h"
#include "kest/lang/wgsl/diagnostic_severity.h"
#include "kest/utils/containers/hashmap.h"

namespace kest::sem {

/// The severities that diagnostic attributes or directives set at one level of a program: a
/// statement, a function or the module.
using DiagnosticSeverities = Hashmap<wgsl::DiagnosticRule, wgsl::DiagnosticSeverity, 0>;

}  // namespace kest::sem

#endif  // SRC_KEST_LANG_WGSL_SEM_DIAGNOSTIC_SEVERITIES_H_
