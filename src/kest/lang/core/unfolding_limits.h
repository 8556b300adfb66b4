// The most parts into which the writers may unfold one type or value that they write part by
// part, beyond which they report an error instead of an output that grows exponentially.

#ifndef SRC_KEST_LANG_CORE_UNFOLDING_LIMITS_H_
#define SRC_KEST_LANG_CORE_UNFOLDING_LIMITS_H_

#include <algorithm>
#include <cstdint>

namespace kest::core {

// Structures may share member types: struct S0 { a : f32, b : f32 } and
// SK { a : S(K-1), b : S(K-1) } are K + 1 declarations whose last one unfolds into 2^(K+1)
// members. Where a writer's preparation writes such a type member by member, its output doubles
// with every level, so each of the counts below is refused beyond its limit. The project's
// shaders (every WGSL text of its sources, samples, fuzz seeds and benchmark shaders) need at
// most 6 zeroing stores for a workgroup variable, 3 helper functions for a padded store and
// 18 scalars for a constant. Each limit is far above those, and where it is reached the writers
// take at most 0.25 s and 35 MB (BM_SharedMembersAtTheLimits in bench/kest_wgsl_bench.cc).

/// The stores that zero one workgroup variable: one for each atomic, each array and each part
/// that one assignment zeroes, found through the structures that hold them.
inline constexpr uint64_t kMaxZeroingStores = 4096;

/// The helper functions that one store of a padded value into storage memory becomes: one for
/// the value and one for each of its parts that has padding of its own.
inline constexpr uint64_t kMaxPaddingHelpers = 4096;

/// The scalars that the HLSL writer prints for one constant value of a composite type.
inline constexpr uint64_t kMaxPrintedConstantScalars = 65536;

/// `a + b` for counts of parts, held at `limit` + 1 once they pass `limit`; `a` and `b` are at
/// most `limit` + 1 themselves.
inline uint64_t AddParts(uint64_t a, uint64_t b, uint64_t limit) {
    return std::min(a + b, limit + 1);
}

/// `count` times `parts`, held as AddParts holds its sum; `count` is below 2^32.
inline uint64_t MultiplyParts(uint64_t count, uint64_t parts, uint64_t limit) {
    return std::min(count * parts, limit + 1);
}

}  // namespace kest::core

#endif  // SRC_KEST_LANG_CORE_UNFOLDING_LIMITS_H_
