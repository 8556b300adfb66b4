// Edit distance and SuggestAlternatives, the hint for an unrecognised name.

#ifndef SRC_KEST_UTILS_TEXT_SUGGESTIONS_H_
#define SRC_KEST_UTILS_TEXT_SUGGESTIONS_H_

#include <cstddef>
#include <string_view>

#include "kest/utils/containers/slice.h"

namespace kest {

class StringStream;

/// The number of single-byte insertions, deletions and substitutions that turn `a` into `b`.
size_t Distance(std::string_view a, std::string_view b);

/// How SuggestAlternatives writes its hint.
struct SuggestAlternativesOptions {
    /// Written in front of every name.
    std::string_view prefix;
    /// Also list every valid name.
    bool list_possible_values = false;
};

/// Writes to `out` a hint for the unrecognised name `received`: the closest of `names`, when one
/// is close enough, and, when asked for, the list of all of them.
void SuggestAlternatives(std::string_view received,
                         Slice<const std::string_view> names,
                         StringStream& out,
                         const SuggestAlternativesOptions& options = {});

/// The same, for a table of `count` zero-terminated names.
void SuggestAlternatives(std::string_view received,
                         const char* const* names,
                         size_t count,
                         StringStream& out,
                         const SuggestAlternativesOptions& options = {});

}  // namespace kest

#endif  // SRC_KEST_UTILS_TEXT_SUGGESTIONS_H_
