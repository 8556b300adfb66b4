// HashmapBase: the robin-hood hash table behind Hashmap and Hashset, and its slot divisor.

#ifndef SRC_KEST_UTILS_CONTAINERS_HASHMAP_BASE_H_
#define SRC_KEST_UTILS_CONTAINERS_HASHMAP_BASE_H_

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

#include "kest/utils/containers/vector.h"
#include "kest/utils/ice/ice.h"
#include "kest/utils/math/hash.h"
#include "kest/utils/memory/bytes.h"

namespace kest {
namespace containers_detail {

/// Spreads a key hash over 64 bits with one multiplication by 2^64 divided by the golden ratio;
/// the table takes its start slots from the high bits of the product, which every bit of the
/// hash reaches.
inline constexpr uint64_t kSlotMultiplier = 0x9e3779b97f4a7c15ull;

/// The multiplier for pointer keys, which the table hashes to their addresses. Objects of one
/// size allocated one after another have addresses a fixed step apart, and a run of keys s apart
/// starts its walks at the high bits of multiples of s times the multiplier. kSlotMultiplier,
/// as even as can be for step 1, crowds some steps of pointers into long clusters (a mean probe
/// distance of 17 for 30,000 addresses 144 bytes apart); this constant was picked, among random
/// odd ones, for the lowest mean probe distance over runs of 50 to 100,000 keys with steps from
/// 1 to 256, and stays at most 1.3 there.
inline constexpr uint64_t kPointerSlotMultiplier = 0x6513270e269e0d37ull;

/// The two halves of the 128-bit product of `a` and `b`, folded together.
inline uint64_t FoldedProduct(uint64_t a, uint64_t b) {
    const unsigned __int128 product = static_cast<unsigned __int128>(a) * b;
    return static_cast<uint64_t>(product) ^ static_cast<uint64_t>(product >> 64);
}

/// A hash of a text under the constants `kSeed`, `kOdd1` and `kOdd2`: eight bytes at a time, one
/// wide multiplication per sixteen bytes. Texts up to sixteen bytes long, the identifiers of most
/// shaders, are read with two overlapping loads and no loop.
template <uint64_t kSeed, uint64_t kOdd1, uint64_t kOdd2>
[[gnu::always_inline]] inline uint64_t SeededHashText(std::string_view text) {
    const char* bytes = text.data();
    const size_t size = text.size();
    uint64_t state = kSeed ^ size;
    uint64_t low = 0;
    uint64_t high = 0;
    if (size <= 16) {
        if (size >= 8) {
            low = Load64(bytes);
            high = Load64(bytes + size - 8);
        } else if (size >= 4) {
            low = Load32(bytes);
            high = Load32(bytes + size - 4);
        } else if (size > 0) {
            low = (static_cast<uint64_t>(static_cast<unsigned char>(bytes[0])) << 16) |
                  (static_cast<uint64_t>(static_cast<unsigned char>(bytes[size >> 1])) << 8) |
                  static_cast<unsigned char>(bytes[size - 1]);
        }
    } else {
        size_t rest = size;
        while (rest > 16) {
            state = FoldedProduct(Load64(bytes) ^ kOdd1, Load64(bytes + 8) ^ state);
            bytes += 16;
            rest -= 16;
        }
        // The last sixteen bytes of the text, overlapping what the loop read.
        low = Load64(bytes + rest - 16);
        high = Load64(bytes + rest - 8);
    }
    return FoldedProduct(low ^ kOdd1, high ^ state ^ kOdd2);
}

/// The hash tables' own hash of a text key.
inline uint64_t HashText(std::string_view text) {
    return SeededHashText<0xa0761d6478bd642full, 0xe7037ed1a0b428dbull, 0x8ebc6af09c88c6e3ull>(
        text);
}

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

/// How full the slots of a hash table may get before it grows.
enum class HashmapFill : uint8_t {
    /// Three slots in four, at every slot count.
    kThreeQuarters,
    /// Seven slots in eight while the table has its inline slot count (of 8 slots or more), three
    /// in four beyond it: for small caches that a program fills just past three quarters of the
    /// inline slots, where growing would leave those slots for a heap table twice their size.
    /// Lookups walk a little further while the table is that full.
    kSevenEighthsInline,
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
/// (V is void). Entries sit in a flat array of slots, a power of two of them, in robin-hood order:
/// walking forward from an entry's start slot every slot up to it is occupied, and the probe
/// distance rises by at most one between neighbouring occupied slots. Removal shifts the
/// following entries back, so there are no tombstones.
///
/// Each slot keeps, beside its entry, 32 bits of the key's hash, which pick the start slot for
/// every slot count (growth never hashes a key again) and settle most mismatches without a key
/// comparison. Keys that kest::Hasher or kest::StdHash would hash byte by byte are hashed more
/// cheaply here: integers, enumerations and pointers by their value, texts eight bytes at a
/// time. Only the slot order depends on that hash, and nothing may depend on the slot order.
///
/// Up to N entries live in slots inside the table itself; the slot count doubles whenever an
/// insertion would fill more than three slots in four (seven in eight at the inline slot count,
/// under HashmapFill::kSevenEighthsInline). Every change advances Generation(), which iterators
/// check to catch use after modification.
template <typename K,
          typename V,
          size_t N,
          typename HASH,
          typename EQUAL,
          HashmapFill FILL = HashmapFill::kThreeQuarters>
class HashmapBase {
    static constexpr bool kIsMap = !std::is_void_v<V>;
    /// V itself, or a stand-in for a set, so that the iterator's types can be spelled.
    using ValueOrInt = std::conditional_t<kIsMap, V, int>;
    /// The value type, for each value passed to Put (none for a set).
    template <typename>
    using AsValue = V;

    /// Keys whose equality is a plain comparison of values, so that the stored hash is not
    /// compared first.
    static constexpr bool kScalarKey = std::is_integral_v<K> || std::is_enum_v<K> ||
                                       std::is_pointer_v<K> || std::is_null_pointer_v<K>;
    /// Whether HASH is the default kest::Hasher or the standard hash (the one UniqueVector's
    /// set uses), both of which would hash scalar and text keys byte by byte.
    static constexpr bool kByteHash =
        std::is_same_v<HASH, Hasher<K>> || std::is_same_v<HASH, StdHash<K>>;
    /// Whether the hash is the table's own rather than HASH's (see the class comment).
    static constexpr bool kOwnHash =
        kByteHash && !HasHashCode<K> &&
        (kScalarKey || std::is_same_v<K, std::string> || std::is_same_v<K, std::string_view>);

    /// The smallest power of two that holds `count` entries within the load limit.
    static constexpr size_t SlotsFor(size_t count) {
        size_t slots = 1;
        while (slots - slots / 4 < count) {
            slots *= 2;
        }
        return slots;
    }

  public:
    using Key = K;
    using Entry = HashmapEntry<K, V>;
    /// Where a Put leaves the value; always null for a set.
    using ValuePointer = std::conditional_t<kIsMap, std::add_pointer_t<V>, void*>;

  private:
    /// Whether the key type can spell 1 and 0: integers, pointers, and enumerations that have a
    /// fixed underlying type (one without may have no value 1).
    static constexpr bool kKeySpellsBits =
        std::is_integral_v<K> || std::is_pointer_v<K> ||
        (std::is_enum_v<K> && requires { K{std::underlying_type_t<K>{1}}; });

    /// Whether every empty slot keeps a key, one that starts neither at that slot nor at the one
    /// before it, so that a key found at its start slot or the next one is known to be an
    /// entry's without testing the slot's probe. For scalar keys compared by value under the
    /// table's own hash, with scalar values or none, so that an entry is always there to keep
    /// the key: key 0 starts at slot 0 for every slot count and is the key of every empty slot
    /// from slot 2 on; empty slots 0 and 1 keep EmptyKeyAt(0), whose spread hash starts with the
    /// bits 10, so that it starts in the third quarter of the slots. (The value type is tested by
    /// kind alone: a class nested in one still being defined cannot be asked whether it is
    /// trivial.)
    static constexpr bool kKeyedEmptySlots = kOwnHash && kKeySpellsBits &&
                                             std::is_same_v<EQUAL, std::equal_to<K>> &&
                                             (!kIsMap || std::is_scalar_v<ValueOrInt>);

  public:
    /// Picks the slot constructor that takes over the entry of a slot known to hold one.
    struct TakeEntry {};

    /// A slot: the probe, the tag, and the entry.
    class WideSlot {
      public:
        /// One more than the probe distance of the entry, the number of slots from its start slot
        /// forward (wrapping) to this one; 0 for an empty slot.
        uint32_t probe = 0;
        /// The high 32 bits of Spread() of the key; 0 for an empty slot.
        uint32_t tag = 0;
        union {
            /// Constructed only while `probe` is not 0, unless empty slots keep keys
            /// (kKeyedEmptySlots): then always, its key 0 until the table gives it another.
            Entry entry;
        };

        WideSlot() noexcept requires(!kKeyedEmptySlots) {}
        WideSlot() noexcept requires(kKeyedEmptySlots) {
            // Probe, tag and key 0 in one store.
            std::memset(static_cast<void*>(this), 0, sizeof(WideSlot));
        }
        WideSlot(const WideSlot& other) : probe(other.probe), tag(other.tag) {
            if (kKeyedEmptySlots || other.probe != 0) {
                new (&entry) Entry(other.entry);
            }
        }
        WideSlot(WideSlot&& other) : probe(other.probe), tag(other.tag) {
            if (kKeyedEmptySlots || other.probe != 0) {
                new (&entry) Entry(std::move(other.entry));
            }
        }
        /// Takes over the entry of `other`, which holds one.
        WideSlot(TakeEntry, WideSlot&& other) : probe(other.probe), tag(other.tag) {
            new (&entry) Entry(std::move(other.entry));
        }
        WideSlot& operator=(const WideSlot& other) {
            if (this != &other) {
                Empty();
                if (kKeyedEmptySlots || other.probe != 0) {
                    new (&entry) Entry(other.entry);
                }
                probe = other.probe;
                tag = other.tag;
            }
            return *this;
        }
        WideSlot& operator=(WideSlot&& other) {
            if (this != &other) {
                Empty();
                if (kKeyedEmptySlots || other.probe != 0) {
                    new (&entry) Entry(std::move(other.entry));
                }
                probe = other.probe;
                tag = other.tag;
            }
            return *this;
        }
        ~WideSlot() { Empty(); }

        bool HasEntry() const { return probe != 0; }

        /// The probe distance of the entry; meaningless for an empty slot.
        uint32_t Distance() const { return probe - 1; }

        /// Destroys the entry, if any. A slot whose empty state keeps a key keeps the entry's
        /// until the table gives it the one for its place.
        void Empty() {
            if (probe != 0) {
                if constexpr (!kKeyedEmptySlots) {
                    entry.~Entry();
                }
                probe = 0;
                tag = 0;
            }
        }
    };

    /// A slot of a map whose empty slots keep keys (kKeyedEmptySlots) and whose values are
    /// small: the key, the value and the probe in one record, without the tag, which the table
    /// computes from the key when it needs it. Pointer keys with 32-bit values fill 16 bytes
    /// rather than 24.
    class PackedSlot {
      public:
        K key;
        ValueOrInt value;
        /// As WideSlot::probe.
        uint32_t probe;

        /// Key 0, value 0 and probe 0, in one store.
        PackedSlot() noexcept { std::memset(static_cast<void*>(this), 0, sizeof(PackedSlot)); }
        /// Takes over the entry of `other`, which holds one.
        PackedSlot(TakeEntry, const PackedSlot& other)
            : key(other.key), value(other.value), probe(other.probe) {}

        bool HasEntry() const { return probe != 0; }

        /// The probe distance of the entry; meaningless for an empty slot.
        uint32_t Distance() const { return probe - 1; }

        /// Marks the slot empty; the key stays until the table gives it the one for its place.
        void Empty() { probe = 0; }
    };

  private:
    /// Whether the slots are PackedSlots: for maps with keyed empty slots whose packed slot is
    /// smaller than the wide one and still a power of two long.
    static constexpr bool kPackedSlots = kIsMap && kKeyedEmptySlots &&
                                         std::has_single_bit(sizeof(PackedSlot)) &&
                                         sizeof(PackedSlot) < sizeof(WideSlot);

  public:
    using Slot = std::conditional_t<kPackedSlots, PackedSlot, WideSlot>;

    struct PutResult {
        PutOutcome outcome;
        ValuePointer value;
    };

    struct IndexOfResult {
        uint64_t index = 0;
        bool found = false;
    };

    /// Slots held inside the table: room for N entries, and at least the smallest table's four
    /// slots, so that a table of room for one or two entries keeps its first entries inline
    /// instead of starting in a heap block beside inline slots it would never use.
    static constexpr size_t kInlineSlots = N == 0 ? 0 : std::max<size_t>(SlotsFor(N), 4);
    /// The smallest slot count of the table.
    static constexpr size_t kMinSlots = std::max<size_t>(kInlineSlots, 4);
    /// Whether the table always has slots, even after a move took them, because its smallest
    /// slot count fits in the inline slots; lookups then need not test for none.
    static constexpr bool kAlwaysHasSlots = kMinSlots <= kInlineSlots;
    /// Whether the inline slots fill to seven in eight (see HashmapFill).
    static constexpr bool kDenseInlineSlots =
        FILL == HashmapFill::kSevenEighthsInline && kInlineSlots >= 8;
    /// The largest slot count: tags have 32 bits.
    static constexpr uint64_t kMaxSlots = uint64_t{1} << 31;

  private:
    /// Where the fields of geometry_ lie.
    static constexpr unsigned kShiftBit = 48;
    static constexpr unsigned kOffsetShiftBit = 56;
    static constexpr uint64_t kLastOffsetMask = (uint64_t{1} << kShiftBit) - 1;
    /// geometry_ of a table without slots.
    static constexpr uint64_t kNoSlots = uint64_t{64} << kShiftBit | uint64_t{64}
                                                                         << kOffsetShiftBit;

    uint8_t Shift() const { return GeometryByte(kShiftBit); }
    uint8_t OffsetShift() const { return GeometryByte(kOffsetShiftBit); }
    /// The byte of geometry_ from bit `bit` on, read by itself, which keeps a lookup from loading
    /// the whole word and shifting it.
    uint8_t GeometryByte(unsigned bit) const {
        static_assert(std::endian::native == std::endian::little);
        return reinterpret_cast<const uint8_t*>(&geometry_)[bit / 8];
    }

  public:
    HashmapBase() { SetSlotCount(kMinSlots); }

    HashmapBase(const HashmapBase&) = default;

    HashmapBase& operator=(const HashmapBase& other) {
        if (this != &other) {
            slots_ = other.slots_;
            count_ = other.count_;
            geometry_ = other.geometry_;
            // Iterators and references into this table must see that it changed.
            generation_++;
        }
        return *this;
    }

    HashmapBase(HashmapBase&& other)
        : slots_(std::move(other.slots_)),
          count_(other.count_),
          generation_(other.generation_),
          geometry_(other.geometry_) {
        other.ForgetTakenSlots();
    }

    HashmapBase& operator=(HashmapBase&& other) {
        if (this != &other) {
            slots_ = std::move(other.slots_);
            count_ = other.count_;
            geometry_ = other.geometry_;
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
        const Slot* slot = FindSlot(key);
        if (slot == nullptr) {
            return {};
        }
        return {static_cast<uint64_t>(slot - slots_.begin()), true};
    }

    bool Contains(const K& key) const {
        return VisitSlot(
            key, [](const Slot&) { return true; }, [] { return false; });
    }

    /// Removes the entry of `key`; returns whether there was one.
    bool Remove(const K& key) {
        const IndexOfResult found = IndexOf(key);
        if (!found.found) {
            return false;
        }
        // Shift the entries that follow back by one slot until one sits at its start slot.
        const uint64_t mask = slots_.Length() - 1;
        Slot* slots = slots_.begin();
        uint64_t previous = found.index;
        for (uint64_t step = 1; step <= mask; step++) {
            const uint64_t index = (previous + 1) & mask;
            Slot& slot = slots[index];
            if (slot.probe <= 1) {
                break;
            }
            ReplaceEntryWith(slots[previous], slot);
            slots[previous].probe = slot.probe - 1;
            previous = index;
        }
        slots[previous].Empty();
        if constexpr (kKeyedEmptySlots) {
            KeyOf(slots[previous]) = EmptyKeyAt(previous);
        }
        count_--;
        generation_++;
        return true;
    }

    /// Removes every entry; the table goes back to its smallest slot count but keeps its storage.
    void Clear() {
        slots_.Clear();
        SetSlotCount(kMinSlots);
        count_ = 0;
        generation_++;
    }

    /// Forward iteration over the entries in slot order, which depends on the key hashes: output
    /// that must be deterministic never follows it.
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
            if (index_ >= slots.Length() || !slots.begin()[index_].HasEntry()) {
                return Get(containers_detail::FailedAccessSentinel<Entry>());
            }
            return Get(slots.begin()[index_]);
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

        static Reference Get(std::conditional_t<IS_CONST, const Slot&, Slot&> slot) {
            if constexpr (kPackedSlots) {
                return Reference{slot.key, slot.value};
            } else {
                return Get(slot.entry);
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

    /// The hash of `key` that the slots are chosen by, before the multiplication.
    static uint64_t KeyHash(const K& key) {
        if constexpr (!kOwnHash) {
            return static_cast<uint64_t>(HASH{}(key));
        } else if constexpr (std::is_pointer_v<K>) {
            return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(key));
        } else if constexpr (std::is_null_pointer_v<K>) {
            return 0;
        } else if constexpr (std::is_enum_v<K>) {
            return static_cast<uint64_t>(key);
        } else if constexpr (kScalarKey) {
            return static_cast<uint64_t>(key);
        } else {
            return containers_detail::HashText(std::string_view(key));
        }
    }

    /// The hash of `key` spread over 64 bits: its high 32 bits are the tag, and its highest
    /// bits, as many as the base-2 logarithm of the slot count, the start slot.
    static uint64_t Spread(const K& key) {
        if constexpr (kOwnHash && std::is_pointer_v<K>) {
            return KeyHash(key) * containers_detail::kPointerSlotMultiplier;
        } else {
            return KeyHash(key) * containers_detail::kSlotMultiplier;
        }
    }

    /// The 32 bits of `key`'s hash that a slot keeps.
    static uint32_t TagOf(const K& key) { return static_cast<uint32_t>(Spread(key) >> 32); }

    /// The start slot of an entry with `tag`.
    uint64_t StartSlot(uint32_t tag) const { return static_cast<uint64_t>(tag) >> (Shift() - 32); }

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
        const uint64_t slot_count = slots_.Length();
        if (Room(slot_count) < count_ + 1) [[unlikely]] {
            // The key or value may be a reference into this table, which growing moves.
            K key_copy(std::forward<KEY>(key));
            std::tuple<AsValue<VALUE>...> value_copy(std::forward<VALUE>(value)...);
            Rehash(count_ + 1);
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
        const uint64_t spread = Spread(key);
        return PutFrom<MODE>(spread >> Shift(), 1, kSteppedSlots,
                             static_cast<uint32_t>(spread >> 32), std::forward<KEY>(key),
                             std::forward<VALUE>(value)...);
    }

    /// PutInPlace's walk for `key`, whose tag is `tag`, from the slot at `index`, `probe` slots
    /// from its start slot: one slot at a time up to `stepped` slots from the start, and the rest
    /// in PutPastRun, out of line, so that the walk of nearly every Put stays small enough to be
    /// inlined where it is called.
    template <PutMode MODE, typename KEY, typename... VALUE>
    PutResult PutFrom(uint64_t index,
                      uint32_t probe,
                      uint32_t stepped,
                      uint32_t tag,
                      KEY&& key,
                      VALUE&&... value) {
        const uint64_t mask = slots_.Length() - 1;
        Slot* slots = slots_.begin();
        for (;; probe++) {
            Slot& slot = slots[index];
            if (slot.probe == 0) {
                if constexpr (kPackedSlots) {
                    slot.key = key;
                    ((slot.value = AsValue<VALUE>(std::forward<VALUE>(value))), ...);
                } else {
                    new (&slot.entry) Entry{std::forward<KEY>(key),
                                            AsValue<VALUE>(std::forward<VALUE>(value))...};
                    slot.tag = tag;
                }
                slot.probe = probe;
                count_++;
                generation_++;
                return {PutOutcome::kAdded, ValueOf(slot)};
            }
            if (SameKey(slot, tag, key)) {
                if constexpr (MODE == PutMode::kAdd) {
                    return {PutOutcome::kKept, ValueOf(slot)};
                } else {
                    if constexpr (kPackedSlots) {
                        slot.key = key;
                        ((slot.value = AsValue<VALUE>(std::forward<VALUE>(value))), ...);
                    } else {
                        slot.entry.~Entry();
                        new (&slot.entry) Entry{std::forward<KEY>(key),
                                                AsValue<VALUE>(std::forward<VALUE>(value))...};
                    }
                    generation_++;
                    return {PutOutcome::kReplaced, ValueOf(slot)};
                }
            }
            if (slot.probe < probe) {
                // Take the slot from the entry that is closer to its start, and carry that one on.
                // The new entry is made first: its value may be a reference to the one moved out.
                Entry entry{std::forward<KEY>(key), AsValue<VALUE>(std::forward<VALUE>(value))...};
                Slot carried(TakeEntry{}, std::move(slot));
                if constexpr (kPackedSlots) {
                    slot.key = entry.key;
                    slot.value = entry.value;
                } else {
                    slot.entry.~Entry();
                    new (&slot.entry) Entry(std::move(entry));
                    slot.tag = tag;
                }
                slot.probe = probe;
                count_++;
                generation_++;
                CarryIn(slots, mask, std::move(carried), index);
                return {PutOutcome::kAdded, ValueOf(slot)};
            }
            if (probe == stepped) [[unlikely]] {
                return PutPastRun<MODE>(index, probe, tag, std::forward<KEY>(key),
                                        std::forward<VALUE>(value)...);
            }
            index = (index + 1) & mask;
        }
    }

    /// The rest of a walk of PutFrom that has passed the slot at `index`, `probe` slots from the
    /// start slot: the rest of the run is passed in one go, to the slot that the walk would come
    /// to next, and the walk goes on from there.
    template <PutMode MODE, typename KEY, typename... VALUE>
    [[gnu::noinline]] PutResult PutPastRun(uint64_t index,
                                           uint32_t probe,
                                           uint32_t tag,
                                           KEY&& key,
                                           VALUE&&... value) {
        const uint64_t slot_count = slots_.Length();
        if (probe >= slot_count) [[unlikely]] {
            KEST_ICE << "HashmapBase::Put() looped entire map without finding a slot";
            return {PutOutcome::kAdded, nullptr};
        }
        const uint64_t mask = slot_count - 1;
        const uint64_t ahead = SlotsToSkip<true>(slots_.begin(), mask, index, probe, tag, &key);
        return PutFrom<MODE>((index + ahead) & mask, probe + static_cast<uint32_t>(ahead),
                             static_cast<uint32_t>(slot_count), tag, std::forward<KEY>(key),
                             std::forward<VALUE>(value)...);
    }

    /// The slot holding `key`, or null.
    const Slot* FindSlot(const K& key) const {
        return VisitSlot(
            key, [](const Slot& slot) { return &slot; }, []() -> const Slot* { return nullptr; });
    }

    /// The lookup of `key`: `found(slot)` for the slot holding it, or `absent()`. Kept short,
    /// since every lookup inlines it: one multiplication, one shift and one mask to the byte
    /// offset of the start slot, where most keys sit, then one probe test and one key comparison
    /// per slot walked (a tag comparison first for keys that are not scalars). Scalar keys test
    /// the start slot before the walk, so that the common case runs straight through without
    /// setting the walk up (by the key alone, where empty slots keep keys that do not start
    /// there); keys whose comparison is a call of its own walk from the start slot in one loop,
    /// which keeps the lookup small enough to be inlined. Where empty slots keep keys, the two
    /// paths that find the key without a walk hand `found` the slot at an Opaque() copy of its
    /// offset, so that what `found` reads is addressed from the slot array as the key comparison
    /// is, and no pointer to the slot is formed for the two to share.
    template <typename FOUND, typename ABSENT>
    [[gnu::always_inline]] auto VisitSlot(const K& key, FOUND&& found, ABSENT&& absent) const {
        if constexpr (!kAlwaysHasSlots) {
            if (slots_.Length() == 0) [[unlikely]] {
                ReportNoSlots();
                return absent();
            }
        }
        const uint64_t spread = Spread(key);
        const uint32_t tag = static_cast<uint32_t>(spread >> 32);
        const Slot* slots = slots_.begin();
        const uint64_t start = StartOffset(spread);
        if constexpr (kKeyedEmptySlots) {
            // An empty start slot keeps a key that does not start there, so an equal key is the
            // entry's.
            if (KeyOf(SlotAtOffset(slots, start)) == key) [[likely]] {
                return found(SlotAtOffset(slots, Opaque(start)));
            }
            // The next slot is tested by its key first too: an empty slot keeps a key that starts
            // neither there nor at the slot before. An empty start slot needs no test of its own,
            // since the next slot's probe is then below 2.
            const uint64_t next_offset = NextOffset(start);
            if (KeyOf(SlotAtOffset(slots, next_offset)) == key) {
                return found(SlotAtOffset(slots, Opaque(next_offset)));
            }
            // The probe test and the walk take their own copy of the offset too, which keeps the
            // slot pointer from being formed for the key comparison above.
            const uint64_t walk_offset = Opaque(next_offset);
            if (SlotAtOffset(slots, walk_offset).probe < 2) {
                return absent();
            }
            return WalkPastNext(slots, walk_offset, key, found, absent);
        } else {
            const Slot* walked = nullptr;
            if constexpr (kScalarKey) {
                if (SlotAtOffset(slots, start).probe == 0) {
                    return absent();
                }
                // The probe test, the key comparison and `found` each address the slot from the
                // array, at copies of the offset that the compiler does not see are one.
                const uint64_t at = Opaque(start);
                if (SameKey(SlotAtOffset(slots, at), tag, key)) [[likely]] {
                    return found(SlotAtOffset(slots, Opaque(at)));
                }
                walked = Walk(slots, NextOffset(at), 2, tag, key);
            } else {
                walked = Walk(slots, start, 1, tag, key);
            }
            if (walked == nullptr) {
                return absent();
            }
            return found(*walked);
        }
    }

    Slot* FindSlot(const K& key) { return const_cast<Slot*>(std::as_const(*this).FindSlot(key)); }

    /// The slot at `index`, which must be below Capacity().
    Slot& SlotAt(uint64_t index) { return slots_.begin()[index]; }
    const Slot& SlotAt(uint64_t index) const { return slots_.begin()[index]; }

    static ValuePointer ValueOf(Slot& slot) {
        if constexpr (kIsMap) {
            return ValueIn(slot);
        } else {
            return nullptr;
        }
    }

  protected:
    /// The value of the entry in `slot` of a map.
    template <typename SLOT>
    static auto* ValueIn(SLOT& slot) {
        if constexpr (kPackedSlots) {
            return &slot.value;
        } else {
            return &slot.entry.value;
        }
    }

    /// The key of the entry in `slot`, or the key that an empty slot keeps.
    template <typename SLOT>
    static auto& KeyOf(SLOT& slot) {
        if constexpr (kPackedSlots) {
            return slot.key;
        } else {
            return slot.entry.key;
        }
    }

    /// The tag of the entry in `slot`.
    static uint32_t TagOfSlot(const Slot& slot) {
        if constexpr (kPackedSlots) {
            return TagOf(slot.key);
        } else {
            return slot.tag;
        }
    }

  private:
    template <typename, size_t>
    friend class Vector;

    /// A lookup in a table whose slots a move took away.
    [[gnu::cold, gnu::noinline]] static const Slot* ReportNoSlots() {
        KEST_ICE << "HashmapBase::IndexOf() looped entire map without finding a slot";
        return nullptr;
    }

    /// The byte offset in the slot array of the start slot of a key whose Spread() is
    /// `spread`. With slots of a power-of-two size it comes from the spread hash directly,
    /// without scaling an index.
    uint64_t StartOffset(uint64_t spread) const {
        if constexpr (std::has_single_bit(sizeof(Slot))) {
            return (spread >> OffsetShift()) & ~uint64_t{sizeof(Slot) - 1};
        } else {
            return (spread >> Shift()) * sizeof(Slot);
        }
    }

    /// The byte offset of the slot after the one at `offset`, wrapping after the last slot.
    uint64_t NextOffset(uint64_t offset) const {
        if constexpr (std::has_single_bit(sizeof(Slot))) {
            // The offsets lie below the shifts' bits, and the last slot's offset has every bit of
            // a slot number set.
            return (offset + sizeof(Slot)) & geometry_;
        } else {
            return offset == (geometry_ & kLastOffsetMask) ? 0 : offset + sizeof(Slot);
        }
    }

    /// `value` itself, through an empty asm statement that hides where it came from. The
    /// compiler forms one pointer to a slot that two reads share, such as a key comparison and
    /// the value read after it, where each read could fold slot array plus offset into its own
    /// address and the pointer costs an instruction; a read at an Opaque copy of the offset is
    /// not seen to share the other's address. Free itself: the value is in a register anyway.
    template <typename T>
    [[gnu::always_inline]] static T Opaque(T value) {
        asm("" : "+r"(value));
        return value;
    }

    static const Slot& SlotAtOffset(const Slot* slots, uint64_t offset) {
        return *reinterpret_cast<const Slot*>(reinterpret_cast<const char*>(slots) + offset);
    }

    /// FindSlot's walk from the slot at byte offset `offset`, which is `probe` slots from the
    /// start slot of `key`. No slot's probe exceeds the slot count, so the walk ends within one
    /// lap even when every slot is taken.
    const Slot* Walk(const Slot* slots,
                     uint64_t offset,
                     uint32_t probe,
                     uint32_t tag,
                     const K& key) const {
        for (;; probe++) {
            const Slot& slot = SlotAtOffset(slots, offset);
            if (slot.probe < probe) {
                // An empty slot, or robin-hood order: the key would have taken this slot.
                return nullptr;
            }
            if (SameKey(slot, tag, key)) {
                return &slot;
            }
            offset = NextOffset(offset);
        }
    }

    /// The rest of VisitSlot's walk in a table whose empty slots keep keys, from the slot after
    /// the one at byte offset `offset`, which is the slot after the start slot of `key`. Where
    /// slots are a power of two long it steps by masking with geometry_, as NextOffset does, read
    /// through an Opaque() copy of its address: were the word read as itself, the compiler would
    /// keep it in a register from the step to the slot after the start slot on, and that step
    /// would no longer take it straight from memory. Other slot sizes wrap by comparing with the
    /// last slot's offset, worked out from the slot count. Each step reads the probe at one copy
    /// of the offset and the key at an Opaque() one, so that both address the slot from the
    /// array.
    template <typename FOUND, typename ABSENT>
    auto WalkPastNext(const Slot* slots,
                      uint64_t offset,
                      const K& key,
                      FOUND& found,
                      ABSENT& absent) const {
        const uint64_t* geometry = Opaque(&geometry_);
        const uint64_t last = (slots_.Length() - 1) * sizeof(Slot);
        for (uint32_t probe = 3;; probe++) {
            if constexpr (std::has_single_bit(sizeof(Slot))) {
                offset = (offset + sizeof(Slot)) & *geometry;
            } else {
                offset = offset == last ? 0 : offset + sizeof(Slot);
            }
            if (SlotAtOffset(slots, offset).probe < probe) {
                return absent();
            }
            offset = Opaque(offset);
            if (KeyOf(SlotAtOffset(slots, offset)) == key) {
                return found(SlotAtOffset(slots, Opaque(offset)));
            }
        }
    }

    /// How many slots an insertion walks through one at a time before SlotsToSkip passes the
    /// rest of the run. Where keys come in any order, walks seldom come this far. Where they come
    /// in the slot order of another table of this hash (the order of iterating one, which a copy
    /// of a symbol table follows), each key starts at or after the start slot of the key before
    /// it, while the slot count is below that table's: the entries pile up in one run from the
    /// first start slot, and each insertion, and each insertion of a Rehash, would walk all of it.
    static constexpr uint32_t kSteppedSlots = 16;

    /// For an insertion's walk that has come `probe` slots from its start slot, to the slot at
    /// `index`, and passes it: how many slots on from `index` the walk looks next, so that it
    /// ends as the walk one slot at a time does. That is the slot where the walk stops, the first
    /// one that is empty or holds an entry closer to its start than the walk will have come there;
    /// or, with FIND_KEY, the slot before it that holds `*key` (whose tag is `tag`), if any.
    /// The walk passes every slot before the stop and, by robin-hood order, none after it within
    /// the lap: an entry after the stop that the walk would pass would lie in one run with the
    /// stop's entry, and distances rise by at most one from slot to slot in a run, so it would be
    /// closer to its start than the walk would have come. So the stop is found in doubling steps,
    /// then halving ones. An entry with `*key` has the walk's start slot, and the entries that
    /// have it lie just before the stop.
    template <bool FIND_KEY>
    [[gnu::noinline]] static uint64_t SlotsToSkip(const Slot* slots,
                                                  uint64_t mask,
                                                  uint64_t index,
                                                  uint32_t probe,
                                                  uint32_t tag,
                                                  const K* key) {
        const auto passes = [&](uint64_t ahead) {
            return slots[(index + ahead) & mask].probe >= probe + ahead;
        };
        // The walk ends within the lap: no entry is further than the slot count from its start.
        // (Only a table whose slots are all taken leaves no room; its walk ends at the bound.)
        const uint64_t last = mask + 1 - probe;
        if (last == 0) [[unlikely]] {
            return 1;
        }
        uint64_t passed = 0;
        uint64_t stop = last;
        for (uint64_t step = 1; passed < last; step *= 2) {
            const uint64_t ahead = std::min(passed + step, last);
            if (!passes(ahead)) {
                stop = ahead;
                break;
            }
            passed = ahead;
        }
        while (stop - passed > 1) {
            const uint64_t middle = passed + (stop - passed) / 2;
            if (passes(middle)) {
                passed = middle;
            } else {
                stop = middle;
            }
        }
        if constexpr (FIND_KEY) {
            for (uint64_t ahead = stop - 1; ahead > 0; ahead--) {
                const Slot& slot = slots[(index + ahead) & mask];
                if (slot.probe != probe + ahead) {
                    // An entry that started before the walk did, and every one before it.
                    break;
                }
                if (SameKey(slot, tag, *key)) {
                    return ahead;
                }
            }
        }
        return stop;
    }

    /// Whether `slot`, which holds an entry, holds `key`, whose tag is `tag`.
    static bool SameKey(const Slot& slot, uint32_t tag, const K& key) {
        if constexpr (kScalarKey && std::is_same_v<EQUAL, std::equal_to<K>>) {
            return KeyOf(slot) == key;
        } else {
            return slot.tag == tag && EQUAL{}(slot.entry.key, key);
        }
    }

    /// Moves the entry of `from`, with its tag, into `to`, which holds none (or only the key that
    /// an empty slot keeps); the probes are the caller's.
    static void MoveEntryInto(Slot& to, Slot& from) {
        if constexpr (kPackedSlots) {
            to.key = from.key;
            to.value = from.value;
        } else {
            new (&to.entry) Entry(std::move(from.entry));
            to.tag = from.tag;
        }
    }

    /// As MoveEntryInto, for a `to` that holds an entry, which is destroyed first.
    static void ReplaceEntryWith(Slot& to, Slot& from) {
        if constexpr (!kPackedSlots) {
            to.entry.~Entry();
        }
        MoveEntryInto(to, from);
    }

    /// The bits of the key that empty slots 0 and 1 keep (see kKeyedEmptySlots): the smallest
    /// whose spread hash starts with the bits 10.
    static constexpr uint64_t EmptyKeyBitsOfFirstSlots() {
        const uint64_t multiplier = std::is_pointer_v<K> ? containers_detail::kPointerSlotMultiplier
                                                         : containers_detail::kSlotMultiplier;
        uint64_t bits = 1;
        while (((bits * multiplier) >> 62) != 2) {
            bits++;
        }
        return bits;
    }

    /// The key that the empty slot at `index` keeps when empty slots keep keys.
    static K EmptyKeyAt(uint64_t index) {
        const uint64_t bits = index <= 1 ? EmptyKeyBitsOfFirstSlots() : 0;
        if constexpr (std::is_pointer_v<K>) {
            return reinterpret_cast<K>(static_cast<uintptr_t>(bits));
        } else if constexpr (std::is_enum_v<K>) {
            return K{static_cast<std::underlying_type_t<K>>(bits)};
        } else {
            return static_cast<K>(bits);
        }
    }

    /// Gives the empty slots of a new slot array, which hold key 0, their keys.
    static void KeyEmptySlots(Slot* slots) {
        if constexpr (kKeyedEmptySlots) {
            // Keys other than pointers spell these bits, even one-bit ones; the smallest slot
            // count is 4.
            static_assert(EmptyKeyBitsOfFirstSlots() == 1 || std::is_pointer_v<K>);
            KeyOf(slots[0]) = EmptyKeyAt(0);
            KeyOf(slots[1]) = EmptyKeyAt(1);
        }
    }

    /// Resizes the slot array, which must be empty, to `slot_count` empty slots.
    void SetSlotCount(uint64_t slot_count) {
        slots_.Resize(slot_count);
        KeyEmptySlots(slots_.begin());
        SetShift(static_cast<uint8_t>(64 - std::countr_zero(slot_count)));
    }

    void SetShift(uint8_t shift) {
        static_assert((kMaxSlots - 1) * sizeof(Slot) <= kLastOffsetMask);
        const uint64_t last_slot = (uint64_t{1} << (64 - shift)) - 1;
        const uint8_t offset_shift =
            std::has_single_bit(sizeof(Slot))
                ? static_cast<uint8_t>(shift - std::countr_zero(sizeof(Slot)))
                : shift;
        geometry_ = last_slot * sizeof(Slot) | uint64_t{shift} << kShiftBit |
                    uint64_t{offset_shift} << kOffsetShiftBit;
    }

    /// The entries that `slot_count` slots hold before the table grows.
    static constexpr uint64_t Room(uint64_t slot_count) {
        if constexpr (kDenseInlineSlots) {
            if (slot_count == kInlineSlots) {
                return slot_count - slot_count / 8;
            }
        }
        return slot_count - slot_count / 4;
    }

    /// The slot count that a table growing to `count` entries takes.
    static constexpr uint64_t SlotCountFor(uint64_t count) {
        if constexpr (kDenseInlineSlots) {
            if (count <= Room(kInlineSlots)) {
                return kInlineSlots;
            }
        }
        return std::max<uint64_t>(SlotsFor(count), kMinSlots);
    }

    /// Grows the slot array so that `count` entries fit; never shrinks it.
    void Rehash(uint64_t count) {
        const uint64_t target = SlotCountFor(count);
        if (slots_.Length() >= target) {
            return;
        }
        if (target > kMaxSlots) {
            KEST_ICE << "HashmapBase::Put() looped entire map without finding a slot";
            return;
        }
        Vector<Slot, kInlineSlots> grown;
        grown.Resize(target);
        KeyEmptySlots(grown.begin());
        const uint8_t shift = static_cast<uint8_t>(64 - std::countr_zero(target));
        const uint64_t mask = target - 1;
        Slot* storage = grown.begin();
        // Re-insert in slot order with the stored tags; keys are distinct, so no key is compared.
        for (Slot& slot : slots_) {
            if (!slot.HasEntry()) {
                continue;
            }
            uint64_t index = static_cast<uint64_t>(TagOfSlot(slot)) >> (shift - 32);
            uint32_t probe = 1;
            for (;; probe++) {
                Slot& target_slot = storage[index];
                if (target_slot.probe == 0) {
                    MoveEntryInto(target_slot, slot);
                    target_slot.probe = probe;
                    break;
                }
                if (target_slot.probe < probe) {
                    Slot carried(TakeEntry{}, std::move(target_slot));
                    ReplaceEntryWith(target_slot, slot);
                    target_slot.probe = probe;
                    CarryIn(storage, mask, std::move(carried), index);
                    break;
                }
                if (probe == kSteppedSlots) [[unlikely]] {
                    const uint64_t ahead =
                        SlotsToSkip<false>(storage, mask, index, probe, 0, nullptr);
                    index = (index + ahead - 1) & mask;
                    probe += static_cast<uint32_t>(ahead - 1);
                }
                index = (index + 1) & mask;
            }
        }
        slots_ = std::move(grown);
        SetShift(shift);
        generation_ += 1 + count_;
    }

    /// Moves `carried`, taken out of slot `from`, forward to the next slot that it may occupy,
    /// swapping it with entries that are closer to their start slots on the way.
    static void CarryIn(Slot* slots, uint64_t mask, Slot&& carried, uint64_t from) {
        uint64_t index = from;
        for (uint64_t step = 0; step <= mask; step++) {
            index = (index + 1) & mask;
            carried.probe++;
            Slot& slot = slots[index];
            if (slot.probe == 0) {
                MoveEntryInto(slot, carried);
                slot.probe = carried.probe;
                return;
            }
            if (slot.probe < carried.probe) {
                if constexpr (kPackedSlots) {
                    std::swap(slot.key, carried.key);
                    std::swap(slot.value, carried.value);
                } else {
                    std::swap(slot.entry, carried.entry);
                    std::swap(slot.tag, carried.tag);
                }
                std::swap(slot.probe, carried.probe);
            }
        }
        KEST_ICE << "HashmapBase::Put() looped entire map without finding a slot";
    }

    /// The first slot at or after `index` that holds an entry, or the slot count.
    uint64_t NextOccupied(uint64_t index) const {
        const uint64_t slot_count = slots_.Length();
        const Slot* slots = slots_.begin();
        while (index < slot_count && !slots[index].HasEntry()) {
            index++;
        }
        return std::min(index, slot_count);
    }

    /// After a move took the heap block of slots, this table has no slots and so no entries.
    void ForgetTakenSlots() {
        if (slots_.Length() == 0) {
            count_ = 0;
            if constexpr (kAlwaysHasSlots) {
                // Back to the empty inline slots, so that lookups need not test for none. The
                // vector that gave its block away is made anew, with its inline room.
                std::destroy_at(&slots_);
                std::construct_at(&slots_);
                SetSlotCount(kMinSlots);
            } else {
                geometry_ = kNoSlots;
            }
        }
        generation_++;
    }

    Vector<Slot, kInlineSlots> slots_;
    uint64_t count_ = 0;
    uint64_t generation_ = 0;
    /// The shape of the slot array in one word, so that the step to the next slot masks with the
    /// word itself: bits 0 to 47 hold the byte offset of the last slot; bits 48 to 55 the shift,
    /// 64 minus the base-2 logarithm of the slot count (Spread() of a key shifted right by it is
    /// the key's start slot); bits 56 to 63 the shift for StartOffset, the shift less the base-2
    /// logarithm of a slot size that is a power of two. Shifts of 64 while there are no slots.
    uint64_t geometry_ = kNoSlots;
};

}  // namespace kest

#endif  // SRC_KEST_UTILS_CONTAINERS_HASHMAP_BASE_H_
