// Hashset: an open-addressing set of T with N values held without allocating.

#ifndef SRC_KEST_UTILS_CONTAINERS_HASHSET_H_
#define SRC_KEST_UTILS_CONTAINERS_HASHSET_H_

#include <cstddef>
#include <functional>
#include <utility>

#include "kest/utils/containers/hashmap_base.h"
#include "kest/utils/math/hash.h"

namespace kest {

/// An open-addressing hash set of T that holds up to N values without allocating. Iteration
/// yields the values in slot order.
template <typename T, size_t N, typename HASH = Hasher<T>, typename EQUAL = std::equal_to<T>>
class Hashset : public HashmapBase<T, void, N, HASH, EQUAL> {
    using Base = HashmapBase<T, void, N, HASH, EQUAL>;

  protected:
    using typename Base::PutMode;

  public:
    /// Inserts `value`; false when an equal value was already present.
    template <typename VALUE>
    bool Add(VALUE&& value) {
        return this->template Put<PutMode::kAdd>(std::forward<VALUE>(value)).outcome ==
               PutOutcome::kAdded;
    }
};

}  // namespace kest

#endif  // SRC_KEST_UTILS_CONTAINERS_HASHSET_H_
