// For tests and tools: shrinks a WGSL text, line by line, while a property of it holds.

#ifndef SRC_KEST_LANG_WGSL_RESOLVER_UNIFORMITY_SHRINKER_FOR_TESTING_H_
#define SRC_KEST_LANG_WGSL_RESOLVER_UNIFORMITY_SHRINKER_FOR_TESTING_H_

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace kest::wgsl::resolver {

struct ShrinkResult {
    std::string text;
    /// How many times the property was asked about.
    size_t attempts = 0;
};

/// `text` with as many lines dropped as can be while `holds` stays true of it; `holds` must be
/// true of `text` itself. Texts are read as one statement, declaration or construct header per
/// line, with braces balanced per construct: a candidate drops one statement or declaration, a
/// whole construct (a function, a loop, a switch case, an `if` with its `else` parts), one `else`
/// part, or a construct's header and closing brace while keeping its body; then a line loses a
/// diagnostic attribute, or a parenthesised binary operation becomes one of its operands.
/// Candidates are tried until none holds.
ShrinkResult ShrinkWgsl(std::string_view text, const std::function<bool(std::string_view)>& holds);

}  // namespace kest::wgsl::resolver

#endif  // SRC_KEST_LANG_WGSL_RESOLVER_UNIFORMITY_SHRINKER_FOR_TESTING_H_
