// Edit distance and "Did you mean" hints for unrecognised names.

#include "kest/utils/text/suggestions.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "kest/utils/containers/vector.h"
#include "kest/utils/text/string_stream.h"

namespace kest {
namespace {

/// Names further than this from the received one are not worth suggesting.
constexpr size_t kMaxSuggestionDistance = 4;

/// Names this long are not looked at for suggestions (matching against them costs too much).
constexpr size_t kMaxReceivedLength = 63;

}  // namespace

// Finds how many byte edits separate two names, and uses that count to hint at the known name
// nearest to an unrecognised one. The slice overload runs Distance once per known name against the
// received one, keeps the smallest result, and then appends the full list if asked. The overload
// for C strings only builds views of its table and forwards to it. Time and memory of Distance
// grow with the product of both lengths, so the received length is checked before the first call.
size_t Distance(std::string_view a, std::string_view b) {
    const size_t n = a.size();
    const size_t m = b.size();
    const size_t row_length = n + 1;

    // One row of n + 1 cells per byte of `b`, plus row 0.
    Vector<size_t, 64> cells;
    cells.Resize(row_length * (m + 1));
    auto cell = [&](size_t i, size_t j) -> size_t& { return cells[j * row_length + i]; };

    // Against an empty string, the first i bytes cost i deletions, and the first j bytes of `b`
    // cost j insertions.
    for (size_t i = 0; i <= n; ++i) {
        cell(i, 0) = i;
    }
    for (size_t j = 0; j <= m; ++j) {
        cell(0, j) = j;
    }
    for (size_t j = 1; j <= m; ++j) {
        for (size_t i = 1; i <= n; ++i) {
            const size_t substitution = a[i - 1] == b[j - 1] ? 0 : 1;
            // cell(i, j) is the distance between the first i bytes of `a` and the first j of `b`.
            // The three candidates drop a byte of `a`, add one of `b`, or pair the two, so the
            // previous row and the cell to the left must already be filled.
            cell(i, j) = std::min(
                {cell(i - 1, j) + 1, cell(i, j - 1) + 1, cell(i - 1, j - 1) + substitution});
        }
    }
    return cell(n, m);
}

void SuggestAlternatives(std::string_view received,
                         Slice<const std::string_view> names,
                         StringStream& out,
                         const SuggestAlternativesOptions& options) {
    if (!received.empty() && received.size() <= kMaxReceivedLength) {
        const std::string_view* chosen = nullptr;
        // Starting one above the limit lets the strict comparison below accept 4, refuse 5 and
        // keep the earlier of two equally close names.
        size_t best = kMaxSuggestionDistance + 1;
        for (const std::string_view& name : names) {
            const size_t distance = Distance(name, received);
            if (distance < best) {
                best = distance;
                // The loop variable must stay a reference: a copy would leave this pointer
                // dangling.
                chosen = &name;
            }
        }
        if (chosen) {
            out << "Did you mean '" << options.prefix << *chosen << "'?";
            if (options.list_possible_values) {
                out << "\n";
            }
        }
    }

    // This stands outside the length check, so an empty or overlong name still gets the list.
    if (options.list_possible_values) {
        out << "Possible values: ";
        bool first = true;
        for (const std::string_view& name : names) {
            if (!first) {
                out << ", ";
            }
            first = false;
            out << "'" << options.prefix << name << "'";
        }
    }
}

void SuggestAlternatives(std::string_view received,
                         const char* const* names,
                         size_t count,
                         StringStream& out,
                         const SuggestAlternativesOptions& options) {
    Vector<std::string_view, 8> views;
    views.Reserve(count);
    for (size_t i = 0; i < count; ++i) {
        // Each entry must be non-null, since the view measures it up to its terminator.
        views.Push(std::string_view(names[i]));
    }
    SuggestAlternatives(received, Slice<const std::string_view>{views.begin(), count, count}, out,
                        options);
}

}  // namespace kest
