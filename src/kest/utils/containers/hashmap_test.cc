// Tests of Hashmap and Hashset: growth, probing, removal, iteration, references, copies and moves.

#include "kest/utils/containers/hashmap.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "kest/utils/containers/hashset.h"
#include "kest/utils/ice/ice_capture_for_testing.h"

namespace kest {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;
using ::testing::UnorderedElementsAreArray;

/// The multiplicative inverse of the multiplier that spreads hashes over the slots (Newton's
/// iteration doubles the correct low bits each step).
constexpr uint64_t InverseMultiplier() {
    uint64_t inverse = containers_detail::kSlotMultiplier;
    for (int i = 0; i < 6; i++) {
        inverse *= 2 - containers_detail::kSlotMultiplier * inverse;
    }
    return inverse;
}
static_assert(InverseMultiplier() * containers_detail::kSlotMultiplier == 1);

/// Hashes key k so that, in a table of 16 slots, it starts at slot k % 16 (and in one of 32 at
/// slot 2 * (k % 16)), so that tests choose the start slots. Distinct keys keep distinct tags.
struct SlotHash {
    uint64_t operator()(uint64_t key) const {
        const uint64_t spread = ((key % 16) << 60) | ((key / 16) << 32);
        return spread * InverseMultiplier();
    }
};

/// A map whose slots the tests can inspect.
template <size_t N, typename K = uint64_t, typename V = std::string, typename HASH = SlotHash>
class InspectableMap : public Hashmap<K, V, N, HASH> {
    using Base = Hashmap<K, V, N, HASH>;

  public:
    using Base::SlotAt;
    using Base::TagOf;

    /// The key in each slot, or -1 for an empty slot, with the probe distance (0 when empty).
    std::vector<std::pair<int64_t, uint64_t>> Layout() const {
        std::vector<std::pair<int64_t, uint64_t>> layout;
        for (uint64_t i = 0; i < this->Capacity(); i++) {
            const auto& slot = SlotAt(i);
            layout.emplace_back(slot.HasEntry() ? int64_t(slot.entry.key) : -1,
                                slot.HasEntry() ? slot.Distance() : 0);
        }
        return layout;
    }

    /// Checks the robin-hood order of the slots and that the slots agree with the count.
    void ExpectConsistent() const {
        const uint64_t slot_count = this->Capacity();
        ASSERT_EQ(slot_count & (slot_count - 1), 0u) << "slot count " << slot_count;
        uint64_t entries = 0;
        for (uint64_t i = 0; i < slot_count; i++) {
            const auto& slot = SlotAt(i);
            if (!slot.HasEntry()) {
                EXPECT_EQ(slot.tag, 0u) << "slot " << i;
                continue;
            }
            entries++;
            EXPECT_EQ(slot.tag, Base::TagOf(slot.entry.key)) << "slot " << i;
            const uint64_t start = this->StartSlot(slot.tag);
            EXPECT_EQ((i + slot_count - start) % slot_count, slot.Distance()) << "slot " << i;
            // Every slot from the start slot up to this one holds an entry.
            for (uint64_t d = 0; d < slot.Distance(); d++) {
                EXPECT_TRUE(SlotAt((start + d) % slot_count).HasEntry()) << "slot " << i;
            }
            const auto& next = SlotAt((i + 1) % slot_count);
            if (next.HasEntry()) {
                EXPECT_LE(next.Distance(), slot.Distance() + 1) << "slot " << i;
            }
        }
        EXPECT_EQ(entries, this->Count());
        // At least one slot in four stays empty.
        EXPECT_LE(4 * this->Count(), 3 * slot_count);
    }
};

/// A layout of 16 slots: the given (slot, key, distance) triples, the other slots empty.
std::vector<std::pair<int64_t, uint64_t>> Slots16(
    std::initializer_list<std::tuple<size_t, int64_t, uint64_t>> occupied) {
    std::vector<std::pair<int64_t, uint64_t>> layout(16, {-1, 0});
    for (const auto& [slot, key, distance] : occupied) {
        layout[slot] = {key, distance};
    }
    return layout;
}

template <typename MAP>
std::vector<std::pair<uint64_t, uint64_t>> GrowthPoints(int adds) {
    // (entry count after the add, slot count) at every add that changed the slot count.
    MAP map;
    std::vector<std::pair<uint64_t, uint64_t>> points{{0, map.Capacity()}};
    for (int i = 0; i < adds; i++) {
        uint64_t before = map.Capacity();
        map.Add(uint64_t(i) * 7919, "v");
        if (map.Capacity() != before) {
            points.emplace_back(map.Count(), map.Capacity());
        }
    }
    return points;
}

TEST(HashmapTest, GrowsByDoublingBeforeThreeSlotsInFourAreFull) {
    using P = std::pair<uint64_t, uint64_t>;
    EXPECT_THAT(GrowthPoints<InspectableMap<8>>(100),
                ElementsAre(P{0, 16}, P{13, 32}, P{25, 64}, P{49, 128}, P{97, 256}));
    EXPECT_THAT(GrowthPoints<InspectableMap<4>>(30),
                ElementsAre(P{0, 8}, P{7, 16}, P{13, 32}, P{25, 64}));
    EXPECT_THAT(GrowthPoints<InspectableMap<0>>(5), ElementsAre(P{0, 4}, P{4, 8}));
    EXPECT_EQ(InspectableMap<16>().Capacity(), 32u);
    EXPECT_EQ(InspectableMap<12>().Capacity(), 16u);
    EXPECT_EQ(InspectableMap<1>().Capacity(), 4u);
}

/// A key of a class of its own, hashed by HashCode(), which gives some pairs one hash.
struct PairKey {
    uint32_t first = 0;
    uint64_t second = 0;

    bool operator==(const PairKey& other) const = default;
    uint64_t HashCode() const { return first % 7 + second * 0x9e37u; }
};

/// Adds `adds` keys made by `key_of(i)` to a MAP, each with the value i. After each add every key
/// added so far maps to its value and the next few keys are absent; at the end, removing every
/// other key keeps the rest, and Clear() goes back to the smallest slot count, which then takes
/// as many entries as at the start before it grows. Returns (entry count after the add, slot
/// count) at every add that changed the slot count, as GrowthPoints does.
template <typename MAP, typename KEY_OF>
std::vector<std::pair<uint64_t, uint64_t>> FillAndCheck(int adds, KEY_OF key_of) {
    MAP map;
    std::vector<std::pair<uint64_t, uint64_t>> points{{0, map.Capacity()}};
    for (int i = 0; i < adds; i++) {
        const uint64_t before = map.Capacity();
        EXPECT_EQ(map.Add(key_of(i), uint32_t(i)).outcome, PutOutcome::kAdded) << i;
        if (map.Capacity() != before) {
            points.emplace_back(map.Count(), map.Capacity());
        }
        for (int j = 0; j <= i; j++) {
            const auto value = map.Get(key_of(j));
            EXPECT_TRUE(value.has_value() && *value == uint32_t(j)) << i << " " << j;
        }
        for (int j = i + 1; j < i + 4; j++) {
            EXPECT_FALSE(map.Contains(key_of(j))) << i << " " << j;
        }
    }
    for (int i = 0; i < adds; i += 2) {
        EXPECT_TRUE(map.Remove(key_of(i))) << i;
    }
    for (int i = 0; i < adds; i++) {
        EXPECT_EQ(map.Contains(key_of(i)), i % 2 == 1) << i;
    }
    map.Clear();
    const uint64_t smallest = map.Capacity();
    EXPECT_EQ(smallest, points[0].second);
    const uint64_t room = points.size() > 1 ? points[1].first - 1 : uint64_t(adds);
    for (uint64_t i = 0; i < room; i++) {
        map.Add(key_of(int(i)), uint32_t(i));
    }
    EXPECT_EQ(map.Capacity(), smallest);
    return points;
}

TEST(HashmapTest, DenseInlineSlotsFillToSevenInEightThenGrowAtThreeQuarters) {
    using P = std::pair<uint64_t, uint64_t>;
    static int cells[256];
    const auto integer = [](int i) { return uint64_t(i) * 7919; };
    const auto pointer = [](int i) { return static_cast<const int*>(&cells[i]); };
    const auto text = [](int i) { return "key" + std::to_string(i); };
    // Three keys share each hash.
    const auto pair = [](int i) { return PairKey{uint32_t(i % 3) * 7, uint64_t(i / 3)}; };
    struct Case {
        const char* name;
        std::vector<P> points;
        std::vector<P> expected;
    };
    const Case cases[] = {
        // 32 inline slots take 28 entries instead of 24; the heap tables fill as ever.
        {"integer keys, 16",
         FillAndCheck<DenseInlineHashmap<uint64_t, uint32_t, 16>>(100, integer),
         {P{0, 32}, P{29, 64}, P{49, 128}, P{97, 256}}},
        {"the same at three quarters",
         FillAndCheck<Hashmap<uint64_t, uint32_t, 16>>(100, integer),
         {P{0, 32}, P{25, 64}, P{49, 128}, P{97, 256}}},
        {"pointer keys, 8",
         FillAndCheck<DenseInlineHashmap<const int*, uint32_t, 8>>(100, pointer),
         {P{0, 16}, P{15, 32}, P{25, 64}, P{49, 128}, P{97, 256}}},
        {"text keys, 4",
         FillAndCheck<DenseInlineHashmap<std::string, uint32_t, 4>>(30, text),
         {P{0, 8}, P{8, 16}, P{13, 32}, P{25, 64}}},
        {"keys with a hash code, 64",
         FillAndCheck<DenseInlineHashmap<PairKey, uint32_t, 64>>(150, pair),
         {P{0, 128}, P{113, 256}}},
        // Fewer than 8 inline slots, or none, fill to three quarters.
        {"integer keys, 2",
         FillAndCheck<DenseInlineHashmap<uint64_t, uint32_t, 2>>(20, integer),
         {P{0, 4}, P{4, 8}, P{7, 16}, P{13, 32}}},
        {"integer keys, none inline",
         FillAndCheck<DenseInlineHashmap<uint64_t, uint32_t, 0>>(20, integer),
         {P{0, 4}, P{4, 8}, P{7, 16}, P{13, 32}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.points, c.expected);
    }
}

TEST(HashmapTest, ReserveOfADenseInlineMapStaysInlineUpToSevenInEight) {
    DenseInlineHashmap<uint64_t, uint32_t, 16> map;
    map.Reserve(28);
    EXPECT_EQ(map.Capacity(), 32u);
    map.Reserve(29);
    EXPECT_EQ(map.Capacity(), 64u);
    DenseInlineHashmap<uint64_t, uint32_t, 16> grown;
    for (uint64_t i = 0; i < 28; i++) {
        grown.Add(i, uint32_t(i));
    }
    ASSERT_EQ(grown.Capacity(), 32u);
    // A present key still grows a full table first, and every entry moves along.
    EXPECT_EQ(grown.Add(uint64_t{3}, 0u).outcome, PutOutcome::kKept);
    EXPECT_EQ(grown.Capacity(), 64u);
    for (uint64_t i = 0; i < 28; i++) {
        EXPECT_EQ(grown.Get(i), std::optional<uint32_t>(uint32_t(i))) << i;
    }
}

TEST(HashmapTest, ReserveMakesRoomForThatManyEntriesAndNeverShrinks) {
    InspectableMap<4> map;
    map.Add(uint64_t{5}, "five");
    map.Reserve(100);
    const uint64_t reserved = map.Capacity();
    EXPECT_GE(reserved, 150u);
    for (uint64_t i = 1; i < 100; i++) {
        map.Add(i * 7919, "v");
    }
    // The entry added before and 99 new ones fill the room without another growth.
    EXPECT_EQ(map.Count(), 100u);
    EXPECT_EQ(map.Capacity(), reserved);
    map.ExpectConsistent();
    ASSERT_NE(map.Get(5), std::nullopt);
    EXPECT_EQ(*map.Get(5), "five");
    map.Reserve(2);
    EXPECT_GE(map.Capacity(), reserved);
}

TEST(HashmapTest, AddOfPresentKeyStillGrowsFirst) {
    InspectableMap<12> map;
    for (uint64_t i = 0; i < 12; i++) {
        map.Add(i, std::to_string(i));
    }
    ASSERT_EQ(map.Capacity(), 16u);
    const uint64_t generation = map.Generation();
    auto result = map.Add(uint64_t{3}, "other");
    EXPECT_EQ(result.outcome, PutOutcome::kKept);
    EXPECT_EQ(map.Capacity(), 32u);
    ASSERT_NE(result.value, nullptr);
    EXPECT_EQ(*result.value, "3");
    EXPECT_EQ(map.Count(), 12u);
    // The growth re-inserted every entry: one step for the growth and one per entry.
    EXPECT_EQ(map.Generation(), generation + 1 + 12);
    map.ExpectConsistent();
}

TEST(HashmapTest, AddReplaceAndTheirOutcomes) {
    InspectableMap<4> map;
    auto added = map.Add(uint64_t{1}, "one");
    EXPECT_EQ(added.outcome, PutOutcome::kAdded);
    EXPECT_EQ(*added.value, "one");
    EXPECT_EQ(map.Count(), 1u);
    EXPECT_EQ(map.Generation(), 1u);

    auto kept = map.Add(uint64_t{1}, "uno");
    EXPECT_EQ(kept.outcome, PutOutcome::kKept);
    EXPECT_EQ(kept.value, added.value);
    EXPECT_EQ(*kept.value, "one");
    EXPECT_EQ(map.Count(), 1u);
    EXPECT_EQ(map.Generation(), 1u);

    auto replaced = map.Replace(uint64_t{1}, "eins");
    EXPECT_EQ(replaced.outcome, PutOutcome::kReplaced);
    EXPECT_EQ(*replaced.value, "eins");
    EXPECT_EQ(map.Count(), 1u);
    EXPECT_EQ(map.Generation(), 2u);

    auto replace_added = map.Replace(2, "zwei");  // An int key converts to the key type.
    EXPECT_EQ(replace_added.outcome, PutOutcome::kAdded);
    EXPECT_EQ(map.Count(), 2u);
    EXPECT_EQ(map.Get(1), "eins");
    EXPECT_EQ(map.Get(2), "zwei");
    EXPECT_EQ(map.Get(3), std::nullopt);
}

/// A key whose equality ignores its tag, to show which key object a map keeps.
struct TaggedKey {
    uint64_t id;
    std::string tag;
    bool operator==(const TaggedKey& other) const { return id == other.id; }
};
struct TaggedKeyHash {
    uint64_t operator()(const TaggedKey& key) const { return Hash(key.id); }
};

TEST(HashmapTest, ReplaceOverwritesTheKeyToo) {
    Hashmap<TaggedKey, int, 4, TaggedKeyHash> map;
    map.Add(TaggedKey{1, "first"}, 1);
    map.Add(TaggedKey{1, "second"}, 2);
    ASSERT_EQ(map.Count(), 1u);
    EXPECT_EQ(map.begin()->key.tag, "first");
    map.Replace(TaggedKey{1, "third"}, 3);
    EXPECT_EQ(map.begin()->key.tag, "third");
    EXPECT_EQ(map.begin()->value, 3);
}

TEST(HashmapTest, CollidingKeysProbeForwardAndWrap) {
    struct Case {
        const char* name;
        std::vector<uint64_t> keys;
        std::vector<std::pair<int64_t, uint64_t>> layout;
    };
    // 16 slots: key k starts at slot k % 16.
    const Case cases[] = {
        {"same start slot", {3, 19}, Slots16({{3, 3, 0}, {4, 19, 1}})},
        {"last slot taken wraps to slot 0", {15, 31}, Slots16({{15, 15, 0}, {0, 31, 1}})},
        {"an entry far from its start takes the slot of one at its start",
         {1, 0, 16},
         Slots16({{0, 0, 0}, {1, 16, 1}, {2, 1, 1}})},
        {"a carried entry displaces the next one in turn",
         // 16 takes slot 1 from 1, which passes 17 (as far from its start) and takes slot 3
         // from 2, which moves on to slot 4.
         {1, 17, 2, 0, 16},
         Slots16({{0, 0, 0}, {1, 16, 1}, {2, 17, 1}, {3, 1, 2}, {4, 2, 2}})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InspectableMap<8> map;
        for (uint64_t key : c.keys) {
            map.Add(key, std::to_string(key));
        }
        EXPECT_EQ(map.Layout(), c.layout);
        map.ExpectConsistent();
        for (uint64_t key : c.keys) {
            EXPECT_EQ(map.Get(key), std::to_string(key));
        }
        EXPECT_FALSE(map.Contains(32));
    }
}

/// Lookups in a table of 16 slots whose slots are `SLOT_BYTES` long: start slots first, middle
/// and last, entries moved on from their start and wrapped past the last slot, and absent keys
/// that stop at an empty slot or at an entry closer to its start, before and after removals.
template <typename K, typename V, size_t SLOT_BYTES>
void ExpectLookupsInEverySlotPosition(V (*value_of)(uint64_t)) {
    using Map = InspectableMap<8, K, V>;
    static_assert(sizeof(typename Map::Slot) == SLOT_BYTES);
    Map map;
    // 15, 31 and 47 start at slot 15 and wrap to slots 0 and 1; 19 starts at 3 and moves on to 4.
    const std::vector<uint64_t> keys = {0, 15, 31, 47, 3, 19, 8, 14};
    for (uint64_t key : keys) {
        map.Add(static_cast<K>(key), value_of(key));
    }
    ASSERT_EQ(map.Capacity(), 16u);
    EXPECT_EQ(map.Layout(), Slots16({{15, 15, 0},
                                     {0, 31, 1},
                                     {1, 47, 2},
                                     {2, 0, 2},
                                     {3, 3, 0},
                                     {4, 19, 1},
                                     {8, 8, 0},
                                     {14, 14, 0}}));
    map.ExpectConsistent();
    for (uint64_t key : keys) {
        EXPECT_EQ(map.Get(static_cast<K>(key)), value_of(key)) << "key " << key;
    }
    // 63 walks from 15 and stops at slot 2, whose entry is closer to its start than the walk has
    // come; 1 and 16 start at entries moved on from slot 15 or 0 and stop at slot 3; 5 and 9
    // start at empty slots; 35 walks from 3 to the empty slot 5; 30 stops at slot 15.
    for (uint64_t absent : {63, 1, 5, 9, 35, 16, 30}) {
        EXPECT_FALSE(map.Contains(static_cast<K>(absent))) << "key " << absent;
    }
    std::vector<uint64_t> remaining = keys;
    for (uint64_t removed : {15, 3, 14, 31}) {
        SCOPED_TRACE(removed);
        EXPECT_TRUE(map.Remove(static_cast<K>(removed)));
        std::erase(remaining, removed);
        map.ExpectConsistent();
        EXPECT_FALSE(map.Contains(static_cast<K>(removed)));
        for (uint64_t key : remaining) {
            EXPECT_EQ(map.Get(static_cast<K>(key)), value_of(key)) << "key " << key;
        }
    }

    // The same slot size under the table's own hash, whose start slots use every bit of the
    // spread hash: random keys at every table size up to 4096 slots, present and absent.
    Hashmap<K, V, 8> hashed;
    std::unordered_map<uint64_t, V> expected;
    std::mt19937_64 random(SLOT_BYTES);
    for (int i = 0; i < 3000; i++) {
        const uint64_t key = static_cast<K>(random());
        hashed.Add(static_cast<K>(key), value_of(key));
        expected.emplace(key, value_of(key));
        if (i % 97 == 0) {
            for (const auto& [present, value] : expected) {
                ASSERT_EQ(hashed.Get(static_cast<K>(present)), value) << "key " << present;
            }
        }
    }
    for (int i = 0; i < 3000; i++) {
        const uint64_t key = static_cast<K>(random());
        EXPECT_EQ(hashed.Contains(static_cast<K>(key)), expected.count(key) != 0) << "key " << key;
    }
}

TEST(HashmapTest, LookupsInEverySlotPositionForEverySlotSize) {
    ExpectLookupsInEverySlotPosition<uint32_t, uint32_t, 16>(
        [](uint64_t key) { return static_cast<uint32_t>(key * 3); });
    ExpectLookupsInEverySlotPosition<uint64_t, uint32_t, 24>(
        [](uint64_t key) { return static_cast<uint32_t>(key * 3); });
    ExpectLookupsInEverySlotPosition<uint64_t, std::pair<uint64_t, uint64_t>, 32>([](uint64_t key) {
        return std::pair<uint64_t, uint64_t>{key, ~key};
    });
    ExpectLookupsInEverySlotPosition<uint64_t, std::string, 48>(
        [](uint64_t key) { return std::to_string(key); });
}

TEST(HashmapTest, LookupsInALongClusterEndAtTheRightSlot) {
    // 16 slots, twelve entries that all start at slot 0: slots 0 to 11 hold keys 0, 16, ... 176
    // at distances 0 to 11. A walk for an absent key that also starts at slot 0 runs the whole
    // cluster to the empty slot 12; one that starts inside the cluster stops at the first entry
    // closer to its start than the walk has come.
    InspectableMap<12> map;
    for (uint64_t i = 0; i < 12; i++) {
        map.Add(i * 16, std::to_string(i));
    }
    ASSERT_EQ(map.Capacity(), 16u);
    map.ExpectConsistent();
    for (uint64_t i = 0; i < 12; i++) {
        EXPECT_EQ(map.Get(i * 16), std::to_string(i)) << "key " << i * 16;
    }
    for (uint64_t absent : {192, 208, 1, 5, 11, 27, 12, 15}) {
        EXPECT_FALSE(map.Contains(absent)) << "key " << absent;
        EXPECT_EQ(map.Find(absent).Get(), nullptr) << "key " << absent;
    }
}

/// The slot order that the table's description gives, worked out the plain way: four slots at
/// first, doubling before an insertion would fill more than three in four; each key walks one
/// slot at a time from the slot its tag's high bits pick, takes the first empty slot or the slot
/// of an entry closer to its start, and carries that entry on the same way; a grown table takes
/// the entries of the old one in slot order.
template <typename K>
class RobinHoodModel {
  public:
    explicit RobinHoodModel(uint32_t (*tag_of)(const K&)) : tag_of_(tag_of), slots_(4) {}

    /// Adds `key`; false when it is present.
    bool Add(const K& key) {
        if (!keys_.insert(key).second) {
            return false;
        }
        if (keys_.size() > slots_.size() - slots_.size() / 4) {
            std::vector<Slot> grown(2 * slots_.size());
            for (const Slot& slot : slots_) {
                if (slot.probe != 0) {
                    Insert(grown, slot.key, slot.tag);
                }
            }
            slots_ = std::move(grown);
        }
        Insert(slots_, key, tag_of_(key));
        return true;
    }

    /// The keys in slot order.
    std::vector<K> Order() const {
        std::vector<K> order;
        for (const Slot& slot : slots_) {
            if (slot.probe != 0) {
                order.push_back(slot.key);
            }
        }
        return order;
    }

    size_t SlotCount() const { return slots_.size(); }

  private:
    struct Slot {
        K key{};
        uint32_t tag = 0;
        /// One more than the distance from the start slot; 0 for an empty slot.
        uint32_t probe = 0;
    };

    static void Insert(std::vector<Slot>& slots, const K& key, uint32_t tag) {
        const size_t mask = slots.size() - 1;
        Slot walking{key, tag, 1};
        size_t index = size_t{tag} >> (32 - std::countr_zero(slots.size()));
        for (;; index = (index + 1) & mask, walking.probe++) {
            if (slots[index].probe == 0) {
                slots[index] = walking;
                return;
            }
            if (slots[index].probe < walking.probe) {
                std::swap(slots[index], walking);
            }
        }
    }

    uint32_t (*tag_of_)(const K&);
    std::vector<Slot> slots_;
    std::set<K> keys_;
};

/// Keys added in the slot order of another table of the same hash start at or after the start
/// slot of the key before them, so that every table smaller than that one holds them in one long
/// run, which each insertion and each growth passes most of. Whatever part of a walk is passed
/// at once, each key must land where the walk one slot at a time puts it, and a key already
/// present in the run must be found there: the slot order is what iteration gives, and callers
/// such as the symbol table's Foreach keep outputs that follow it.
template <typename MAP, typename K>
void ExpectSlotOrderOfTheModel(K (*key_of)(uint32_t)) {
    constexpr uint32_t kKeys = 3000;
    std::vector<K> keys;
    for (uint32_t i = 0; i < kKeys; i++) {
        keys.push_back(key_of(i));
    }
    std::shuffle(keys.begin(), keys.end(), std::mt19937(85));
    MAP holding_them;
    for (const K& key : keys) {
        holding_them.Add(key, 0);
    }
    std::vector<K> slot_order;
    for (auto entry : holding_them) {
        slot_order.push_back(entry.key);
    }
    // The slot order begun three quarters of the way through: its runs reach past the last slot.
    std::vector<K> rotated = slot_order;
    std::rotate(rotated.begin(), rotated.begin() + 3 * kKeys / 4, rotated.end());
    std::vector<K> reversed(slot_order.rbegin(), slot_order.rend());

    enum class Again { kNo, kAdd, kReplace };
    struct Case {
        const char* name;
        const std::vector<K>& order;
        /// Whether each key is put a second time right after its first, at the end of the run.
        Again again;
    };
    const Case cases[] = {
        {"random order", keys, Again::kNo},
        {"the slot order of a table holding them", slot_order, Again::kNo},
        {"that order begun three quarters of the way through", rotated, Again::kNo},
        {"that order backwards", reversed, Again::kNo},
        {"the slot order, each key added twice", slot_order, Again::kAdd},
        {"the slot order, each key replaced after it is added", slot_order, Again::kReplace},
        {"begun three quarters of the way, each key added twice", rotated, Again::kAdd},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MAP map;
        RobinHoodModel<K> model(&MAP::TagOf);
        for (uint32_t i = 0; i < kKeys; i++) {
            const K& key = c.order[i];
            ASSERT_TRUE(model.Add(key));
            ASSERT_EQ(map.Add(key, i).outcome, PutOutcome::kAdded);
            if (c.again == Again::kAdd) {
                const auto kept = map.Add(key, kKeys + i);
                ASSERT_EQ(kept.outcome, PutOutcome::kKept);
                ASSERT_EQ(*kept.value, i);
            } else if (c.again == Again::kReplace) {
                const auto replaced = map.Replace(key, kKeys + i);
                ASSERT_EQ(replaced.outcome, PutOutcome::kReplaced);
                ASSERT_EQ(*replaced.value, kKeys + i);
            }
        }
        EXPECT_EQ(map.Count(), kKeys);
        EXPECT_EQ(map.Capacity(), model.SlotCount());
        std::vector<K> order;
        for (auto entry : map) {
            order.push_back(entry.key);
        }
        EXPECT_TRUE(order == model.Order());
        for (uint32_t i = 0; i < kKeys; i++) {
            EXPECT_EQ(map.Get(c.order[i]), c.again == Again::kReplace ? kKeys + i : i);
        }
    }
}

TEST(HashmapTest, KeysInTheSlotOrderOfAnotherTableLandWhereAWalkSlotBySlotPutsThem) {
    // Text keys, whose slots keep tags, and integer keys, whose slots are packed.
    ExpectSlotOrderOfTheModel<InspectableMap<0, std::string, uint32_t, Hasher<std::string>>>(
        +[](uint32_t i) { return "name_" + std::to_string(i); });
    using PackedMap = InspectableMap<0, uint64_t, uint32_t, Hasher<uint64_t>>;
    static_assert(sizeof(PackedMap::Slot) == 16);
    ExpectSlotOrderOfTheModel<PackedMap>(+[](uint32_t i) { return uint64_t{i} * 7919; });
}

TEST(HashmapTest, AddOfAValueStoredInTheSlotItTakes) {
    // 16 slots: 0 sits at slot 0 and 1 at slot 1. Key 16 also starts at slot 0, so it takes
    // slot 1 from key 1, whose value is the one being added.
    InspectableMap<8> map;
    map.Add(uint64_t{1}, std::string(40, 'x'));
    map.Add(uint64_t{0}, "zero");
    map.Add(uint64_t{16}, *map.Find(1));
    EXPECT_EQ(map.Layout()[1], (std::pair<int64_t, uint64_t>{16, 1}));
    EXPECT_EQ(map.Get(16), std::string(40, 'x'));
    EXPECT_EQ(map.Get(1), std::string(40, 'x'));
    map.ExpectConsistent();
}

TEST(HashmapTest, RemoveShiftsTheFollowingEntriesBack) {
    InspectableMap<8> map;
    map.Add(uint64_t{3}, "a");
    map.Add(uint64_t{19}, "b");
    const uint64_t generation = map.Generation();
    EXPECT_TRUE(map.Remove(3));
    EXPECT_EQ(map.Layout()[3], (std::pair<int64_t, uint64_t>{19, 0}));
    EXPECT_EQ(map.Layout()[4], (std::pair<int64_t, uint64_t>{-1, 0}));
    EXPECT_EQ(map.Count(), 1u);
    EXPECT_EQ(map.Generation(), generation + 1);
    map.ExpectConsistent();

    // Removing an absent key changes nothing, not even the generation.
    EXPECT_FALSE(map.Remove(3));
    EXPECT_FALSE(map.Remove(4));
    EXPECT_EQ(map.Count(), 1u);
    EXPECT_EQ(map.Generation(), generation + 1);

    // Across the end of the slots.
    InspectableMap<8> wrapped;
    for (uint64_t key : {15, 31, 47}) {
        wrapped.Add(key, "w");
    }
    EXPECT_TRUE(wrapped.Remove(15));
    EXPECT_EQ(wrapped.Layout()[15], (std::pair<int64_t, uint64_t>{31, 0}));
    EXPECT_EQ(wrapped.Layout()[0], (std::pair<int64_t, uint64_t>{47, 1}));
    EXPECT_EQ(wrapped.Layout()[1], (std::pair<int64_t, uint64_t>{-1, 0}));
    wrapped.ExpectConsistent();
}

TEST(HashmapTest, ClearReturnsToTheSmallestSlotCount) {
    InspectableMap<4> map;
    for (uint64_t i = 0; i < 20; i++) {
        map.Add(i, "x");
    }
    EXPECT_GT(map.Capacity(), 8u);
    const uint64_t generation = map.Generation();
    map.Clear();
    EXPECT_EQ(map.Capacity(), 8u);
    EXPECT_EQ(map.Count(), 0u);
    EXPECT_EQ(map.Generation(), generation + 1);
    EXPECT_EQ(map.begin(), map.end());
    map.ExpectConsistent();
    map.Add(uint64_t{5}, "again");
    EXPECT_EQ(map.Get(5), "again");
}

TEST(HashmapTest, MatchesAStandardMapUnderRandomChanges) {
    InspectableMap<8, uint64_t, std::string, Hasher<uint64_t>> map;
    std::unordered_map<uint64_t, std::string> model;
    std::mt19937_64 random(1234);
    for (int step = 0; step < 3000; step++) {
        uint64_t key = random() % 300;
        switch (random() % 4) {
            case 0:
            case 1: {
                std::string value = std::to_string(step);
                bool added = model.emplace(key, value).second;
                auto result = map.Add(key, value);
                EXPECT_EQ(result.outcome, added ? PutOutcome::kAdded : PutOutcome::kKept);
                break;
            }
            case 2:
                model[key] = "r" + std::to_string(step);
                map.Replace(key, model[key]);
                break;
            case 3:
                EXPECT_EQ(map.Remove(key), model.erase(key) == 1);
                break;
        }
        if (step % 100 == 0) {
            map.ExpectConsistent();
        }
    }
    map.ExpectConsistent();
    EXPECT_EQ(map.Count(), model.size());
    std::vector<std::pair<uint64_t, std::string>> entries;
    for (auto [key, value] : map) {
        entries.emplace_back(key, value);
    }
    EXPECT_THAT(entries, UnorderedElementsAreArray(model.begin(), model.end()));
    for (uint64_t key = 0; key < 300; key++) {
        auto found = model.find(key);
        EXPECT_EQ(map.Get(key),
                  found == model.end() ? std::nullopt : std::optional<std::string>(found->second));
    }
}

TEST(HashmapTest, IterationVisitsEveryEntryOnce) {
    Hashmap<std::string, int, 4> map;
    EXPECT_EQ(map.begin(), map.end());
    for (auto entry : map) {
        ADD_FAILURE() << "empty map yielded " << entry.key;
    }
    map.Add("a", 1);
    map.Add("b", 2);
    map.Add("c", 3);
    for (auto [key, value] : map) {
        value *= 10;
    }
    std::vector<std::pair<std::string, int>> entries;
    const auto& const_map = map;
    for (auto [key, value] : const_map) {
        entries.emplace_back(key, value);
    }
    EXPECT_THAT(entries, UnorderedElementsAre(std::pair<std::string, int>{"a", 10},
                                              std::pair<std::string, int>{"b", 20},
                                              std::pair<std::string, int>{"c", 30}));
}

TEST(HashmapTest, ModificationDuringIterationIsReportedAndEndsTheLoop) {
    const std::string kMessage =
        "KEST_ASSERT(map.Generation() == initial_generation && \"iterator invalidated by "
        "container modification\")";
    struct Case {
        const char* name;
        void (*run)(Hashmap<uint64_t, std::string, 4>&);
    };
    const Case cases[] = {
        {"compare",
         [](Hashmap<uint64_t, std::string, 4>& map) {
             auto it = map.begin();
             map.Add(uint64_t{100}, "x");
             EXPECT_TRUE(it == map.end());
         }},
        {"access",
         [](Hashmap<uint64_t, std::string, 4>& map) {
             auto it = map.begin();
             map.Clear();
             auto entry = *it;  // The slot it named is gone; a default entry stands in.
             EXPECT_EQ(entry.value, "");
         }},
        {"advance",
         [](Hashmap<uint64_t, std::string, 4>& map) {
             auto it = map.begin();
             for (uint64_t i = 10; i < 40; i++) {
                 map.Add(i, "grow");  // Moves every slot to a new block.
             }
             ++it;
         }},
        {"range for that adds",
         [](Hashmap<uint64_t, std::string, 4>& map) {
             int visits = 0;
             for (auto entry : map) {
                 visits++;
                 map.Add(entry.key + 1000, "more");
             }
             EXPECT_LE(visits, 1);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Hashmap<uint64_t, std::string, 4> map;
        map.Add(uint64_t{1}, "one");
        map.Add(uint64_t{2}, "two");
        ICECaptureForTesting capture;
        c.run(map);
        ASSERT_FALSE(capture.Reports().empty());
        EXPECT_EQ(capture.Reports()[0].message, kMessage);
        EXPECT_THAT(capture.Reports()[0].file, testing::EndsWith("containers/hashmap_base.h"));
    }
}

TEST(HashmapTest, FindAndReferences) {
    Hashmap<uint64_t, std::string, 4> map;
    map.Add(uint64_t{1}, "one");
    auto missing = map.Find(2);
    EXPECT_EQ(missing.Get(), nullptr);
    EXPECT_FALSE(missing);

    auto one = map.Find(1);
    ASSERT_NE(one.Get(), nullptr);
    EXPECT_EQ(*one, "one");
    one->append("!");
    EXPECT_EQ(map.Get(1), "one!");

    // The reference finds the value again after a growth moved it.
    const std::string* before = one.Get();
    for (uint64_t i = 10; i < 50; i++) {
        map.Add(i, "filler");
    }
    EXPECT_NE(one.Get(), before);
    EXPECT_EQ(*one, "one!");

    // A reference made before the key arrives sees it once it is there.
    map.Add(uint64_t{2}, "two");
    EXPECT_EQ(*missing, "two");

    const auto& const_map = map;
    EXPECT_EQ(*const_map.Find(2), "two");
}

TEST(HashmapTest, ReferenceToRemovedKeyReports) {
    Hashmap<uint64_t, std::string, 4> map;
    map.Add(uint64_t{1}, "one");
    auto one = map.Find(1);
    map.Remove(1);
    EXPECT_EQ(one.Get(), nullptr);
    ICECaptureForTesting capture;
    std::string value = *one;
    one->append("x");  // Lands in a stand-in, never in freed memory.
    EXPECT_EQ(value, "");
    EXPECT_THAT(capture.Messages(),
                ElementsAre("KEST_ASSERT(hashmap_reference_lookup != nullptr)",
                            "KEST_ASSERT(hashmap_reference_lookup != nullptr)"));
    EXPECT_THAT(capture.Reports()[0].file, testing::EndsWith("containers/hashmap.h"));
    EXPECT_FALSE(map.Contains(1));
}

TEST(HashmapTest, GetOrCreateCallsCreateOnlyForAbsentKeys) {
    Hashmap<std::string, int, 4> map;
    int calls = 0;
    auto create = [&] { return ++calls * 100; };
    EXPECT_EQ(map.GetOrCreate("a", create), 100);
    EXPECT_EQ(map.GetOrCreate("a", create), 100);
    EXPECT_EQ(calls, 1);
    map.GetOrCreate("a", create) = 7;
    EXPECT_EQ(map.Get("a"), 7);
}

TEST(HashmapTest, GetOrCreateWhoseCallbackChangesTheMap) {
    Hashmap<uint64_t, std::string, 4> map;
    std::string& value = map.GetOrCreate(0, [&] {
        // Enough to make the map grow, so the slot found first moves.
        for (uint64_t i = 1; i < 40; i++) {
            map.Add(i, "inner");
        }
        return std::string("created");
    });
    EXPECT_EQ(value, "created");
    EXPECT_EQ(map.Get(0), "created");
    EXPECT_EQ(map.Count(), 40u);
}

TEST(HashmapTest, GetOrAddDefault) {
    Hashmap<std::string, int, 0> map;
    auto counter = map.GetOrAddDefault("hits");
    EXPECT_EQ(*counter, 0);
    *counter += 2;
    *map.GetOrAddDefault("hits") += 3;
    EXPECT_EQ(map.Get("hits"), 5);
    EXPECT_EQ(map.Count(), 1u);
}

TEST(HashmapTest, CopyAndMove) {
    Hashmap<uint64_t, std::string, 2> map;
    for (uint64_t i = 0; i < 10; i++) {
        map.Add(i, std::to_string(i));
    }
    Hashmap<uint64_t, std::string, 2> copy(map);
    EXPECT_EQ(copy.Count(), 10u);
    EXPECT_EQ(copy.Get(9), "9");
    EXPECT_EQ(map.Get(9), "9");

    Hashmap<uint64_t, std::string, 2> moved(std::move(map));
    EXPECT_EQ(moved.Count(), 10u);
    EXPECT_EQ(moved.Get(4), "4");
    // The moved-from map is empty and takes new entries.
    EXPECT_EQ(map.Count(), 0u);
    EXPECT_EQ(map.begin(), map.end());
    map.Add(uint64_t{1}, "new");
    EXPECT_EQ(map.Get(1), "new");

    copy = std::move(moved);
    EXPECT_EQ(copy.Get(4), "4");
}

/// Checks that a map of `MAP` keeps its first three entries in its own slots, and moves them to
/// a heap table with the fourth.
template <typename MAP, typename MAKE_KEY>
void ExpectFirstEntriesInline(MAKE_KEY make_key) {
    MAP map;
    const auto inside = [&](const void* value) {
        const auto* at = static_cast<const char*>(value);
        const auto* begin = reinterpret_cast<const char*>(&map);
        return at >= begin && at < begin + sizeof(map);
    };
    EXPECT_EQ(map.Capacity(), 4u);
    for (uint64_t i = 0; i < 3; i++) {
        map.Add(make_key(i), i + 10);
        EXPECT_EQ(map.Capacity(), 4u);
        for (uint64_t j = 0; j <= i; j++) {
            auto found = map.Find(make_key(j));
            ASSERT_NE(found.Get(), nullptr);
            EXPECT_EQ(*found, j + 10);
            EXPECT_TRUE(inside(found.Get()));
        }
        EXPECT_FALSE(map.Contains(make_key(i + 100)));
    }
    map.Add(make_key(3), 13u);
    EXPECT_EQ(map.Capacity(), 8u);
    for (uint64_t j = 0; j < 4; j++) {
        auto found = map.Find(make_key(j));
        ASSERT_NE(found.Get(), nullptr);
        EXPECT_EQ(*found, j + 10);
        EXPECT_FALSE(inside(found.Get()));
    }
    // A map moved from goes back to its own empty slots, and takes entries there again.
    MAP moved(std::move(map));
    EXPECT_EQ(moved.Count(), 4u);
    ICECaptureForTesting capture;
    EXPECT_EQ(map.Count(), 0u);
    EXPECT_EQ(map.Capacity(), 4u);
    EXPECT_FALSE(map.Contains(make_key(0)));
    map.Add(make_key(7), 17u);
    EXPECT_TRUE(inside(map.Find(make_key(7)).Get()));
    EXPECT_THAT(capture.Messages(), IsEmpty());
}

TEST(HashmapTest, MapsWithRoomForOneToThreeEntriesKeepTheirFirstEntriesInline) {
    // The smallest table has four slots: maps with inline room for fewer entries than it holds
    // have those four slots inline, as a map with room for three has.
    const auto integer = [](uint64_t i) { return i * 7919; };
    const auto text = [](uint64_t i) { return "name_" + std::to_string(i); };
    static const int targets[200] = {};
    const auto pointer = [](uint64_t i) { return &targets[i]; };
    {
        SCOPED_TRACE("integer keys, room for 1");
        ExpectFirstEntriesInline<Hashmap<uint64_t, uint64_t, 1>>(integer);
    }
    {
        SCOPED_TRACE("integer keys, room for 2");
        ExpectFirstEntriesInline<Hashmap<uint64_t, uint64_t, 2>>(integer);
    }
    {
        SCOPED_TRACE("integer keys, room for 3");
        ExpectFirstEntriesInline<Hashmap<uint64_t, uint64_t, 3>>(integer);
    }
    {
        SCOPED_TRACE("text keys, room for 2");
        ExpectFirstEntriesInline<Hashmap<std::string, uint64_t, 2>>(text);
    }
    {
        SCOPED_TRACE("pointer keys, room for 1");
        ExpectFirstEntriesInline<Hashmap<const int*, uint64_t, 1>>(pointer);
    }
    {
        SCOPED_TRACE("pointer keys, room for 2");
        ExpectFirstEntriesInline<Hashmap<const int*, uint64_t, 2>>(pointer);
    }
}

TEST(HashmapTest, MovedFromMapWithInlineSlotsIsEmptyAndUsable) {
    // Moving a map whose entries outgrew its inline slots takes the heap block; the map left
    // behind returns to its inline slots and answers lookups without a report.
    Hashmap<uint64_t, uint64_t, 8> map;
    for (uint64_t i = 0; i < 40; i++) {
        map.Add(i, i + 100);
    }
    Hashmap<uint64_t, uint64_t, 8> moved(std::move(map));
    EXPECT_EQ(moved.Count(), 40u);
    EXPECT_EQ(moved.Get(39), 139u);
    ICECaptureForTesting capture;
    EXPECT_EQ(map.Count(), 0u);
    EXPECT_EQ(map.Capacity(), 16u);
    EXPECT_EQ(map.begin(), map.end());
    for (uint64_t i = 0; i < 40; i++) {
        EXPECT_FALSE(map.Contains(i)) << "key " << i;
    }
    for (uint64_t i = 0; i < 20; i++) {
        map.Add(i, i);
    }
    EXPECT_EQ(map.Count(), 20u);
    EXPECT_EQ(map.Get(19), 19u);
    EXPECT_FALSE(map.Contains(20));

    Hashmap<uint64_t, uint64_t, 8> assigned;
    assigned = std::move(map);
    EXPECT_EQ(assigned.Get(7), 7u);
    EXPECT_EQ(map.Capacity(), 16u);
    EXPECT_FALSE(map.Contains(7));
    EXPECT_THAT(capture.Messages(), IsEmpty());
}

TEST(HashmapTest, AssignmentRefreshesReferences) {
    Hashmap<uint64_t, std::string, 2> small;
    small.Add(1, "small");
    Hashmap<uint64_t, std::string, 2> large;
    for (uint64_t i = 0; i < 30; i++) {
        large.Add(i, "large");
    }
    auto reference = small.Find(1);
    ASSERT_EQ(*reference, "small");
    // The assignment replaces the slots the reference had found.
    small = large;
    EXPECT_EQ(*reference, "large");
    small = Hashmap<uint64_t, std::string, 2>();
    EXPECT_EQ(reference.Get(), nullptr);
}

TEST(HashmapTest, EmptyTableLookupReports) {
    Hashmap<uint64_t, std::string, 0> map;
    Hashmap<uint64_t, std::string, 0> taker(std::move(map));
    ASSERT_EQ(map.Capacity(), 0u);
    ICECaptureForTesting capture;
    EXPECT_FALSE(map.Contains(1));
    EXPECT_THAT(capture.Messages(),
                ElementsAre("HashmapBase::IndexOf() looped entire map without finding a slot"));
}

TEST(HashmapTest, TextHashReadsEveryByteAndOnlyThose) {
    // Texts of every length around the sizes the hash reads at once, placed at every alignment:
    // the hash depends on the characters alone, and changing any one character changes it.
    std::mt19937 random(5);
    for (size_t size = 0; size <= 40; size++) {
        SCOPED_TRACE(size);
        std::string text(size, ' ');
        for (char& c : text) {
            c = static_cast<char>('a' + random() % 26);
        }
        const uint64_t hash = containers_detail::HashText(text);
        for (size_t offset = 1; offset < 8; offset++) {
            const std::string shifted = std::string(offset, '#') + text;
            EXPECT_EQ(containers_detail::HashText(std::string_view(shifted).substr(offset)), hash);
        }
        for (size_t i = 0; i < size; i++) {
            std::string changed = text;
            changed[i] ^= 1;
            EXPECT_NE(containers_detail::HashText(changed), hash) << "byte " << i;
        }
        // A text and the same text one byte longer differ too.
        EXPECT_NE(containers_detail::HashText(text + '\0'), hash);
    }
}

TEST(HashmapTest, ScalarAndTextKeysUnderTheTablesOwnHash) {
    // Keys that differ only in their high bits, or that are multiples of a large power of two,
    // still spread over the slots and are all found again.
    Hashmap<uint64_t, uint64_t, 0> high_bits;
    Hashmap<const int*, int, 0> aligned;
    Hashmap<std::string, int, 0> texts;
    for (uint64_t i = 0; i < 2000; i++) {
        high_bits.Add(i << 40, i);
        aligned.Add(reinterpret_cast<const int*>((i + 1) * 4096), static_cast<int>(i));
        texts.Add("name_" + std::to_string(i), static_cast<int>(i));
    }
    for (uint64_t i = 0; i < 2000; i++) {
        EXPECT_EQ(high_bits.Get(i << 40), i);
        EXPECT_EQ(aligned.Get(reinterpret_cast<const int*>((i + 1) * 4096)), static_cast<int>(i));
        EXPECT_EQ(texts.Get("name_" + std::to_string(i)), static_cast<int>(i));
    }
    EXPECT_FALSE(high_bits.Contains(uint64_t{1} << 39));
    EXPECT_FALSE(aligned.Contains(reinterpret_cast<const int*>(2048)));
    EXPECT_FALSE(texts.Contains("name_2000"));
}

TEST(HashmapTest, TheStandardHashGivesWayToTheTablesOwnHashLikeTheDefault) {
    // Under the standard hash (UniqueVector's) scalar and text keys take the same slots as
    // under the default kest::Hasher: both give way to the table's own hash.
    Hashset<uint64_t, 0, StdHash<uint64_t>> integers;
    Hashset<uint64_t, 0> integers_by_default;
    Hashset<const int*, 4, StdHash<const int*>> pointers;
    Hashset<const int*, 4> pointers_by_default;
    Hashset<std::string, 8, StdHash<std::string>> texts;
    Hashset<std::string, 8> texts_by_default;
    std::mt19937_64 random(5);
    std::vector<uint64_t> numbers;
    for (int i = 0; i < 1500; i++) {
        numbers.push_back(i % 3 == 0 ? random() : uint64_t(i) * 48);
    }
    for (uint64_t number : numbers) {
        integers.Add(number);
        integers_by_default.Add(number);
        pointers.Add(reinterpret_cast<const int*>(number));
        pointers_by_default.Add(reinterpret_cast<const int*>(number));
        texts.Add(std::to_string(number));
        texts_by_default.Add(std::to_string(number));
    }
    ASSERT_EQ(integers.Capacity(), integers_by_default.Capacity());
    for (uint64_t number : numbers) {
        const auto* pointer = reinterpret_cast<const int*>(number);
        const std::string text = std::to_string(number);
        ASSERT_TRUE(integers.Contains(number));
        ASSERT_TRUE(pointers.Contains(pointer));
        ASSERT_TRUE(texts.Contains(text));
        EXPECT_EQ(integers.IndexOf(number).index, integers_by_default.IndexOf(number).index);
        EXPECT_EQ(pointers.IndexOf(pointer).index, pointers_by_default.IndexOf(pointer).index);
        EXPECT_EQ(texts.IndexOf(text).index, texts_by_default.IndexOf(text).index);
    }
    EXPECT_FALSE(integers.Contains(49));
    EXPECT_FALSE(pointers.Contains(reinterpret_cast<const int*>(49)));
    EXPECT_FALSE(texts.Contains("49"));
}

TEST(HashmapTest, PointersAFixedStepApartStayInShortClusters) {
    // Objects of one size allocated one after another. With 2^64 divided by the golden ratio as
    // the pointer multiplier, addresses 144 bytes apart averaged 17 slots from their start slots.
    for (uintptr_t step : {16, 48, 96, 144, 256}) {
        SCOPED_TRACE(step);
        InspectableMap<0, const int*, int, Hasher<const int*>> map;
        const int count = 30000;
        for (int i = 0; i < count; i++) {
            map.Add(reinterpret_cast<const int*>(0x100000 + step * uintptr_t(i)), i);
        }
        uint64_t distances = 0;
        for (uint64_t i = 0; i < map.Capacity(); i++) {
            if (map.SlotAt(i).HasEntry()) {
                distances += map.SlotAt(i).Distance();
            }
        }
        EXPECT_LE(double(distances) / count, 2.0);
        EXPECT_EQ(map.Get(reinterpret_cast<const int*>(0x100000 + step * 777)), 777);
    }
}

enum class SmallKind : uint8_t { kZero, kOne, kTwo };

/// The key numbered `number` of type K: pointers and enumerations spell it in their own bits.
template <typename K>
K KeyNumbered(uint64_t number) {
    if constexpr (std::is_pointer_v<K>) {
        return reinterpret_cast<K>(static_cast<uintptr_t>(number));
    } else if constexpr (std::is_enum_v<K>) {
        return K{static_cast<std::underlying_type_t<K>>(number)};
    } else {
        return static_cast<K>(number);
    }
}

/// Random additions and removals over keys 0 to `universe` - 1 (including the null pointer and
/// the smallest keys, which the empty slots of scalar tables keep), with every key looked up
/// after each change, in the table, in a copy, and in tables made by moving, by assigning and
/// after Clear.
template <typename K, typename V>
void ExpectSmallKeysFoundOnlyWhenPresent(uint64_t universe) {
    Hashmap<K, V, 4> map;
    std::unordered_map<uint64_t, V> model;
    auto expect_matches = [&](const Hashmap<K, V, 4>& table, const char* what) {
        ASSERT_EQ(table.Count(), model.size()) << what;
        for (uint64_t number = 0; number < universe; number++) {
            const auto found = model.find(number);
            if (found == model.end()) {
                ASSERT_FALSE(table.Contains(KeyNumbered<K>(number))) << what << " key " << number;
                ASSERT_EQ(table.Get(KeyNumbered<K>(number)), std::nullopt) << what;
            } else {
                ASSERT_EQ(table.Get(KeyNumbered<K>(number)), found->second)
                    << what << " key " << number;
            }
        }
    };
    ASSERT_NO_FATAL_FAILURE(expect_matches(map, "new"));
    std::mt19937_64 random(universe);
    for (int step = 0; step < 2000; step++) {
        const uint64_t number = random() % universe;
        const V value = KeyNumbered<V>(random() % 100);
        if (random() % 3 == 0) {
            EXPECT_EQ(map.Remove(KeyNumbered<K>(number)), model.erase(number) == 1);
        } else {
            map.Replace(KeyNumbered<K>(number), value);
            model[number] = value;
        }
        ASSERT_NO_FATAL_FAILURE(expect_matches(map, "changed"));
        if (step % 50 == 0) {
            Hashmap<K, V, 4> copy(map);
            ASSERT_NO_FATAL_FAILURE(expect_matches(copy, "copy"));
            Hashmap<K, V, 4> assigned;
            assigned.Add(KeyNumbered<K>(number), value);
            assigned = map;
            ASSERT_NO_FATAL_FAILURE(expect_matches(assigned, "assigned"));
            Hashmap<K, V, 4> moved(std::move(copy));
            ASSERT_NO_FATAL_FAILURE(expect_matches(moved, "moved"));
            if (moved.Capacity() > 8) {
                // The move took the heap block: the map left behind is back to empty inline slots.
                for (uint64_t number = 0; number < std::min<uint64_t>(universe, 3); number++) {
                    EXPECT_FALSE(copy.Contains(KeyNumbered<K>(number)));
                }
            }
        }
        if (step % 400 == 399) {
            map.Clear();
            model.clear();
            ASSERT_NO_FATAL_FAILURE(expect_matches(map, "cleared"));
        }
    }
}

TEST(HashmapTest, SmallKeysAreFoundOnlyWhenPresent) {
    ExpectSmallKeysFoundOnlyWhenPresent<uint32_t, uint32_t>(40);
    ExpectSmallKeysFoundOnlyWhenPresent<int32_t, int32_t>(40);
    ExpectSmallKeysFoundOnlyWhenPresent<uint64_t, uint64_t>(40);
    ExpectSmallKeysFoundOnlyWhenPresent<int8_t, uint8_t>(40);
    ExpectSmallKeysFoundOnlyWhenPresent<bool, int>(2);
    ExpectSmallKeysFoundOnlyWhenPresent<SmallKind, int>(3);
    ExpectSmallKeysFoundOnlyWhenPresent<const int*, int>(40);
    ExpectSmallKeysFoundOnlyWhenPresent<const int*, const int*>(40);
    // An 8-byte key with an 8-byte value.
    ExpectSmallKeysFoundOnlyWhenPresent<uint64_t, double>(40);
}

// Maps of 8-byte scalar keys with values of up to 4 bytes keep key, value and probe in 16 bytes;
// the others keep the tag beside them.
static_assert(sizeof(Hashmap<const int*, uint32_t, 8>::Slot) == 16);
static_assert(sizeof(Hashmap<uint64_t, int32_t, 8>::Slot) == 16);
static_assert(sizeof(Hashmap<const int*, uint8_t, 8>::Slot) == 16);
static_assert(sizeof(Hashmap<uint32_t, uint32_t, 8>::Slot) == 16);
static_assert(sizeof(Hashmap<uint64_t, uint64_t, 8>::Slot) == 24);
static_assert(sizeof(Hashmap<uint64_t, uint32_t, 8, SlotHash>::Slot) == 24);

TEST(HashmapTest, MapsOfPointersToSmallValuesMatchAStandardMap) {
    // Pointer keys a fixed step apart, added, replaced and removed at random through growth to
    // thousands of entries; lookups, iteration, references, copies and moves against a model.
    for (uintptr_t step : {8, 16, 24, 144}) {
        SCOPED_TRACE(step);
        auto key_of = [step](uint64_t number) {
            return reinterpret_cast<const int*>(0x100000 + step * number);
        };
        Hashmap<const int*, uint32_t, 8> map;
        std::unordered_map<uint64_t, uint32_t> model;
        std::mt19937_64 random(step);
        for (int i = 0; i < 6000; i++) {
            const uint64_t number = random() % 4000;
            const uint32_t value = static_cast<uint32_t>(random());
            switch (random() % 4) {
                case 0:
                    EXPECT_EQ(map.Remove(key_of(number)), model.erase(number) == 1);
                    break;
                case 1:
                    EXPECT_EQ(map.Add(key_of(number), value).outcome == PutOutcome::kAdded,
                              model.emplace(number, value).second);
                    break;
                default:
                    map.Replace(key_of(number), value);
                    model[number] = value;
                    break;
            }
        }
        ASSERT_EQ(map.Count(), model.size());
        for (uint64_t number = 0; number < 4100; number++) {
            const auto found = model.find(number);
            if (found == model.end()) {
                EXPECT_FALSE(map.Contains(key_of(number))) << number;
            } else {
                EXPECT_EQ(map.Get(key_of(number)), found->second) << number;
                EXPECT_EQ(*map.Find(key_of(number)), found->second) << number;
            }
        }
        std::unordered_map<uint64_t, uint32_t> iterated;
        for (auto [key, value] : map) {
            const uint64_t number = (reinterpret_cast<uintptr_t>(key) - 0x100000) / step;
            EXPECT_TRUE(iterated.emplace(number, value).second) << number;
        }
        EXPECT_EQ(iterated, model);
        Hashmap<const int*, uint32_t, 8> copy(map);
        Hashmap<const int*, uint32_t, 8> moved(std::move(map));
        for (const auto& [number, value] : model) {
            EXPECT_EQ(copy.Get(key_of(number)), value) << number;
            EXPECT_EQ(moved.Get(key_of(number)), value) << number;
        }
        // A reference made before a change finds the value where the change moved it.
        auto reference = moved.Find(key_of(model.begin()->first));
        for (uint64_t number = 4000; number < 8000; number++) {
            moved.Add(key_of(number), 7u);
        }
        EXPECT_EQ(*reference, model.begin()->second);
    }
}

/// The inverse of an odd multiplier modulo 2^64 (Newton's iteration, as InverseMultiplier).
constexpr uint64_t InverseOf(uint64_t multiplier) {
    uint64_t inverse = multiplier;
    for (int i = 0; i < 6; i++) {
        inverse *= 2 - multiplier * inverse;
    }
    return inverse;
}

/// A key of type K that, under the table's own hash, starts at `slot` of a table of 16 slots;
/// `number` tells apart keys with one start slot.
template <typename K>
K KeyStartingAt(uint64_t slot, uint64_t number) {
    const uint64_t spread = (slot << 60) | (number << 32);
    if constexpr (std::is_pointer_v<K>) {
        return reinterpret_cast<K>(
            static_cast<uintptr_t>(spread * InverseOf(containers_detail::kPointerSlotMultiplier)));
    } else {
        return static_cast<K>(spread * InverseOf(containers_detail::kSlotMultiplier));
    }
}

/// Lookups under the table's own hash in a table of 16 slots, with entries at their start slot,
/// one or two slots on and wrapped past the last slot; absent keys that stop at an empty start
/// slot, at a next slot that is empty or holds an entry at its own start, or further on; before
/// and after removals.
template <typename MAP>
void ExpectLookupsNextToTheStartSlot() {
    using K = typename MAP::Key;
    /// A key by its start slot and number, and the slot it is expected in.
    struct Placed {
        uint64_t start;
        uint64_t number;
        uint64_t slot;
    };
    auto key_of = [](uint64_t start, uint64_t number) { return KeyStartingAt<K>(start, number); };
    auto value_of = [](uint64_t start, uint64_t number) {
        if constexpr (std::is_same_v<typename MAP::Value, std::string>) {
            return std::to_string(10 * start + number);
        } else {
            return static_cast<typename MAP::Value>(10 * start + number);
        }
    };
    // Three keys start at slot 15 and wrap to slots 0 and 1, which moves the one that starts at
    // slot 0 on to slot 2; two start at slot 3 (slots 3 and 4); one each at slots 8, 13 and 14.
    const std::vector<Placed> added = {{15, 1, 15}, {15, 2, 0}, {15, 3, 1},  {0, 1, 2},  {3, 1, 3},
                                       {3, 2, 4},   {8, 1, 8},  {13, 1, 13}, {14, 1, 14}};
    struct Step {
        /// The key removed first (start, number), or none for the first step.
        std::optional<std::pair<uint64_t, uint64_t>> removed;
        std::vector<Placed> present;
    };
    const Step steps[] = {
        {std::nullopt, added},
        // The entries after slot 15 move one slot back up to slot 3, whose entry is at its start.
        {{{15, 1}},
         {{15, 2, 15},
          {15, 3, 0},
          {0, 1, 1},
          {3, 1, 3},
          {3, 2, 4},
          {8, 1, 8},
          {13, 1, 13},
          {14, 1, 14}}},
        {{{3, 1}},
         {{15, 2, 15}, {15, 3, 0}, {0, 1, 1}, {3, 2, 3}, {8, 1, 8}, {13, 1, 13}, {14, 1, 14}}},
        {{{13, 1}}, {{15, 2, 15}, {15, 3, 0}, {0, 1, 1}, {3, 2, 3}, {8, 1, 8}, {14, 1, 14}}},
        {{{15, 2}}, {{15, 3, 15}, {0, 1, 0}, {3, 2, 3}, {8, 1, 8}, {14, 1, 14}}},
    };
    MAP map;
    // Growth re-inserts in slot order, which would change the order of keys with one start.
    map.Reserve(added.size());
    for (const Placed& key : added) {
        map.Add(key_of(key.start, key.number), value_of(key.start, key.number));
    }
    ASSERT_EQ(map.Capacity(), 16u);
    for (const Step& step : steps) {
        if (step.removed) {
            const K removed = key_of(step.removed->first, step.removed->second);
            EXPECT_TRUE(map.Remove(removed));
            EXPECT_FALSE(map.Contains(removed));
        }
        SCOPED_TRACE(map.Count());
        EXPECT_EQ(map.Count(), step.present.size());
        // Iteration and copies see the entries alone.
        uint64_t iterated = 0;
        for (auto&& entry : map) {
            EXPECT_NE(map.Get(entry.key), std::nullopt);
            iterated++;
        }
        EXPECT_EQ(iterated, step.present.size());
        const MAP copy(map);
        EXPECT_EQ(copy.Capacity(), 16u);
        for (const Placed& key : step.present) {
            const auto found = map.IndexOf(key_of(key.start, key.number));
            EXPECT_TRUE(found.found) << "start " << key.start << " number " << key.number;
            EXPECT_EQ(found.index, key.slot) << "start " << key.start << " number " << key.number;
            EXPECT_EQ(map.Get(key_of(key.start, key.number)), value_of(key.start, key.number));
        }
        // In the first layout, absent keys by start slot: 15 walks past slots 0 and 1 to slot
        // 2, whose entry is closer to its start; 0 and 1 stop at slot 3; 2 stops at slot 3,
        // whose entry sits at its start, as 13 and 14 stop at slots 14 and 15; 4 stops at the
        // empty slot 5 and 3 walks to it; 5, 9 and 12 start at empty slots, 12 before an entry.
        for (uint64_t start = 0; start < 16; start++) {
            EXPECT_FALSE(map.Contains(key_of(start, 9))) << "start " << start;
            EXPECT_EQ(map.Get(key_of(start, 9)), std::nullopt) << "start " << start;
        }
    }
}

TEST(HashmapTest, LookupsNextToTheStartSlotUnderTheTablesOwnHash) {
    ExpectLookupsNextToTheStartSlot<Hashmap<uint64_t, uint32_t, 8>>();
    ExpectLookupsNextToTheStartSlot<Hashmap<uint64_t, uint64_t, 8>>();
    ExpectLookupsNextToTheStartSlot<Hashmap<const int*, int, 8>>();
    ExpectLookupsNextToTheStartSlot<Hashmap<const int*, int64_t, 8>>();
    // Slots on the heap only.
    ExpectLookupsNextToTheStartSlot<Hashmap<uint64_t, uint32_t, 0>>();
    // Keys compared by a tag first, for which empty slots keep no key.
    ExpectLookupsNextToTheStartSlot<Hashmap<uint64_t, std::string, 8>>();
}

TEST(HashsetTest, SmallKeysAreFoundOnlyWhenPresent) {
    for (uint64_t removed = 0; removed < 3; removed++) {
        SCOPED_TRACE(removed);
        Hashset<const int*, 4> pointers;
        Hashset<uint32_t, 4> integers;
        EXPECT_FALSE(pointers.Contains(nullptr));
        EXPECT_FALSE(integers.Contains(0));
        for (uint64_t number = 0; number < 3; number++) {
            EXPECT_FALSE(pointers.Contains(KeyNumbered<const int*>(number)));
            EXPECT_FALSE(integers.Contains(static_cast<uint32_t>(number)));
            pointers.Add(KeyNumbered<const int*>(number));
            integers.Add(static_cast<uint32_t>(number));
        }
        EXPECT_TRUE(pointers.Remove(KeyNumbered<const int*>(removed)));
        EXPECT_TRUE(integers.Remove(static_cast<uint32_t>(removed)));
        for (uint64_t number = 0; number < 3; number++) {
            EXPECT_EQ(pointers.Contains(KeyNumbered<const int*>(number)), number != removed);
            EXPECT_EQ(integers.Contains(static_cast<uint32_t>(number)), number != removed);
        }
    }
}

TEST(HashsetTest, AddReportsOnlyInsertions) {
    Hashset<std::string, 4> set;
    EXPECT_TRUE(set.Add("a"));  // Text converts to the key type.
    EXPECT_FALSE(set.Add("a"));
    EXPECT_TRUE(set.Add(std::string("b")));
    EXPECT_EQ(set.Count(), 2u);
    EXPECT_TRUE(set.Contains("a"));
    EXPECT_FALSE(set.Contains("c"));
    std::vector<std::string> values(set.begin(), set.end());
    EXPECT_THAT(values, UnorderedElementsAre("a", "b"));
    EXPECT_TRUE(set.Remove("a"));
    EXPECT_FALSE(set.Contains("a"));
}

/// Exposes Put, to show that a set gives no value location.
class InspectableSet : public Hashset<uint64_t, 4> {
  public:
    auto AddThroughPut(uint64_t key) { return Put<PutMode::kAdd>(key); }
    auto ReplaceThroughPut(uint64_t key) { return Put<PutMode::kReplace>(key); }
};

TEST(HashsetTest, PutGivesNoValueLocation) {
    InspectableSet set;
    auto added = set.AddThroughPut(1);
    auto kept = set.AddThroughPut(1);
    auto replaced = set.ReplaceThroughPut(1);
    EXPECT_EQ(added.outcome, PutOutcome::kAdded);
    EXPECT_EQ(kept.outcome, PutOutcome::kKept);
    EXPECT_EQ(replaced.outcome, PutOutcome::kReplaced);
    EXPECT_EQ(added.value, nullptr);
    EXPECT_EQ(kept.value, nullptr);
    EXPECT_EQ(replaced.value, nullptr);
}

TEST(HashsetTest, PointerKeys) {
    int objects[64];
    Hashset<int*, 8> set;
    for (int& object : objects) {
        EXPECT_TRUE(set.Add(&object));
    }
    for (int& object : objects) {
        EXPECT_FALSE(set.Add(&object));
        EXPECT_TRUE(set.Contains(&object));
    }
    EXPECT_EQ(set.Count(), 64u);
}

}  // namespace
}  // namespace kest
