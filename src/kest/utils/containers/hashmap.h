// Hashmap: an open-addressing map from K to V with N entries held without allocating.

#ifndef SRC_KEST_UTILS_CONTAINERS_HASHMAP_H_
#define SRC_KEST_UTILS_CONTAINERS_HASHMAP_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <type_traits>
#include <utility>

#include "kest/utils/containers/hashmap_base.h"
#include "kest/utils/ice/ice.h"
#include "kest/utils/math/hash.h"

namespace kest {

/// An open-addressing hash map from K to V that holds up to N entries without allocating (more
/// under HashmapFill::kSevenEighthsInline). Iteration yields KeyValueRef records in slot order.
template <typename K,
          typename V,
          size_t N,
          typename HASH = Hasher<K>,
          typename EQUAL = std::equal_to<K>,
          HashmapFill FILL = HashmapFill::kThreeQuarters>
class Hashmap : public HashmapBase<K, V, N, HASH, EQUAL, FILL> {
    using Base = HashmapBase<K, V, N, HASH, EQUAL, FILL>;

  protected:
    using typename Base::PutMode;

  public:
    using Key = K;
    using Value = V;
    using typename Base::PutResult;

    /// A handle on the value of one key that stays usable across changes of the map: when the
    /// map has changed since the value was located, the key is looked up again.
    template <bool IS_CONST>
    class ReferenceT {
        using Map = std::conditional_t<IS_CONST, const Hashmap, Hashmap>;
        using ValueType = std::conditional_t<IS_CONST, const V, V>;

      public:
        /// The value, or null when the key is not in the map.
        ValueType* Get() {
            if (map_->Generation() != generation_) {
                const auto found = map_->IndexOf(key_);
                value_ = found.found ? Base::ValueIn(map_->SlotAt(found.index)) : nullptr;
                generation_ = map_->Generation();
            }
            return value_;
        }

        explicit operator bool() { return Get() != nullptr; }

        /// The value, which must exist.
        ValueType& operator*() { return Checked(); }
        ValueType* operator->() { return &Checked(); }

      private:
        friend class Hashmap;

        ReferenceT(Map* map, const K& key, ValueType* value)
            : map_(map), key_(key), value_(value), generation_(map->Generation()) {}

        ValueType& Checked() {
            ValueType* hashmap_reference_lookup = Get();
            KEST_ASSERT(hashmap_reference_lookup != nullptr);
            if (hashmap_reference_lookup == nullptr) {
                return containers_detail::FailedAccessSentinel<ValueType>();
            }
            return *hashmap_reference_lookup;
        }

        Map* map_;
        K key_;
        ValueType* value_;
        uint64_t generation_;
    };

    using Reference = ReferenceT<false>;
    using ConstReference = ReferenceT<true>;

    /// Inserts `key` with `value` unless the key is present; then the stored value is kept and
    /// the result points at it.
    template <typename KEY, typename VALUE>
    PutResult Add(KEY&& key, VALUE&& value) {
        return this->template Put<PutMode::kAdd>(std::forward<KEY>(key),
                                                 std::forward<VALUE>(value));
    }

    /// Inserts `key` with `value`, overwriting the entry of an equal key.
    template <typename KEY, typename VALUE>
    PutResult Replace(KEY&& key, VALUE&& value) {
        return this->template Put<PutMode::kReplace>(std::forward<KEY>(key),
                                                     std::forward<VALUE>(value));
    }

    /// A reference to the value of `key`, made with one lookup; null when the key is absent.
    Reference Find(const K& key) { return Reference(this, key, Lookup(key)); }
    ConstReference Find(const K& key) const { return ConstReference(this, key, Lookup(key)); }

    /// A copy of the value of `key`, if present.
    std::optional<V> Get(const K& key) const {
        // The value is read on each path that finds the key, at the slot's own address there.
        return this->VisitSlot(
            key, [](const auto& slot) { return std::optional<V>(*Base::ValueIn(slot)); },
            [] { return std::optional<V>(); });
    }

    /// The value of `key`, made by `create()` and stored when the key is absent.
    template <typename CREATE>
    V& GetOrCreate(const K& key, CREATE&& create) {
        PutResult result = Add(key, V{});
        if (result.outcome == PutOutcome::kAdded) {
            const uint64_t generation = this->Generation();
            V value = create();
            if (this->Generation() != generation || result.value == nullptr) [[unlikely]] {
                // `create` changed this map, so the slot found before may have moved.
                return StoreCreated(key, std::move(value));
            }
            *result.value = std::move(value);
        }
        if (result.value == nullptr) {
            return containers_detail::FailedAccessSentinel<V>();
        }
        return *result.value;
    }

    /// A reference to the value of `key`, storing a default value first when the key is absent.
    Reference GetOrAddDefault(const K& key) {
        PutResult result = Add(key, V{});
        return Reference(this, key, result.value);
    }

  private:
    /// GetOrCreate's store of a `value` whose `create` changed the map: the entry is looked up
    /// again. Out of line, since it is rare, and since the value is then the caller's, and not a
    /// local that the returned reference could be taken for.
    [[gnu::noinline]] V& StoreCreated(const K& key, V&& value) {
        const PutResult result = Replace(key, std::move(value));
        if (result.value == nullptr) {
            return containers_detail::FailedAccessSentinel<V>();
        }
        return *result.value;
    }

    V* Lookup(const K& key) {
        auto* slot = this->FindSlot(key);
        return slot != nullptr ? Base::ValueIn(*slot) : nullptr;
    }

    const V* Lookup(const K& key) const {
        const auto* slot = this->FindSlot(key);
        return slot != nullptr ? Base::ValueIn(*slot) : nullptr;
    }
};

/// A Hashmap whose inline slots fill to seven in eight before it grows: for small caches that
/// would otherwise leave their inline slots for the heap just past three quarters of them.
template <typename K,
          typename V,
          size_t N,
          typename HASH = Hasher<K>,
          typename EQUAL = std::equal_to<K>>
using DenseInlineHashmap = Hashmap<K, V, N, HASH, EQUAL, HashmapFill::kSevenEighthsInline>;

}  // namespace kest

#endif  // SRC_KEST_UTILS_CONTAINERS_HASHMAP_H_
