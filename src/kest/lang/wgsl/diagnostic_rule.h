// DiagnosticRule: the core and "brisalin" diagnostic rules that diagnostic controls name.

#ifndef SRC_KEST_LANG_WGSL_DIAGNOSTIC_RULE_H_
#define SRC_KEST_LANG_WGSL_DIAGNOSTIC_RULE_H_

#include <cstdint>
#include <variant>

#include "kest/utils/math/hash.h"

// kest::wgsl::CoreDiagnosticRule and kest::wgsl::BrisalinDiagnosticRule with their ToString,
// parsers and name lists. The names and numbering are data: see src/kest/lang/core/enums.def.
#include "kest/lang/wgsl/diagnostic_rule_autogen.h"  // IWYU pragma: export

namespace kest::wgsl {

/// A diagnostic rule: a rule written without a category, or one of the category "brisalin".
using DiagnosticRule = std::variant<CoreDiagnosticRule, BrisalinDiagnosticRule>;

}  // namespace kest::wgsl

namespace kest {

/// Rules are the keys of the severity maps of diagnostic scopes.
template <>
struct StdHash<wgsl::DiagnosticRule> {
    uint64_t operator()(const wgsl::DiagnosticRule& rule) const {
        return std::visit(
            [&rule](auto value) { return Hash(static_cast<uint8_t>(rule.index()), value); }, rule);
    }
};

}  // namespace kest

#endif  // SRC_KEST_LANG_WGSL_DIAGNOSTIC_RULE_H_
