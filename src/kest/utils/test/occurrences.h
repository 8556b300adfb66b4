// For tests: how many times a text holds a part, counting from each match's first character.

#ifndef SRC_KEST_UTILS_TEST_OCCURRENCES_H_
#define SRC_KEST_UTILS_TEST_OCCURRENCES_H_

#include <cstddef>
#include <string_view>

namespace kest::test {

/// The places at which `part`, not empty, starts in `text`; overlapping ones count too.
inline size_t Occurrences(std::string_view text, std::string_view part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string_view::npos; at = text.find(part, at + 1)) {
        count++;
    }
    return count;
}

}  // namespace kest::test

#endif  // SRC_KEST_UTILS_TEST_OCCURRENCES_H_
