// For tests and tools: what the resolver says of a WGSL text, as one comparable string.

#ifndef SRC_KEST_LANG_WGSL_RESOLVER_UNIFORMITY_OUTCOME_FOR_TESTING_H_
#define SRC_KEST_LANG_WGSL_RESOLVER_UNIFORMITY_OUTCOME_FOR_TESTING_H_

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "kest/lang/wgsl/program/program.h"
#include "kest/lang/wgsl/reader/parser/parser.h"
#include "kest/lang/wgsl/resolver/resolver.h"
#include "kest/utils/diagnostic/diagnostic.h"
#include "kest/utils/diagnostic/source.h"
#include "kest/utils/ice/ice_capture_for_testing.h"

namespace kest::wgsl::resolver {

struct UniformityOutcome {
    /// Whether the program resolved without error.
    bool valid = false;
    /// "valid" or "invalid", then one line per diagnostic, "<severity> <line>:<column>
    /// <message>", then one line per internal compiler error raised, "ice <message>" (without the
    /// source file and line of the raising code, which differ between builds).
    std::string text;
    /// The internal compiler errors raised.
    size_t internal_errors = 0;
};

/// The severity names of UniformityOutcome::text.
inline const char* OutcomeSeverity(diag::Severity severity) {
    switch (severity) {
        case diag::Severity::Note:
            return "note";
        case diag::Severity::Warning:
            return "warning";
        case diag::Severity::Error:
            return "error";
        case diag::Severity::InternalCompilerError:
            return "internal-error";
        case diag::Severity::Fatal:
            return "fatal";
    }
    return "unknown";
}

/// Parses and resolves `wgsl`, the uniformity analysis included.
inline UniformityOutcome ResolveForUniformity(std::string_view wgsl) {
    UniformityOutcome outcome;
    ICECaptureForTesting ice;
    auto file = std::make_shared<Source::File>("test.wgsl", wgsl);
    reader::Parser parser(file.get());
    parser.Parse();
    parser.builder().AdoptFile(file);
    const Program program = Resolve(parser.builder());
    outcome.valid = program.IsValid();
    outcome.text = outcome.valid ? "valid\n" : "invalid\n";
    for (const diag::Diagnostic& d : program.Diagnostics()) {
        outcome.text += OutcomeSeverity(d.severity);
        outcome.text += " " + std::to_string(d.source.range.begin.line) + ":" +
                        std::to_string(d.source.range.begin.column) + " " + d.message + "\n";
    }
    for (const ICECaptureForTesting::Report& report : ice.Reports()) {
        outcome.text += "ice " + report.message + "\n";
    }
    outcome.internal_errors = ice.Reports().size();
    return outcome;
}

/// Whether `wgsl` resolves without error when the uniformity analysis is switched off: whether a
/// generated program tests the analysis at all.
inline bool ResolvesUpToUniformity(std::string_view wgsl) {
    if (ResolveForUniformity(wgsl).valid) {
        return true;
    }
    const std::string off = "enable brisalin_disable_uniformity_analysis;\n" + std::string(wgsl);
    return ResolveForUniformity(off).valid;
}

}  // namespace kest::wgsl::resolver

#endif  // SRC_KEST_LANG_WGSL_RESOLVER_UNIFORMITY_OUTCOME_FOR_TESTING_H_
