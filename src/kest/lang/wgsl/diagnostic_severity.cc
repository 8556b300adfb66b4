// The diagnostic severity that a rule's setting gives a raised diagnostic.

#include "kest/lang/wgsl/diagnostic_severity.h"

#include "kest/utils/diagnostic/diagnostic.h"

namespace kest::wgsl {

diag::Severity ToSeverity(DiagnosticSeverity severity) {
    // Indexed by the value minus one: error, info, off, warning.
    constexpr diag::Severity kSeverities[] = {
        diag::Severity::Error,
        diag::Severity::Note,
        diag::Severity::InternalCompilerError,
        diag::Severity::Warning,
    };
    const auto index = static_cast<uint8_t>(static_cast<uint8_t>(severity) - 1u);
    if (index > 3) {
        return diag::Severity::InternalCompilerError;
    }
    return kSeverities[index];
}

}  // namespace kest::wgsl
