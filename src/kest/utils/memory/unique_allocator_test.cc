// Tests of UniqueAllocator: one node per identity, hash collisions, finds, moves and wrapping.

#include "kest/utils/memory/unique_allocator.h"

#include <algorithm>
#include <string>
#include <vector>

#include "gtest/gtest.h"

namespace kest {
namespace {

int constructions = 0;
int destructions = 0;

// A node whose identity is (kind, value) and whose hash is chosen by the test, so that
// collisions can be made on purpose.
class Item {
  public:
    Item(uint64_t hash, int value) : hash_(hash), value_(value) { constructions++; }
    virtual ~Item() { destructions++; }

    uint64_t Hash() const { return hash_; }
    int Value() const { return value_; }
    virtual bool Equals(const Item& other) const {
        return other.IsPlain() && other.value_ == value_;
    }
    virtual bool IsPlain() const { return true; }

  private:
    uint64_t hash_;
    int value_;
};

// Same hash and value as an Item, but a different identity: only the key's Equals decides.
class OtherItem : public Item {
  public:
    using Item::Item;
    bool Equals(const Item& other) const override {
        return !other.IsPlain() && other.Value() == Value();
    }
    bool IsPlain() const override { return false; }
};

struct ItemHash {
    uint64_t operator()(const Item& item) const { return item.Hash(); }
};
struct ItemEqual {
    bool operator()(const Item& key, const Item& stored) const { return key.Equals(stored); }
};

using Allocator = UniqueAllocator<Item, ItemHash, ItemEqual>;

class UniqueAllocatorTest : public testing::Test {
  protected:
    void SetUp() override {
        constructions = 0;
        destructions = 0;
    }
};

TEST_F(UniqueAllocatorTest, EqualArgumentsGiveTheSameNode) {
    Allocator allocator;
    const Item* first = allocator.Get<Item>(7u, 1);
    // A new node is built twice: the key, then the stored node.
    EXPECT_EQ(constructions, 2);
    EXPECT_EQ(destructions, 1);
    const Item* second = allocator.Get<Item>(7u, 1);
    EXPECT_EQ(first, second);
    // The second request builds only its key.
    EXPECT_EQ(constructions, 3);
    EXPECT_EQ(destructions, 2);

    const Item* other = allocator.Get<Item>(7u, 2);
    EXPECT_NE(other, first);
    EXPECT_EQ(other->Value(), 2);
}

TEST_F(UniqueAllocatorTest, CollidingHashesKeepBothNodes) {
    Allocator allocator;
    const Item* a = allocator.Get<Item>(99u, 1);
    const Item* b = allocator.Get<Item>(99u, 2);
    const Item* c = allocator.Get<OtherItem>(99u, 1);
    EXPECT_NE(a, b);
    EXPECT_NE(a, c);
    EXPECT_NE(b, c);
    EXPECT_EQ(allocator.Get<Item>(99u, 1), a);
    EXPECT_EQ(allocator.Get<Item>(99u, 2), b);
    EXPECT_EQ(allocator.Get<OtherItem>(99u, 1), c);
}

TEST_F(UniqueAllocatorTest, EqualNodesWithDifferentHashesAreDifferentEntries) {
    // Only the entries of one hash are compared.
    Allocator allocator;
    const Item* a = allocator.Get<Item>(1u, 5);
    const Item* b = allocator.Get<Item>(2u, 5);
    EXPECT_NE(a, b);
}

TEST_F(UniqueAllocatorTest, FindNeverCreates) {
    Allocator allocator;
    EXPECT_EQ(allocator.Find<Item>(3u, 3), nullptr);
    EXPECT_EQ(destructions, constructions);  // only the key was built
    const Item* made = allocator.Get<Item>(3u, 3);
    EXPECT_EQ(allocator.Find<Item>(3u, 3), made);
    EXPECT_EQ(allocator.Find<OtherItem>(3u, 3), nullptr);
    int created = 0;
    for (const Item* item : allocator.Objects()) {
        EXPECT_EQ(item, made);
        created++;
    }
    EXPECT_EQ(created, 1);
}

TEST_F(UniqueAllocatorTest, MovedFromAllocatorOwnsNothing) {
    Allocator source;
    const Item* a = source.Get<Item>(1u, 1);
    const Item* b = source.Get<Item>(2u, 2);
    Allocator target(std::move(source));
    EXPECT_EQ(source.Find<Item>(1u, 1), nullptr);
    EXPECT_EQ(source.Find<Item>(2u, 2), nullptr);
    EXPECT_EQ(target.Find<Item>(1u, 1), a);
    EXPECT_EQ(target.Get<Item>(2u, 2), b);

    const int destroyed_before = destructions;
    { Allocator sink(std::move(source)); }
    EXPECT_EQ(destructions, destroyed_before);
}

TEST_F(UniqueAllocatorTest, MoveAssignmentDestroysTheTargetsNodes) {
    Allocator source;
    const Item* a = source.Get<Item>(1u, 1);
    Allocator target;
    target.Get<Item>(5u, 5);
    target.Get<Item>(6u, 6);
    const int destroyed_before = destructions;
    target = std::move(source);
    EXPECT_EQ(destructions - destroyed_before, 2);
    EXPECT_EQ(target.Find<Item>(1u, 1), a);
    EXPECT_EQ(target.Find<Item>(5u, 5), nullptr);
    EXPECT_EQ(source.Find<Item>(1u, 1), nullptr);
}

TEST_F(UniqueAllocatorTest, WrapFindsTheInnerNodesWithoutOwningThem) {
    Allocator inner;
    const Item* shared = inner.Get<Item>(1u, 1);
    const int destroyed_before = destructions;
    {
        Allocator wrapper = Allocator::Wrap(inner);
        EXPECT_EQ(wrapper.Get<Item>(1u, 1), shared);
        const Item* fresh = wrapper.Get<Item>(2u, 2);
        EXPECT_EQ(inner.Find<Item>(2u, 2), nullptr);
        EXPECT_EQ(wrapper.Find<Item>(2u, 2), fresh);
        int owned = 0;
        for (const Item* item : wrapper.Objects()) {
            EXPECT_EQ(item, fresh);
            owned++;
        }
        EXPECT_EQ(owned, 1);
    }
    // The wrapper destroyed its own node (and the keys it built), never the inner one.
    EXPECT_EQ(inner.Find<Item>(1u, 1), shared);
    EXPECT_EQ(shared->Value(), 1);
    EXPECT_GT(destructions, destroyed_before);
}

TEST_F(UniqueAllocatorTest, EveryNodeIsFoundAgainAfterTheTableGrows) {
    // Enough nodes for several growths, with runs of equal hashes and hashes that differ only in
    // their high bits.
    Allocator allocator;
    std::vector<const Item*> made;
    for (int i = 0; i < 2000; i++) {
        const uint64_t hash = (i % 3 == 0) ? uint64_t(i / 10) : (uint64_t(i) << 40);
        made.push_back(allocator.Get<Item>(hash, i));
    }
    for (int i = 0; i < 2000; i++) {
        const uint64_t hash = (i % 3 == 0) ? uint64_t(i / 10) : (uint64_t(i) << 40);
        EXPECT_EQ(allocator.Find<Item>(hash, i), made[size_t(i)]) << i;
        EXPECT_EQ(allocator.Get<Item>(hash, i), made[size_t(i)]) << i;
        EXPECT_EQ(allocator.Find<OtherItem>(hash, i), nullptr) << i;
    }
    Allocator wrapper = Allocator::Wrap(allocator);
    EXPECT_EQ(wrapper.Get<Item>(uint64_t(1999) << 40, 1999), made[1999]);
    EXPECT_EQ(wrapper.Get<Item>(uint64_t(0), 0), made[0]);
}

TEST_F(UniqueAllocatorTest, NodesAreFoundAroundTheGrowthPoints) {
    // Tables of up to 32 slots fill to seven eighths (14 of 16, 28 of 32), larger ones to three
    // quarters (48 of 64). At every count around those points, with hashes that are spread, that
    // all meet at one slot, or that differ only in bits the slot index does not see, each node is
    // found again, a node never made is not found, and asking again makes nothing.
    struct HashCase {
        const char* name;
        uint64_t (*hash)(int);
    };
    const HashCase hash_cases[] = {
        {"spread", [](int i) -> uint64_t { return uint64_t(i) * 0x9e3779b97f4a7c15ull; }},
        {"one slot", [](int) -> uint64_t { return uint64_t{42}; }},
        {"low bits only", [](int i) -> uint64_t { return uint64_t(i); }},
    };
    for (const HashCase& hash_case : hash_cases) {
        SCOPED_TRACE(hash_case.name);
        for (int count : {1, 13, 14, 15, 16, 27, 28, 29, 30, 47, 48, 49, 50, 97}) {
            SCOPED_TRACE(count);
            Allocator allocator;
            std::vector<const Item*> made;
            for (int i = 0; i < count; i++) {
                made.push_back(allocator.Get<Item>(hash_case.hash(i), i));
            }
            const int constructed = constructions;
            for (int i = 0; i < count; i++) {
                ASSERT_EQ(allocator.Find<Item>(hash_case.hash(i), i), made[size_t(i)]) << i;
                ASSERT_EQ(allocator.Get<Item>(hash_case.hash(i), i), made[size_t(i)]) << i;
            }
            EXPECT_EQ(allocator.Find<Item>(hash_case.hash(count), count), nullptr);
            EXPECT_EQ(allocator.Find<Item>(hash_case.hash(0), -1), nullptr);
            // Only the keys of the lookups were built.
            EXPECT_EQ(constructions - constructed, 2 * count + 2);
            size_t objects = 0;
            for (const Item* item : allocator.Objects()) {
                EXPECT_EQ(item, made[objects]);
                objects++;
            }
            EXPECT_EQ(objects, size_t(count));
        }
    }
}

TEST_F(UniqueAllocatorTest, EqualNodesKeepAnEntryPerHashWhateverBitsTheHashesShare) {
    // A slot keeps eight bits of its node's hash. Nodes that are all equal but for their hashes,
    // far more of them than there are such bytes, stay apart and are each found by their own
    // hash, whether the hashes are spread, differ only in their low bits or only in their high
    // ones, before and after the table grows.
    struct HashCase {
        const char* name;
        uint64_t (*hash)(int);
    };
    const HashCase hash_cases[] = {
        {"spread", [](int i) -> uint64_t { return uint64_t(i) * 0x9e3779b97f4a7c15ull; }},
        {"low bits only", [](int i) -> uint64_t { return uint64_t(i); }},
        {"high bits only", [](int i) -> uint64_t { return uint64_t(i) << 48; }},
        {"one byte apart", [](int i) -> uint64_t { return uint64_t(i & 0xff) << 56 | 7; }},
    };
    for (const HashCase& hash_case : hash_cases) {
        SCOPED_TRACE(hash_case.name);
        for (int count : {2, 29, 300, 1000}) {
            SCOPED_TRACE(count);
            const int distinct =
                std::string(hash_case.name) == "one byte apart" ? std::min(count, 256) : count;
            Allocator allocator;
            std::vector<const Item*> made;
            for (int i = 0; i < count; i++) {
                made.push_back(allocator.Get<Item>(hash_case.hash(i), 5));
            }
            for (int i = 0; i < count; i++) {
                ASSERT_EQ(allocator.Find<Item>(hash_case.hash(i), 5), made[size_t(i)]) << i;
                ASSERT_EQ(allocator.Find<Item>(hash_case.hash(i), 6), nullptr) << i;
                if (i >= distinct) {
                    ASSERT_EQ(made[size_t(i)], made[size_t(i % distinct)]) << i;
                }
            }
            size_t objects = 0;
            for (const Item* item : allocator.Objects()) {
                EXPECT_EQ(item, made[objects]);
                objects++;
            }
            EXPECT_EQ(objects, size_t(distinct));
        }
    }
}

// A key hash that its class refines, as the type manager refines its constant counts'; the
// stored nodes are hashed again through Stored, by their class.
class RefinedItem : public Item {
  public:
    using Item::Item;
};
struct RefiningHash {
    uint64_t operator()(const Item& item) const { return item.Hash(); }
    uint64_t operator()(const RefinedItem& item) const {
        return item.Hash() * 31 + static_cast<uint64_t>(item.Value());
    }
    uint64_t Stored(const Item& item) const {
        if (auto* refined = dynamic_cast<const RefinedItem*>(&item)) {
            return (*this)(*refined);
        }
        return (*this)(item);
    }
};
struct AnyItemEqual {
    bool operator()(const Item& key, const Item& stored) const {
        return key.Value() == stored.Value() &&
               (dynamic_cast<const RefinedItem*>(&key) != nullptr) ==
                   (dynamic_cast<const RefinedItem*>(&stored) != nullptr);
    }
};

TEST_F(UniqueAllocatorTest, GrowthRehashesStoredNodesAsTheirKeysWereHashed) {
    // Refined nodes that all carry one hash of their own, mixed with plain ones, through several
    // growths: each is found again, the refined ones by the hash only their class's overload
    // gives, and the moved and wrapped tables find them too.
    using RefiningAllocator = UniqueAllocator<Item, RefiningHash, AnyItemEqual>;
    for (int count : {1, 14, 15, 29, 49, 500}) {
        SCOPED_TRACE(count);
        RefiningAllocator allocator;
        std::vector<const Item*> made;
        for (int i = 0; i < count; i++) {
            made.push_back(i % 2 == 0 ? allocator.Get<RefinedItem>(77u, i)
                                      : allocator.Get<Item>(uint64_t(i) << 20, i));
        }
        const auto check = [&](const RefiningAllocator& table) {
            for (int i = 0; i < count; i++) {
                if (i % 2 == 0) {
                    ASSERT_EQ(table.Find<RefinedItem>(77u, i), made[size_t(i)]) << i;
                    ASSERT_EQ(table.Find<Item>(77u, i), nullptr) << i;
                } else {
                    ASSERT_EQ(table.Find<Item>(uint64_t(i) << 20, i), made[size_t(i)]) << i;
                    ASSERT_EQ(table.Find<RefinedItem>(77u, i), nullptr) << i;
                }
            }
        };
        check(allocator);
        RefiningAllocator wrapper = RefiningAllocator::Wrap(allocator);
        check(wrapper);
        EXPECT_NE(wrapper.Get<RefinedItem>(77u, count + 2), nullptr);
        check(wrapper);
        RefiningAllocator moved(std::move(allocator));
        check(moved);
        EXPECT_EQ(allocator.Find<RefinedItem>(77u, 0), nullptr);
    }
}

TEST_F(UniqueAllocatorTest, DestructionDestroysEveryNode) {
    {
        Allocator allocator;
        for (int i = 0; i < 100; i++) {
            allocator.Get<Item>(static_cast<uint64_t>(i % 7), i);
        }
    }
    EXPECT_EQ(constructions, destructions);
}

TEST_F(UniqueAllocatorTest, TablesSharingAnArenaKeepTheirOwnEntries) {
    // Two tables (one of a derived class) and a plain object in one arena: each table finds only
    // its own nodes, and the arena holds every node in creation order.
    using ItemTable = UniqueTable<Item, ItemHash, ItemEqual>;
    using OtherTable = UniqueTable<OtherItem, ItemHash, ItemEqual>;
    {
        BlockAllocator<Item> arena;
        ItemTable items;
        OtherTable others;
        const Item* a = items.Get<Item>(arena, 1u, 1);
        const OtherItem* b = others.Get<OtherItem>(arena, 1u, 1);
        const Item* plain = arena.Create<Item>(1u, 1);
        const Item* c = items.Get<Item>(arena, 1u, 2);
        EXPECT_NE(static_cast<const Item*>(b), a);
        EXPECT_EQ(items.Get<Item>(arena, 1u, 1), a);
        EXPECT_EQ(items.Find<Item>(1u, 2), c);
        EXPECT_EQ(others.Get<OtherItem>(arena, 1u, 1), b);
        EXPECT_EQ(others.Find<OtherItem>(1u, 2), nullptr);
        std::vector<const Item*> objects;
        for (const Item* item : arena.Objects()) {
            objects.push_back(item);
        }
        EXPECT_EQ(objects, (std::vector<const Item*>{a, b, plain, c}));

        // A wrapper table finds the inner nodes and puts its new ones in an arena of its own.
        BlockAllocator<Item> outer_arena;
        ItemTable outer = ItemTable::Wrap(items);
        EXPECT_EQ(outer.Get<Item>(outer_arena, 1u, 1), a);
        const Item* d = outer.Get<Item>(outer_arena, 2u, 3);
        EXPECT_EQ(items.Find<Item>(2u, 3), nullptr);
        EXPECT_EQ(outer_arena.Count(), 1u);
        EXPECT_EQ(*outer_arena.Objects().begin(), d);

        // A moved table keeps the entries; the moved-from one finds nothing.
        ItemTable moved(std::move(items));
        EXPECT_EQ(moved.Find<Item>(1u, 1), a);
        EXPECT_EQ(items.Find<Item>(1u, 1), nullptr);
    }
    EXPECT_EQ(constructions, destructions);
}

TEST_F(UniqueAllocatorTest, NodesAreFoundAroundEveryGrowthOfTheSlotCount) {
    // The slots grow by half and by a third in turn (16, 24, 32, 48, 64, 96, 128, 192...),
    // filled to seven eighths up to 32 (14, 21, 28) and to three quarters beyond (36, 48, 72,
    // 96, 144). Around each of those counts, with spread hashes, hashes that differ only in
    // their low or high bits, and hashes that all meet, every node is found again through the
    // table, a moved one and a wrapper, and nodes never made are not found.
    struct HashCase {
        const char* name;
        uint64_t (*hash)(int);
    };
    const HashCase hash_cases[] = {
        {"spread", [](int i) -> uint64_t { return uint64_t(i) * 0xc2b2ae3d27d4eb4full; }},
        {"low bits only", [](int i) -> uint64_t { return uint64_t(i); }},
        {"high bits only", [](int i) -> uint64_t { return uint64_t(i) << 52; }},
        {"all meet", [](int) -> uint64_t { return uint64_t{0x5555}; }},
    };
    for (const HashCase& hash_case : hash_cases) {
        SCOPED_TRACE(hash_case.name);
        for (int count : {14, 15, 21, 22, 28, 29, 36, 37, 48, 49, 72, 73, 96, 97, 144, 145}) {
            SCOPED_TRACE(count);
            Allocator allocator;
            std::vector<const Item*> made;
            for (int i = 0; i < count; i++) {
                made.push_back(allocator.Get<Item>(hash_case.hash(i), i));
            }
            const auto check = [&](const Allocator& table) {
                for (int i = 0; i < count; i++) {
                    ASSERT_EQ(table.Find<Item>(hash_case.hash(i), i), made[size_t(i)]) << i;
                    ASSERT_EQ(table.Find<OtherItem>(hash_case.hash(i), i), nullptr) << i;
                }
                EXPECT_EQ(table.Find<Item>(hash_case.hash(count), count), nullptr);
                EXPECT_EQ(table.Find<Item>(hash_case.hash(0), -1), nullptr);
            };
            check(allocator);
            Allocator wrapper = Allocator::Wrap(allocator);
            check(wrapper);
            const Item* extra = wrapper.Get<Item>(hash_case.hash(count), count);
            EXPECT_EQ(wrapper.Get<Item>(hash_case.hash(count), count), extra);
            EXPECT_EQ(allocator.Find<Item>(hash_case.hash(count), count), nullptr);
            Allocator moved(std::move(allocator));
            check(moved);
        }
    }
}

// An item that promises a destructor that does nothing: the one it inherits only counts.
class SkippedItem : public Item {
  public:
    using Item::Item;
    using SkipsDestructor = SkippedItem;
};

TEST_F(UniqueAllocatorTest, UnrecordedNodesAreFoundButNotRecordedInTheArena) {
    // GetUnrecorded leaves out of the arena's records the nodes of a class that skips its
    // destructor, and records the others; both are found again, before and after the table
    // grows, and only the recorded ones are destroyed with the arena.
    using ItemTable = UniqueTable<Item, ItemHash, ItemEqual>;
    for (int count : {1, 20, 200}) {
        SCOPED_TRACE(count);
        constructions = 0;
        destructions = 0;
        int keys = 0;
        {
            BlockAllocator<Item> arena;
            ItemTable table;
            std::vector<const Item*> made;
            std::vector<const Item*> recorded;
            for (int i = 0; i < count; i++) {
                const uint64_t hash = static_cast<uint64_t>(i % 9);
                if (i % 4 == 0) {
                    made.push_back(table.GetUnrecorded<Item>(arena, hash, i));
                    recorded.push_back(made.back());
                } else {
                    made.push_back(table.GetUnrecorded<SkippedItem>(arena, hash, i));
                }
                keys++;
            }
            for (int i = 0; i < count; i++) {
                const uint64_t hash = static_cast<uint64_t>(i % 9);
                const Item* again = i % 4 == 0 ? table.GetUnrecorded<Item>(arena, hash, i)
                                               : table.GetUnrecorded<SkippedItem>(arena, hash, i);
                EXPECT_EQ(again, made[static_cast<size_t>(i)]) << i;
                EXPECT_EQ(again->Value(), i);
                keys++;
            }
            std::vector<const Item*> objects;
            for (const Item* item : arena.Objects()) {
                objects.push_back(item);
            }
            EXPECT_EQ(objects, recorded);
            EXPECT_EQ(arena.Count(), recorded.size());
            EXPECT_EQ(constructions, keys + count);
            EXPECT_EQ(destructions, keys);
        }
        EXPECT_EQ(destructions, keys + (count + 3) / 4);
    }
}

}  // namespace
}  // namespace kest
