// HashmapBase: the robin-hood hash table behind Hashmap and Hashset, and its slot divisor.

#ifndef SRC_KEST_UTILS_CONTAINERS_HASHMAP_BASE_H_
#define SRC_KEST_UTILS_CONTAINERS_HASHMAP_BASE_H_

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <tuple>
#include <type_traits>
#include <utility>

#include "kest/utils/containers/vector.h"
#include "kest/utils/ice/ice.h"
#include "kest/utils/math/hash.h"

namespace kest {
namespace containers_detail {

/// Remainders by a slot count without a division instruction: the count changes only when a
/// table grows, while every lookup needs the hash modulo the count. Exact for every 64-bit
/// numerator (division by an invariant integer through multiplication, rounding the reciprocal
/// up and correcting with one shift-and-add).
class SlotDivisor {
  public:
    SlotDivisor() = default;

    explicit SlotDivisor(uint64_t divisor) : divisor_(divisor) {
        if (divisor == 0) {
            return;
        }
        // l = ceil(log2(divisor)); the multiplier is floor(2^64 * (2^l - divisor) / divisor) + 1,
        // which fits in 64 bits because 2^l - divisor < divisor.
        const unsigned l = divisor == 1 ? 0 : 64 - __builtin_clzll(divisor - 1);
        const unsigned __int128 excess = (static_cast<unsigned __int128>(1) << l) - divisor;
        multiplier_ = static_cast<uint64_t>((excess << 64) / divisor) + 1;
        shift1_ = l == 0 ? 0 : 1;
        shift2_ = l == 0 ? 0 : static_cast<uint8_t>(l - 1);
    }

    uint64_t Divisor() const { return divisor_; }

    /// `numerator` modulo the divisor, which must not be 0.
    uint64_t Remainder(uint64_t numerator) const {
        const auto t =
            static_cast<uint64_t>((static_cast<unsigned __int128>(multiplier_) * numerator) >> 64);
        const uint64_t quotient = (t + ((numerator - t) >> shift1_)) >> shift2_;
        return numerator - quotient * divisor_;
    }

  private:
    uint64_t divisor_ = 0;
    uint64_t multiplier_ = 0;
    uint8_t shift1_ = 0;
    uint8_t shift2_ = 0;
};

}  // namespace containers_detail

/// What a Put did.
enum class PutOutcome : uint32_t {
    /// A new entry was inserted.
    kAdded = 0,
    /// An entry with an equal key existed and was overwritten, key and value.
    kReplaced = 1,
    /// An entry with an equal key existed and was left unchanged.
    kKept = 2,
};

/// One entry of a hash map: a key and its value.
template <typename K, typename V>
struct HashmapEntry {
    K key;
    V value;
};

/// One entry of a hash set: a key alone.
template <typename K>
struct HashmapEntry<K, void> {
    K key;
};

/// What iterating a hash map yields: the key, which must not change while the entry is stored,
/// and the value. Bind it by value or `auto&&`: `for (auto [key, value] : map)`.
template <typename K, typename V>
struct KeyValueRef {
    const K& key;
    V& value;
};

/// The open-addressing hash table behind kest::Hashmap (V is the value type) and kest::Hashset
/// (V is void). Entries sit in a flat array of slots in robin-hood order: walking forward from an
/// entry's start slot (its hash modulo the slot count) every slot up to it is occupied, and the
/// probe distance rises by at most one between neighbouring occupied slots. Removal shifts the
/// following entries back, so there are no tombstones.
///
/// Up to N entries live in slots inside the table itself; the slot count grows to three times the
/// entry count whenever fewer than 1.5 slots per entry would remain. Every change advances
/// Generation(), which iterators check to catch use after modification.
template <typename K, typename V, size_t N, typename HASH, typename EQUAL>
class HashmapBase {
    static constexpr bool kIsMap = !std::is_void_v<V>;
    /// V itself, or a stand-in for a set, so that the iterator's types can be spelled.
    using ValueOrInt = std::conditional_t<kIsMap, V, int>;
    /// The value type, for each value passed to Put (none for a set).
    template <typename>
    using AsValue = V;

  public:
    using Key = K;
    using Entry = HashmapEntry<K, V>;
    /// Where a Put leaves the value; always null for a set.
    using ValuePointer = std::conditional_t<kIsMap, std::add_pointer_t<V>, void*>;

    struct Slot {
        std::optional<Entry> entry;
        /// The full hash of the key, so that probing compares hashes before keys and growth never
        /// hashes a key again.
        uint64_t hash = 0;
        /// Slots from the entry's start slot, forward and wrapping, to this one.
        uint64_t distance = 0;
    };

    struct PutResult {
        PutOutcome outcome;
        ValuePointer value;
    };

    struct IndexOfResult {
        uint64_t index = 0;
        bool found = false;
    };

    /// Slots held inside the table.
    static constexpr size_t kInlineSlots = N * 150 / 100;
    /// The smallest slot count of the table.
    static constexpr size_t kMinSlots = std::max<size_t>(kInlineSlots, 4);

    HashmapBase() {
        slots_.Resize(kMinSlots);
        divisor_ = containers_detail::SlotDivisor(kMinSlots);
    }

    HashmapBase(const HashmapBase&) = default;

    HashmapBase& operator=(const HashmapBase& other) {
        if (this != &other) {
            slots_ = other.slots_;
            count_ = other.count_;
            divisor_ = other.divisor_;
            // Iterators and references into this table must see that it changed.
            generation_++;
        }
        return *this;
    }

    HashmapBase(HashmapBase&& other)
        : slots_(std::move(other.slots_)),
          count_(other.count_),
          generation_(other.generation_),
          divisor_(other.divisor_) {
        other.ForgetTakenSlots();
    }

    HashmapBase& operator=(HashmapBase&& other) {
        if (this != &other) {
            slots_ = std::move(other.slots_);
            count_ = other.count_;
            divisor_ = other.divisor_;
            generation_++;
            other.ForgetTakenSlots();
        }
        return *this;
    }

    /// The number of entries.
    uint64_t Count() const { return count_; }
    bool IsEmpty() const { return count_ == 0; }

    /// The number of slots.
    uint64_t Capacity() const { return slots_.Length(); }

    /// Grows the table so that `count` entries fit without growing again; never shrinks it.
    void Reserve(uint64_t count) { Rehash(count); }

    /// Advances on every insertion, replacement, removal and Clear.
    uint64_t Generation() const { return generation_; }

    /// The slot of `key`, if it is present.
    IndexOfResult IndexOf(const K& key) const {
        const uint64_t slot_count = slots_.Length();
        if (slot_count != 0) [[likely]] {
            const uint64_t hash = HASH{}(key);
            const Slot* slots = slots_.begin();
            uint64_t index = divisor_.Remainder(hash);
            for (uint64_t distance = 0; distance < slot_count; distance++) {
                const Slot& slot = slots[index];
                // The hash test comes first: it settles most hits at once, and an empty slot's
                // hash of 0 only matches a key whose hash is 0 as well.
                if (slot.hash == hash && slot.entry.has_value() && EQUAL{}(slot.entry->key, key)) {
                    return {index, true};
                }
                if (!slot.entry.has_value() || slot.distance < distance) {
                    // Robin-hood order: the key would have taken this slot.
                    return {};
                }
                index = index + 1 == slot_count ? 0 : index + 1;
            }
        }
        KEST_ICE << "HashmapBase::IndexOf() looped entire map without finding a slot";
        return {};
    }

    bool Contains(const K& key) const { return IndexOf(key).found; }

    /// Removes the entry of `key`; returns whether there was one.
    bool Remove(const K& key) {
        const IndexOfResult found = IndexOf(key);
        if (!found.found) {
            return false;
        }
        // Shift the entries that follow back by one slot until one sits at its start slot.
        const uint64_t slot_count = slots_.Length();
        Slot* slots = slots_.begin();
        uint64_t previous = found.index;
        for (uint64_t step = 1; step < slot_count; step++) {
            const uint64_t index = previous + 1 == slot_count ? 0 : previous + 1;
            Slot& slot = slots[index];
            if (slot.distance == 0) {
                break;
            }
            slots[previous].entry = std::move(slot.entry);
            slots[previous].hash = slot.hash;
            slots[previous].distance = slot.distance - 1;
            previous = index;
        }
        EmptySlot(slots[previous]);
        count_--;
        generation_++;
        return true;
    }

    /// Removes every entry; the table goes back to its smallest slot count but keeps its storage.
    void Clear() {
        slots_.Clear();
        slots_.Resize(kMinSlots);
        divisor_ = containers_detail::SlotDivisor(kMinSlots);
        count_ = 0;
        generation_++;
    }

    /// Forward iteration over the entries in slot order, which depends on the key hashes: output
    /// that must be deterministic never follows it for pointer keys.
    template <bool IS_CONST>
    class IteratorT {
        using Table = std::conditional_t<IS_CONST, const HashmapBase, HashmapBase>;

      public:
        using Reference = std::conditional_t<
            kIsMap,
            KeyValueRef<K, std::conditional_t<IS_CONST, const ValueOrInt, ValueOrInt>>,
            const K&>;

        using iterator_category = std::forward_iterator_tag;
        using value_type = std::conditional_t<kIsMap, Entry, K>;
        using difference_type = std::ptrdiff_t;
        using pointer = void;
        using reference = Reference;

        Reference operator*() const {
            if (!Check()) {
                return Get(containers_detail::FailedAccessSentinel<Entry>());
            }
            auto& slots = table_->slots_;
            if (index_ >= slots.Length() || !slots.begin()[index_].entry.has_value()) {
                return Get(containers_detail::FailedAccessSentinel<Entry>());
            }
            return Get(*slots.begin()[index_].entry);
        }

        /// Member access on the yielded entry (`it->key`, `it->value`).
        struct Arrow {
            Reference reference;
            const Reference* operator->() const { return &reference; }
        };
        Arrow operator->() const { return Arrow{**this}; }

        IteratorT& operator++() {
            if (!Check()) {
                index_ = end_;
                return *this;
            }
            index_ = table_->NextOccupied(index_ + 1);
            return *this;
        }

        IteratorT operator++(int) {
            IteratorT previous = *this;
            ++*this;
            return previous;
        }

        /// An iterator of a modified table compares equal to anything, so that loops end.
        bool operator==(const IteratorT& other) const {
            if (!Check()) {
                return true;
            }
            return index_ == other.index_;
        }

      private:
        friend class HashmapBase;

        IteratorT(Table* table, uint64_t index)
            : table_(table),
              index_(index),
              end_(table->slots_.Length()),
              initial_generation_(table->generation_) {}

        static Reference Get(std::conditional_t<IS_CONST, const Entry&, Entry&> entry) {
            if constexpr (kIsMap) {
                return Reference{entry.key, entry.value};
            } else {
                return entry.key;
            }
        }

        bool Check() const {
            const Table& map = *table_;
            const uint64_t initial_generation = initial_generation_;
            KEST_ASSERT(map.Generation() == initial_generation &&
                        "iterator invalidated by container modification");
            return map.Generation() == initial_generation;
        }

        Table* table_;
        uint64_t index_;
        uint64_t end_;
        uint64_t initial_generation_;
    };

    using Iterator = IteratorT<false>;
    using ConstIterator = IteratorT<true>;

    Iterator begin() { return Iterator(this, NextOccupied(0)); }
    Iterator end() { return Iterator(this, slots_.Length()); }
    ConstIterator begin() const { return ConstIterator(this, NextOccupied(0)); }
    ConstIterator end() const { return ConstIterator(this, slots_.Length()); }

  protected:
    enum class PutMode {
        kAdd,
        kReplace,
    };

    /// Inserts or finds the entry of `key`; `value` is the value for a map and nothing for a set.
    template <PutMode MODE, typename KEY, typename... VALUE>
    PutResult Put(KEY&& key, VALUE&&... value) {
        if constexpr (!std::is_same_v<std::remove_cvref_t<KEY>, K>) {
            // Convert once, rather than at every hash and comparison.
            return PutKey<MODE>(K(std::forward<KEY>(key)), std::forward<VALUE>(value)...);
        } else {
            return PutKey<MODE>(std::forward<KEY>(key), std::forward<VALUE>(value)...);
        }
    }

    /// Put of a key of type K.
    template <PutMode MODE, typename KEY, typename... VALUE>
    PutResult PutKey(KEY&& key, VALUE&&... value) {
        // Grow first, even when the key turns out to be present.
        if (slots_.Length() < (count_ + 1) * 150 / 100) [[unlikely]] {
            // The key or value may be a reference into this table, which growing moves.
            K key_copy(std::forward<KEY>(key));
            std::tuple<AsValue<VALUE>...> value_copy(std::forward<VALUE>(value)...);
            Rehash(2 * (count_ + 1));
            return std::apply(
                [&](auto&&... values) {
                    return PutInPlace<MODE>(std::move(key_copy), std::move(values)...);
                },
                value_copy);
        }
        return PutInPlace<MODE>(std::forward<KEY>(key), std::forward<VALUE>(value)...);
    }

    /// Put once the table is known to have room.
    template <PutMode MODE, typename KEY, typename... VALUE>
    PutResult PutInPlace(KEY&& key, VALUE&&... value) {
        const uint64_t hash = HASH{}(key);
        const uint64_t slot_count = slots_.Length();
        Slot* slots = slots_.begin();
        uint64_t index = slot_count ? divisor_.Remainder(hash) : 0;
        for (uint64_t distance = 0; distance < slot_count; distance++) {
            Slot& slot = slots[index];
            if (!slot.entry.has_value()) {
                slot.entry.emplace(
                    Entry{std::forward<KEY>(key), AsValue<VALUE>(std::forward<VALUE>(value))...});
                slot.hash = hash;
                slot.distance = distance;
                count_++;
                generation_++;
                return {PutOutcome::kAdded, ValueOf(slot)};
            }
            if (slot.hash == hash && EQUAL{}(slot.entry->key, key)) {
                if constexpr (MODE == PutMode::kAdd) {
                    return {PutOutcome::kKept, ValueOf(slot)};
                } else {
                    slot.entry.emplace(Entry{std::forward<KEY>(key),
                                             AsValue<VALUE>(std::forward<VALUE>(value))...});
                    generation_++;
                    return {PutOutcome::kReplaced, ValueOf(slot)};
                }
            }
            if (slot.distance < distance) {
                // Take the slot from the entry that is closer to its start, and carry that one on.
                // The new entry is made first: its value may be a reference to the one moved out.
                Entry entry{std::forward<KEY>(key), AsValue<VALUE>(std::forward<VALUE>(value))...};
                Slot carried{std::move(slot.entry), slot.hash, slot.distance};
                slot.entry.emplace(std::move(entry));
                slot.hash = hash;
                slot.distance = distance;
                count_++;
                generation_++;
                Carry(std::move(carried), index);
                return {PutOutcome::kAdded, ValueOf(slot)};
            }
            index = index + 1 == slot_count ? 0 : index + 1;
        }
        KEST_ICE << "HashmapBase::Put() looped entire map without finding a slot";
        return {PutOutcome::kAdded, nullptr};
    }

    /// The slot at `index`, which must be below Capacity().
    Slot& SlotAt(uint64_t index) { return slots_.begin()[index]; }
    const Slot& SlotAt(uint64_t index) const { return slots_.begin()[index]; }

    static ValuePointer ValueOf(Slot& slot) {
        if constexpr (kIsMap) {
            return &slot.entry->value;
        } else {
            return nullptr;
        }
    }

  private:
    template <typename, size_t>
    friend class Vector;

    /// Grows the slot array so that `count` entries fit; never shrinks it.
    void Rehash(uint64_t count) {
        const uint64_t target = std::max<uint64_t>(count * 150 / 100, kMinSlots);
        if (slots_.Length() >= target) {
            return;
        }
        Vector<Slot, kInlineSlots> grown;
        grown.Resize(target);
        const containers_detail::SlotDivisor divisor(target);
        // Re-insert in slot order with the stored hashes; keys are distinct, so no key is compared.
        for (Slot& slot : slots_) {
            if (slot.entry.has_value()) {
                Place(grown, divisor, std::move(slot));
            }
        }
        slots_ = std::move(grown);
        divisor_ = divisor;
        generation_ += 1 + count_;
    }

    /// Stores `slot`'s entry in `slots` by robin-hood probing from its start slot.
    static void Place(Vector<Slot, kInlineSlots>& slots,
                      const containers_detail::SlotDivisor& divisor,
                      Slot&& slot) {
        const uint64_t slot_count = slots.Length();
        uint64_t index = divisor.Remainder(slot.hash);
        Slot* storage = slots.begin();
        for (uint64_t distance = 0; distance < slot_count; distance++) {
            Slot& target = storage[index];
            if (!target.entry.has_value()) {
                target.entry = std::move(slot.entry);
                target.hash = slot.hash;
                target.distance = distance;
                return;
            }
            if (target.distance < distance) {
                Slot carried{std::move(target.entry), target.hash, target.distance};
                target.entry = std::move(slot.entry);
                target.hash = slot.hash;
                target.distance = distance;
                CarryIn(storage, slot_count, std::move(carried), index);
                return;
            }
            index = index + 1 == slot_count ? 0 : index + 1;
        }
        KEST_ICE << "HashmapBase::Put() looped entire map without finding a slot";
    }

    void Carry(Slot&& carried, uint64_t from) {
        CarryIn(slots_.begin(), slots_.Length(), std::move(carried), from);
    }

    /// Moves `carried`, taken out of slot `from`, forward to the next slot that it may occupy,
    /// swapping it with entries that are closer to their start slots on the way.
    static void CarryIn(Slot* slots, uint64_t slot_count, Slot&& carried, uint64_t from) {
        uint64_t index = from;
        for (uint64_t step = 0; step < slot_count; step++) {
            index = index + 1 == slot_count ? 0 : index + 1;
            carried.distance++;
            Slot& slot = slots[index];
            if (!slot.entry.has_value()) {
                slot.entry = std::move(carried.entry);
                slot.hash = carried.hash;
                slot.distance = carried.distance;
                return;
            }
            if (slot.distance < carried.distance) {
                std::swap(slot.entry, carried.entry);
                std::swap(slot.hash, carried.hash);
                std::swap(slot.distance, carried.distance);
            }
        }
        KEST_ICE << "HashmapBase::Put() looped entire map without finding a slot";
    }

    static void EmptySlot(Slot& slot) {
        slot.entry.reset();
        slot.hash = 0;
        slot.distance = 0;
    }

    /// The first slot at or after `index` that holds an entry, or the slot count.
    uint64_t NextOccupied(uint64_t index) const {
        const uint64_t slot_count = slots_.Length();
        const Slot* slots = slots_.begin();
        while (index < slot_count && !slots[index].entry.has_value()) {
            index++;
        }
        return std::min(index, slot_count);
    }

    /// After a move took the heap block of slots, this table has no slots and so no entries.
    void ForgetTakenSlots() {
        if (slots_.Length() == 0) {
            count_ = 0;
            divisor_ = containers_detail::SlotDivisor(0);
        }
        generation_++;
    }

    Vector<Slot, kInlineSlots> slots_;
    uint64_t count_ = 0;
    uint64_t generation_ = 0;
    /// Divides by the slot count.
    containers_detail::SlotDivisor divisor_;
};

}  // namespace kest

#endif  // SRC_KEST_UTILS_CONTAINERS_HASHMAP_BASE_H_
