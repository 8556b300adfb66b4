// ClassShare: how an arena's reservation is told from what is counted before it fills.
#ifndef SRC_KEST_UTILS_MEMORY_RESERVATION_ESTIMATE_H_
#define SRC_KEST_UTILS_MEMORY_RESERVATION_ESTIMATE_H_

#include <cstddef>

namespace kest {

/// Objects of one class that a thousand counted units (tokens, syntax nodes) make, on average,
/// and the bytes each takes. Written with `sizeof`, an estimate follows the class as it changes.
struct ClassShare {
    size_t per_thousand;
    size_t bytes;
};

/// The bytes that one counted unit makes: the shares' bytes and `other_per_thousand` for
/// everything the shares leave out, per thousand units, scaled by `numerator / denominator`
/// (above 1 to aim high, below to aim low).
template <size_t N>
constexpr size_t BytesPerUnit(const ClassShare (&shares)[N],
                              size_t other_per_thousand,
                              size_t numerator,
                              size_t denominator) {
    size_t per_thousand = other_per_thousand;
    for (const ClassShare& share : shares) {
        per_thousand += share.per_thousand * share.bytes;
    }
    return per_thousand * numerator / denominator / 1000;
}

}  // namespace kest

#endif  // SRC_KEST_UTILS_MEMORY_RESERVATION_ESTIMATE_H_
