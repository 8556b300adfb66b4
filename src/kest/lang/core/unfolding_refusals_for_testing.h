// For tests: the refusals of the unfolding budgets with their limits taken out, to compare the
// verdicts of writers that measure different modules.

#ifndef SRC_KEST_LANG_CORE_UNFOLDING_REFUSALS_FOR_TESTING_H_
#define SRC_KEST_LANG_CORE_UNFOLDING_REFUSALS_FOR_TESTING_H_

#include <algorithm>
#include <string>

namespace kest::core::test {

/// `refusal` with the limit after its first "more than " taken out: a module's budget grows with
/// the module that a writer is given, which differs between writers and roads.
inline std::string WithoutLimit(const std::string& refusal) {
    const std::string more = "more than ";
    const size_t at = refusal.find(more);
    if (at == std::string::npos) {
        return refusal;
    }
    const size_t digits = at + more.size();
    return refusal.substr(0, digits) +
           refusal.substr(
               std::min(refusal.find_first_not_of("0123456789", digits), refusal.size()));
}

}  // namespace kest::core::test

#endif  // SRC_KEST_LANG_CORE_UNFOLDING_REFUSALS_FOR_TESTING_H_
