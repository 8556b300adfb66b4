// DiagnosticSeverity of diagnostic controls, and the diagnostic severity each one raises.

#ifndef SRC_KEST_LANG_WGSL_DIAGNOSTIC_SEVERITY_H_
#define SRC_KEST_LANG_WGSL_DIAGNOSTIC_SEVERITY_H_

#include <cstdint>

// kest::wgsl::DiagnosticSeverity, ToString, ParseDiagnosticSeverity and
// kDiagnosticSeverityNames. The names and numbering are data: see src/kest/lang/core/enums.def.
#include "kest/lang/wgsl/diagnostic_severity_autogen.h"  // IWYU pragma: export

namespace kest::diag {
enum class Severity : uint32_t;
}  // namespace kest::diag

namespace kest::wgsl {

/// The severity of a diagnostic raised under a rule set to `severity`: error, warning and info
/// give an error, a warning and a note. "off" and "undefined" raise nothing, so callers test for
/// them first; they and values outside the enumeration give the internal-compiler-error severity.
diag::Severity ToSeverity(DiagnosticSeverity severity);

}  // namespace kest::wgsl

#endif  // SRC_KEST_LANG_WGSL_DIAGNOSTIC_SEVERITY_H_
