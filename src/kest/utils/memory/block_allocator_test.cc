// Tests of BlockAllocator: bump allocation, alignment, large objects, reset, moves and destruction.

#include "kest/utils/memory/block_allocator.h"

#include <cstring>
#include <initializer_list>
#include <memory>
#include <stdexcept>
#include <type_traits>
#include <utility>
#include <vector>

#include "gtest/gtest.h"
#include "kest/utils/casting/castable.h"
#include "kest/utils/memory/block_pool.h"
#include "kest/utils/memory/sanitizers.h"

namespace kest {
namespace {

std::vector<int>& Destroyed() {
    static std::vector<int> log;
    return log;
}

class Node {
  public:
    explicit Node(int id) : id_(id) {}
    virtual ~Node() { Destroyed().push_back(id_); }
    int Id() const { return id_; }

  private:
    int id_;
};

// Large enough that a few of them fill a 64 KiB block.
class BigNode : public Node {
  public:
    explicit BigNode(int id) : Node(id) { std::memset(payload, id & 0xff, sizeof(payload)); }
    char payload[16000];
};

class HugeNode : public Node {
  public:
    explicit HugeNode(int id) : Node(id) { std::memset(payload, 0x5a, sizeof(payload)); }
    char payload[100000];
};

// Promises a destructor that does nothing. (It does log, like every Node, which shows whether the
// arena ran it.)
class SkippedNode : public Node {
  public:
    explicit SkippedNode(int id) : Node(id) {}
    using SkipsDestructor = SkippedNode;
};

// Inherits the alias, which names its base: the promise does not carry over.
class DerivedFromSkipped : public SkippedNode {
  public:
    explicit DerivedFromSkipped(int id) : SkippedNode(id) {}
};

static_assert(kSkipsDestructor<SkippedNode>);
static_assert(!kSkipsDestructor<DerivedFromSkipped>);
static_assert(!kSkipsDestructor<Node>);

class ThrowingNode : public Node {
  public:
    explicit ThrowingNode(int id) : Node(id) { throw std::runtime_error("no"); }
};

std::vector<int> Ids(const BlockAllocator<Node>& allocator) {
    std::vector<int> ids;
    for (const Node* node : allocator.Objects()) {
        ids.push_back(node->Id());
    }
    return ids;
}

std::uintptr_t Address(const void* pointer) {
    return reinterpret_cast<std::uintptr_t>(pointer);
}

class BlockAllocatorTest : public testing::Test {
  protected:
    void SetUp() override { Destroyed().clear(); }
};

TEST_F(BlockAllocatorTest, NewAllocatorIsEmpty) {
    BlockAllocator<Node> allocator;
    EXPECT_EQ(allocator.Count(), 0u);
    EXPECT_TRUE(Ids(allocator).empty());
}

TEST_F(BlockAllocatorTest, CreateReturnsTheDerivedType) {
    BlockAllocator<Node> allocator;
    BigNode* big = allocator.Create<BigNode>(3);
    EXPECT_EQ(big->Id(), 3);
    EXPECT_EQ(big->payload[15999], 3);
    Node* plain = allocator.Create(4);
    EXPECT_EQ(plain->Id(), 4);
    EXPECT_EQ(allocator.Count(), 2u);
}

TEST_F(BlockAllocatorTest, IterationFollowsCreationOrderAcrossChunks) {
    // 32 objects fill one pointer chunk; the 33rd starts a second one.
    for (int count : {1, 31, 32, 33, 64, 65, 1000}) {
        SCOPED_TRACE(count);
        BlockAllocator<Node> allocator;
        std::vector<int> expected;
        for (int i = 0; i < count; i++) {
            allocator.Create(i);
            expected.push_back(i);
        }
        EXPECT_EQ(allocator.Count(), static_cast<size_t>(count));
        EXPECT_EQ(Ids(allocator), expected);
    }
}

TEST_F(BlockAllocatorTest, ObjectsAreBumpAllocatedAndAligned) {
    struct Odd : Node {
        explicit Odd(int id) : Node(id) {}
        char bytes[5];
    };
    BlockAllocator<Node> allocator;
    std::vector<Odd*> objects;
    for (int i = 0; i < 32; i++) {
        objects.push_back(allocator.Create<Odd>(i));
    }
    constexpr size_t kStride = (sizeof(Odd) + 7) / 8 * 8;
    for (size_t i = 0; i < objects.size(); i++) {
        EXPECT_EQ(Address(objects[i]) % 8, 0u);
        // The first chunk of pointers sits right after the first object; the others follow each
        // other directly.
        if (i >= 2) {
            EXPECT_EQ(Address(objects[i]) - Address(objects[i - 1]), kStride) << i;
        }
    }
    EXPECT_GT(Address(objects[1]) - Address(objects[0]), kStride);
}

TEST_F(BlockAllocatorTest, ObjectThatDoesNotFitOpensANewBlock) {
    BlockAllocator<Node> allocator;
    // Four of them (plus the pointer chunk) fit in one block; the fifth does not.
    std::vector<BigNode*> bigs;
    for (int i = 0; i < 5; i++) {
        bigs.push_back(allocator.Create<BigNode>(i));
    }
    // (The first pointer chunk sits between the first and the second.)
    for (int i = 2; i < 4; i++) {
        EXPECT_EQ(Address(bigs[i]) - Address(bigs[i - 1]), sizeof(BigNode)) << i;
    }
    const std::uintptr_t fifth = Address(bigs[4]);
    EXPECT_FALSE(fifth > Address(bigs[3]) && fifth - Address(bigs[3]) == sizeof(BigNode));

    // The next small object goes into the new block, after the fifth, not into the old tail.
    Node* small = allocator.Create(5);
    EXPECT_EQ(Address(small), fifth + sizeof(BigNode));
    EXPECT_EQ(Ids(allocator), (std::vector<int>{0, 1, 2, 3, 4, 5}));
    for (int i = 0; i < 5; i++) {
        EXPECT_EQ(bigs[i]->payload[0], i);
        EXPECT_EQ(bigs[i]->payload[15999], i);
    }
}

TEST_F(BlockAllocatorTest, ObjectLargerThanABlockGetsRoomOfItsOwn) {
    BlockAllocator<Node> allocator;
    Node* before = allocator.Create(1);
    HugeNode* huge = allocator.Create<HugeNode>(2);
    Node* after = allocator.Create(3);
    // The whole object is writable (the sanitizer build checks the bounds).
    EXPECT_EQ(huge->payload[0], 0x5a);
    EXPECT_EQ(huge->payload[sizeof(huge->payload) - 1], 0x5a);
    const std::uintptr_t huge_begin = Address(huge);
    const std::uintptr_t huge_end = huge_begin + sizeof(HugeNode);
    for (const Node* other : {before, after}) {
        EXPECT_TRUE(Address(other) + sizeof(Node) <= huge_begin || Address(other) >= huge_end);
    }
    EXPECT_EQ(Ids(allocator), (std::vector<int>{1, 2, 3}));
}

TEST_F(BlockAllocatorTest, ResetDestroysInCreationOrder) {
    BlockAllocator<Node> allocator;
    for (int i = 0; i < 40; i++) {
        if (i % 3 == 0) {
            allocator.Create<BigNode>(i);
        } else {
            allocator.Create(i);
        }
    }
    allocator.Reset();
    std::vector<int> expected;
    for (int i = 0; i < 40; i++) {
        expected.push_back(i);
    }
    EXPECT_EQ(Destroyed(), expected);
    EXPECT_EQ(allocator.Count(), 0u);
    EXPECT_TRUE(Ids(allocator).empty());

    // The allocator can be used anew.
    allocator.Create(100);
    EXPECT_EQ(Ids(allocator), (std::vector<int>{100}));
}

TEST_F(BlockAllocatorTest, ReleaseDestroysInCreationOrderAndPoolsNothing) {
    // Blocks of every pooled size (the small first ones up to standard ones) and an oversized
    // one: Release destroys the objects as Reset does, and the pool gets none of the blocks.
    BlockPool::Trim();
    BlockAllocator<Node> allocator;
    std::vector<int> expected;
    for (int i = 0; i < 2000; i++) {
        if (i == 1550) {
            allocator.Create<HugeNode>(i);
        } else if (i % 100 == 0) {
            allocator.Create<BigNode>(i);
        } else {
            allocator.Create<SkippedNode>(i);
            continue;
        }
        expected.push_back(i);
    }
    allocator.Release();
    EXPECT_EQ(Destroyed(), expected);
    EXPECT_EQ(allocator.Count(), 0u);
    EXPECT_TRUE(Ids(allocator).empty());
    EXPECT_EQ(BlockPool::PooledBlocks(), 0u);

    // The allocator can be used anew, and then resets into the pool as ever.
    for (int i = 0; i < 3; i++) {
        allocator.Create(i);
    }
    EXPECT_EQ(Ids(allocator), (std::vector<int>{0, 1, 2}));
    allocator.Reset();
    if (!KEST_ADDRESS_SANITIZER) {
        EXPECT_EQ(BlockPool::PooledBlocks(), 1u);
    }
    BlockPool::Trim();
}

TEST_F(BlockAllocatorTest, ResetLeavesObjectsThatSkipTheirDestructor) {
    BlockAllocator<Node> allocator;
    std::vector<int> expected;
    // Across several pointer chunks, with the skipped objects at every position of a chunk.
    for (int i = 0; i < 100; i++) {
        switch (i % 3) {
            case 0:
                allocator.Create<SkippedNode>(i);
                break;
            case 1:
                allocator.Create<DerivedFromSkipped>(i);
                expected.push_back(i);
                break;
            default:
                allocator.Create(i);
                expected.push_back(i);
                break;
        }
    }
    EXPECT_EQ(allocator.Count(), 100u);
    EXPECT_EQ(Ids(allocator).size(), 100u);
    allocator.Reset();
    EXPECT_EQ(Destroyed(), expected);
    EXPECT_EQ(allocator.Count(), 0u);
}

TEST_F(BlockAllocatorTest, DestructionDestroysEveryObject) {
    {
        BlockAllocator<Node> allocator;
        allocator.Create(1);
        allocator.Create<BigNode>(2);
    }
    EXPECT_EQ(Destroyed(), (std::vector<int>{1, 2}));
}

TEST_F(BlockAllocatorTest, MoveConstructionLeavesTheSourceEmpty) {
    BlockAllocator<Node> source;
    source.Create(1);
    source.Create(2);
    BlockAllocator<Node> target(std::move(source));
    EXPECT_EQ(source.Count(), 0u);
    EXPECT_TRUE(Ids(source).empty());
    EXPECT_EQ(Ids(target), (std::vector<int>{1, 2}));

    // The moved-from allocator owns nothing, and can be filled again.
    source.Reset();
    EXPECT_TRUE(Destroyed().empty());
    source.Create(3);
    EXPECT_EQ(Ids(source), (std::vector<int>{3}));
}

TEST_F(BlockAllocatorTest, MoveAssignmentDestroysTheTargetsObjectsFirst) {
    BlockAllocator<Node> source;
    source.Create(10);
    source.Create(11);
    BlockAllocator<Node> target;
    target.Create(1);
    target.Create(2);
    target = std::move(source);
    EXPECT_EQ(Destroyed(), (std::vector<int>{1, 2}));
    EXPECT_EQ(Ids(target), (std::vector<int>{10, 11}));
    EXPECT_EQ(source.Count(), 0u);

    // Assigning an allocator to itself changes nothing.
    BlockAllocator<Node>& alias = target;
    target = std::move(alias);
    EXPECT_EQ(Ids(target), (std::vector<int>{10, 11}));
    EXPECT_EQ(Destroyed().size(), 2u);
}

TEST_F(BlockAllocatorTest, FailedConstructorRecordsNothing) {
    BlockAllocator<Node> allocator;
    allocator.Create(1);
    EXPECT_THROW(allocator.Create<ThrowingNode>(2), std::runtime_error);
    EXPECT_EQ(allocator.Count(), 1u);
    allocator.Create(3);
    EXPECT_EQ(Ids(allocator), (std::vector<int>{1, 3}));
    // The node base of the failed object was destroyed by the failed construction itself.
    EXPECT_EQ(Destroyed(), (std::vector<int>{2}));
    allocator.Reset();
    EXPECT_EQ(Destroyed(), (std::vector<int>{2, 1, 3}));
}

TEST_F(BlockAllocatorTest, PlainRecordsWithoutVirtualDestructor) {
    struct Record {
        int value;
        std::vector<int> list;  // freed by the reset (the sanitizer build checks for leaks)
    };
    BlockAllocator<Record> allocator;
    for (int i = 0; i < 100; i++) {
        allocator.Create(Record{i, std::vector<int>(10, i)});
    }
    int sum = 0;
    for (Record* record : allocator.Objects()) {
        sum += record->value;
    }
    EXPECT_EQ(sum, 99 * 100 / 2);
}

// Castable objects without a virtual destructor at their base, destroyed through their class
// records: a root that logs, a class that logs before it, a class that adds a virtual table
// (its CastableBase part then lies after the table, as in a type), a trivially destructible
// class, one that promises a destructor that does nothing, and one large enough to open
// blocks.
class Part : public Castable<Part> {
  public:
    KEST_CLASS_RECORD(kest::Part);
    explicit Part(int id) : id_(id) {}
    ~Part() { Destroyed().push_back(id_); }
    int Id() const { return id_; }

  private:
    int id_;
};

class OwningPart : public Castable<OwningPart, Part> {
  public:
    KEST_CLASS_RECORD(kest::OwningPart);
    explicit OwningPart(int id) : Base(id), list_(100, id) {}
    ~OwningPart() { Destroyed().push_back(1000 + list_.back()); }

  private:
    std::vector<int> list_;  // freed by the reset (the sanitizer build checks for leaks)
};

class VirtualPart : public Castable<VirtualPart, Part> {
  public:
    KEST_CLASS_RECORD(kest::VirtualPart);
    explicit VirtualPart(int id) : Base(id) {}
    virtual ~VirtualPart() { Destroyed().push_back(2000 + Id()); }
};

class SkippedPart : public Castable<SkippedPart, Part> {
  public:
    KEST_CLASS_RECORD(kest::SkippedPart);
    explicit SkippedPart(int id) : Base(id) {}
    using SkipsDestructor = SkippedPart;
};

class BigPart : public Castable<BigPart, Part> {
  public:
    KEST_CLASS_RECORD(kest::BigPart);
    explicit BigPart(int id) : Base(id) { std::memset(payload, id & 0xff, sizeof(payload)); }
    ~BigPart() { Destroyed().push_back(3000 + payload[0]); }
    unsigned char payload[20000];
};

// Unrelated to the parts, and trivially destructible: never visited.
class Pebble : public Castable<Pebble> {
  public:
    KEST_CLASS_RECORD(kest::Pebble);
    explicit Pebble(int id) : id(id) {}
    int id;
};

static_assert(!std::has_virtual_destructor_v<Part> && !std::has_virtual_destructor_v<CastableBase>);
static_assert(kSkipsDestructor<Pebble> && kSkipsDestructor<SkippedPart>);
static_assert(!kSkipsDestructor<Part> && !kSkipsDestructor<VirtualPart>);

// Makes object `i` of a run over every kind of part and returns what destroying it logs.
template <typename T>
std::vector<int> MakePart(BlockAllocator<T>& allocator, int i, std::vector<const void*>& made) {
    switch (i % 6) {
        case 0:
            made.push_back(allocator.template Create<Part>(i));
            return {i};
        case 1:
            made.push_back(allocator.template Create<OwningPart>(i));
            return {1000 + i, i};
        case 2:
            made.push_back(allocator.template Create<VirtualPart>(i));
            return {2000 + i, i};
        case 3:
            made.push_back(allocator.template Create<SkippedPart>(i));
            return {};
        case 4:
            made.push_back(i % 12 == 4
                               ? static_cast<const Part*>(allocator.template Create<BigPart>(i))
                               : allocator.template Create<Part>(i));
            return i % 12 == 4 ? std::vector<int>{3000 + (i & 0xff), i} : std::vector<int>{i};
        default:
            if constexpr (std::is_same_v<T, CastableBase>) {
                made.push_back(allocator.template Create<Pebble>(i));
            } else {
                made.push_back(allocator.template Create<Part>(i));
                return {i};
            }
            return {};
    }
}

// The record of the object a pointer of the arena's iteration points at, and the object.
template <typename T>
std::pair<const ClassInfo*, const void*> Seen(const T* object) {
    return Switch(
        static_cast<const CastableBase*>(object),
        [](const VirtualPart* part) -> std::pair<const ClassInfo*, const void*> {
            return {&part->ClassRecord(), part};
        },
        [](const CastableBase* other) -> std::pair<const ClassInfo*, const void*> {
            return {&other->ClassRecord(), other};
        });
}

template <typename T>
void CheckDestructionThroughRecords(size_t count, bool reset) {
    std::vector<int> expected;
    std::vector<const void*> made;
    {
        BlockAllocator<T> allocator;
        for (size_t i = 0; i < count; i++) {
            for (int id : MakePart(allocator, static_cast<int>(i), made)) {
                expected.push_back(id);
            }
        }
        // The iteration finds every object, the ones with a virtual table included.
        size_t index = 0;
        for (const T* object : allocator.Objects()) {
            ASSERT_LT(index, made.size());
            EXPECT_EQ(Seen(object).second, made[index]) << index;
            index++;
        }
        EXPECT_EQ(index, count);
        EXPECT_TRUE(Destroyed().empty());
        if (reset) {
            allocator.Reset();
            EXPECT_EQ(Destroyed(), expected);
            Destroyed().clear();
        }
    }
    EXPECT_EQ(Destroyed(), reset ? std::vector<int>{} : expected);
}

TEST_F(BlockAllocatorTest,
       CastableObjectsWithoutAVirtualDestructorAreDestroyedThroughTheirRecords) {
    // Across chunks of records (256 each) and blocks (a big part every 12 objects), in arenas of
    // the root and of a castable base, emptied by a reset or by their destruction.
    for (size_t count :
         {size_t{1}, size_t{6}, size_t{255}, size_t{256}, size_t{257}, size_t{700}}) {
        for (bool reset : {false, true}) {
            SCOPED_TRACE(testing::Message() << count << (reset ? " reset" : " destroyed"));
            Destroyed().clear();
            CheckDestructionThroughRecords<CastableBase>(count, reset);
            Destroyed().clear();
            CheckDestructionThroughRecords<Part>(count, reset);
        }
    }
}

TEST_F(BlockAllocatorTest, ObjectsAreFoundAgainWhateverLiesBetweenThem) {
    // Room taken between objects (a list, as a node's operands) makes the distance from one
    // object to the next anything from a few bytes to another block: around the longest
    // distance a record keeps (255 steps of 8 bytes, with the node's own 16), beyond it, and far
    // beyond a block. Every object must still be found in creation order, and destroyed unless
    // it skips its destructor.
    static_assert(sizeof(Node) == 16);
    for (size_t gap : {0u, 8u, 2016u, 2024u, 2032u, 2040u, 4000u, 70000u}) {
        SCOPED_TRACE(gap);
        Destroyed().clear();
        BlockAllocator<Node> allocator;
        std::vector<int> expected_ids;
        std::vector<int> expected_destroyed;
        for (int i = 0; i < 600; i++) {
            if (i % 2 == 1 && gap != 0) {
                allocator.AllocateArray<char>(gap);
            }
            if (i % 3 == 0) {
                allocator.Create<SkippedNode>(i);
            } else {
                allocator.Create(i);
                expected_destroyed.push_back(i);
            }
            expected_ids.push_back(i);
        }
        EXPECT_EQ(allocator.Count(), 600u);
        EXPECT_EQ(Ids(allocator), expected_ids);
        allocator.Reset();
        EXPECT_EQ(Destroyed(), expected_destroyed);
    }
}

TEST_F(BlockAllocatorTest, ManyLargeObjectsKeepTheirOrderAcrossBlocks) {
    // Large objects put the records of one chunk into many blocks; every object must still be
    // found, in creation order, and destroyed unless it skips its destructor.
    BlockAllocator<Node> allocator;
    std::vector<int> expected_ids;
    std::vector<int> expected_destroyed;
    for (int i = 0; i < 300; i++) {
        if (i % 2 == 0) {
            BigNode* big = allocator.Create<BigNode>(i);
            EXPECT_EQ(big->payload[15999], static_cast<char>(i & 0xff));
            expected_destroyed.push_back(i);
        } else if (i % 3 == 0) {
            allocator.Create<SkippedNode>(i);
        } else {
            allocator.Create(i);
            expected_destroyed.push_back(i);
        }
        expected_ids.push_back(i);
    }
    EXPECT_EQ(Ids(allocator), expected_ids);
    for (const Node* node : allocator.Objects()) {
        if (const auto* big = dynamic_cast<const BigNode*>(node)) {
            EXPECT_EQ(big->payload[0], static_cast<char>(big->Id() & 0xff));
        }
    }
    allocator.Reset();
    EXPECT_EQ(Destroyed(), expected_destroyed);
}

TEST_F(BlockAllocatorTest, ASmallFirstChunkOfRecordsKeepsOrderAndDestruction) {
    // A first chunk of records of any room (clamped to 8 to 256 and rounded up to a multiple of
    // 8), filled short of, up to and past its room, then chunks of 256: every object must be
    // found in creation order and destroyed unless it skips its destructor, with room taken
    // between objects now and then. The setting stays through a reset and goes with a move.
    for (size_t records :
         {size_t{0}, size_t{8}, size_t{13}, size_t{40}, size_t{255}, size_t{256}, size_t{1000}}) {
        for (int count : {1, 7, 8, 9, 16, 17, 40, 41, 264, 265, 700}) {
            SCOPED_TRACE(testing::Message() << records << " records, " << count << " objects");
            BlockAllocator<Node> allocator;
            allocator.SetFirstChunkRecords(records);
            for (int round = 0; round < 2; round++) {
                Destroyed().clear();
                std::vector<int> expected_ids;
                std::vector<int> expected_destroyed;
                for (int i = 0; i < count; i++) {
                    if (i % 5 == 4) {
                        allocator.AllocateArray<char>(i % 2 == 0 ? 3000 : 24);
                    }
                    if (i % 3 == 1) {
                        allocator.Create<SkippedNode>(i);
                    } else {
                        allocator.Create(i);
                        expected_destroyed.push_back(i);
                    }
                    expected_ids.push_back(i);
                }
                EXPECT_EQ(allocator.Count(), static_cast<size_t>(count));
                EXPECT_EQ(Ids(allocator), expected_ids);
                if (round == 0) {
                    allocator.Reset();
                } else {
                    BlockAllocator<Node> moved(std::move(allocator));
                    EXPECT_EQ(Ids(moved), expected_ids);
                    moved.Reset();
                }
                EXPECT_EQ(Destroyed(), expected_destroyed);
                if (round == 1) {
                    allocator = BlockAllocator<Node>();
                }
            }
        }
    }
}

TEST_F(BlockAllocatorTest, ASmallFirstChunkTakesLessRoom) {
    // Eight objects of 16 bytes and their records: in a first chunk of 8 records they leave
    // more of the first block than in the standard chunk of 256, by the 248 records' bytes.
    auto room_after = [](size_t records) {
        BlockAllocator<Node> allocator;
        allocator.SetFirstChunkRecords(records);
        const Node* first = allocator.Create(0);
        for (int i = 1; i < 8; i++) {
            allocator.Create(i);
        }
        const char* next = allocator.AllocateArray<char>(8);
        return Address(next) - Address(first);
    };
    EXPECT_EQ(room_after(256) - room_after(8), 248u);
}

TEST_F(BlockAllocatorTest, UnrecordedObjectsAreNeitherVisitedNorDestroyed) {
    // Objects made without a record lie among recorded ones, in the first chunk of records or
    // past it, or before any: they stay where they were made, and the recorded ones keep their
    // order and destruction; a reset frees the room of both.
    for (size_t records : {size_t{8}, size_t{256}}) {
        for (int count : {0, 1, 9, 300}) {
            SCOPED_TRACE(testing::Message() << records << " records, " << count << " objects");
            Destroyed().clear();
            BlockAllocator<Node> allocator;
            allocator.SetFirstChunkRecords(records);
            std::vector<SkippedNode*> unrecorded;
            std::vector<int> expected_ids;
            std::vector<int> expected_destroyed;
            for (int i = 0; i < 2 * count; i++) {
                if (i % 2 == 0) {
                    unrecorded.push_back(allocator.CreateUnrecorded<SkippedNode>(10000 + i));
                } else if (i % 3 == 0) {
                    allocator.Create<SkippedNode>(i);
                    expected_ids.push_back(i);
                } else {
                    allocator.Create(i);
                    expected_ids.push_back(i);
                    expected_destroyed.push_back(i);
                }
            }
            EXPECT_EQ(allocator.Count(), expected_ids.size());
            EXPECT_EQ(Ids(allocator), expected_ids);
            for (size_t i = 0; i < unrecorded.size(); i++) {
                EXPECT_EQ(unrecorded[i]->Id(), 10000 + 2 * static_cast<int>(i));
            }
            allocator.Reset();
            EXPECT_EQ(Destroyed(), expected_destroyed);
            EXPECT_EQ(allocator.Count(), 0u);
        }
    }
}

TEST_F(BlockAllocatorTest, ReserveSizesTheNextSmallBlock) {
    // 1,000 small objects (and their records) fit in one 32 KiB block when the arena is told
    // about them; otherwise they spread over the 4, 8 and 16 KiB blocks (which the pool may
    // place anywhere). Either way they are the same objects in the same order.
    for (bool reserve : {false, true}) {
        SCOPED_TRACE(reserve);
        BlockAllocator<Node> allocator;
        if (reserve) {
            allocator.Reserve(1000 * (sizeof(Node) + 8));
        }
        std::vector<std::uintptr_t> addresses;
        std::vector<int> expected;
        for (int i = 0; i < 1000; i++) {
            addresses.push_back(Address(allocator.Create(i)));
            expected.push_back(i);
        }
        EXPECT_EQ(Ids(allocator), expected);
        if (reserve) {
            // In one block, consecutive objects lie side by side or around a chunk of records.
            for (size_t i = 1; i < addresses.size(); i++) {
                EXPECT_GT(addresses[i], addresses[i - 1]) << i;
                EXPECT_LE(addresses[i] - addresses[i - 1], 512u) << i;
            }
            EXPECT_LT(addresses.back() - addresses.front(), 32u * 1024u);
        }
    }
}

TEST_F(BlockAllocatorTest, ReserveSizesTheBlockToTheKilobyte) {
    // 250 small objects and their records take under 5 KiB: told about 5,000 bytes, the arena
    // puts them in one block of that size (not an 8 KiB one), and what comes after them in a
    // small block of its own. The pool keeps only blocks of the doubling sizes.
    BlockPool::Trim();
    {
        BlockAllocator<Node> allocator;
        allocator.Reserve(5000);
        std::vector<std::uintptr_t> addresses;
        for (int i = 0; i < 250; i++) {
            addresses.push_back(Address(allocator.Create(i)));
        }
        for (size_t i = 1; i < addresses.size(); i++) {
            EXPECT_GT(addresses[i], addresses[i - 1]) << i;
        }
        EXPECT_LT(addresses.back() - addresses.front(), 5u * 1024u);
        for (int i = 250; i < 300; i++) {
            allocator.Create(i);
        }
        std::vector<int> expected(300);
        for (int i = 0; i < 300; i++) {
            expected[static_cast<size_t>(i)] = i;
        }
        EXPECT_EQ(Ids(allocator), expected);
    }
    if (!KEST_ADDRESS_SANITIZER) {
        // The 5 KiB block is freed; the small one after it is pooled.
        EXPECT_EQ(BlockPool::PooledBlocks(), 1u);
    }
    BlockPool::Trim();
}

TEST_F(BlockAllocatorTest, TheBlockAfterAReservationThatFellShortIsSmall) {
    // Told about 40,000 bytes, the arena opens a 40 KiB block; what does not fit in it goes to a
    // first-sized block (2 KiB), not to one a quarter of the reservation's size, so that a
    // caller reserving on the low side of its estimate loses little.
    if (KEST_ADDRESS_SANITIZER) {
        GTEST_SKIP() << "the pool keeps nothing";
    }
    BlockPool::Trim();
    std::uintptr_t follow_up = 0;
    {
        BlockAllocator<Node> allocator;
        allocator.Reserve(40000);
        const std::uintptr_t first = Address(allocator.Create(0));
        for (int i = 1; i < 3000 && follow_up == 0; i++) {
            const std::uintptr_t address = Address(allocator.Create(i));
            if (address < first || address >= first + 40 * 1024) {
                follow_up = address;
            }
        }
        ASSERT_NE(follow_up, 0u);
        for (int i = 0; i < 10; i++) {
            allocator.Create(i);
        }
    }
    // The follow-up block went back to the pool among the 2 KiB ones; its storage starts where
    // its first object lies.
    void* block = BlockPool::Take(2 * 1024);
    EXPECT_EQ(Address(block) + BlockPool::kHeaderBytes, follow_up);
    BlockPool::Give(block, 2 * 1024);
    BlockPool::Trim();
}

TEST_F(BlockAllocatorTest, ReserveBeyondAStandardBlockSizesTheBlockAfterIt) {
    // Told about 5,000 small objects (some 117 KiB, with room to spare), the arena puts them in a
    // standard block and in one block sized to what is left of the reservation, not in a second
    // standard one. Only the standard block has a pooled size.
    BlockPool::Trim();
    {
        BlockAllocator<Node> allocator;
        allocator.Reserve(5000 * (sizeof(Node) + 8));
        std::vector<std::uintptr_t> addresses;
        std::vector<int> expected;
        for (int i = 0; i < 5000; i++) {
            addresses.push_back(Address(allocator.Create(i)));
            expected.push_back(i);
        }
        EXPECT_EQ(Ids(allocator), expected);
        // More than one standard block's worth.
        EXPECT_GT(addresses.size() * sizeof(Node), BlockPool::kStandardStorage);
    }
    if (!KEST_ADDRESS_SANITIZER) {
        EXPECT_EQ(BlockPool::PooledBlocks(), 1u);
    }
    BlockPool::Trim();
}

TEST_F(BlockAllocatorTest, TheNextArenaTakesThePooledBlocksInTheSameOrder) {
    // Blocks given back to the pool come out again in the order the arena had them, so that the
    // next arena lays its objects out in memory as the last one did.
    if (KEST_ADDRESS_SANITIZER) {
        GTEST_SKIP() << "the pool keeps nothing";
    }
    BlockPool::Trim();
    // Four big objects fill a standard block: forty take ten of them.
    auto create = [](BlockAllocator<Node>& allocator) {
        std::vector<std::uintptr_t> addresses;
        for (int i = 0; i < 40; i++) {
            addresses.push_back(Address(allocator.Create<BigNode>(i)));
        }
        return addresses;
    };
    std::vector<std::uintptr_t> first;
    {
        BlockAllocator<Node> allocator;
        first = create(allocator);
    }
    std::vector<std::uintptr_t> second;
    {
        BlockAllocator<Node> allocator;
        second = create(allocator);
    }
    EXPECT_EQ(second, first);
    BlockPool::Trim();
}

TEST_F(BlockAllocatorTest, FourFirstSizeBlocksComeBeforeTheSizesDouble) {
    // 600 small objects and their records take some 10 KiB: four 2 KiB blocks hold 8 KiB of
    // them, and the block after them holds as much as the four together.
    if (KEST_ADDRESS_SANITIZER) {
        GTEST_SKIP() << "the pool keeps nothing";
    }
    BlockPool::Trim();
    {
        BlockAllocator<Node> allocator;
        for (int i = 0; i < 600; i++) {
            allocator.Create(i);
        }
    }
    EXPECT_EQ(BlockPool::PooledBlocks(), 5u);
    std::vector<void*> small;
    for (int i = 0; i < 4; i++) {
        small.push_back(BlockPool::Take(2 * 1024));
    }
    EXPECT_EQ(BlockPool::PooledBlocks(), 1u);
    void* large = BlockPool::Take(8 * 1024);
    EXPECT_EQ(BlockPool::PooledBlocks(), 0u);
    for (void* block : small) {
        BlockPool::Give(block, 2 * 1024);
    }
    BlockPool::Give(large, 8 * 1024);
    BlockPool::Trim();
}

TEST_F(BlockAllocatorTest, SmallArenasReuseOneSmallBlock) {
    // A few small objects live in a small first block, not in a 64 KiB one; the block goes back
    // to the pool and the next small arena gets it again.
    BlockPool::Trim();
    const void* first = nullptr;
    {
        BlockAllocator<Node> allocator;
        for (int i = 0; i < 100; i++) {
            const Node* node = allocator.Create(i);
            first = first != nullptr ? first : node;
        }
        EXPECT_EQ(Ids(allocator).size(), 100u);
    }
    if (!KEST_ADDRESS_SANITIZER) {
        EXPECT_EQ(BlockPool::PooledBlocks(), 1u);
    }
    {
        BlockAllocator<Node> allocator;
        const Node* node = allocator.Create(0);
        if (!KEST_ADDRESS_SANITIZER) {
            EXPECT_EQ(static_cast<const void*>(node), first);
            EXPECT_EQ(BlockPool::PooledBlocks(), 0u);
        }
        // The blocks grow up to the standard size: 20,000 objects need all five sizes.
        for (int i = 1; i < 20000; i++) {
            allocator.Create(i);
        }
        EXPECT_EQ(allocator.Count(), 20000u);
    }
    if (!KEST_ADDRESS_SANITIZER) {
        EXPECT_GT(BlockPool::PooledBlocks(), 5u);
    }
    BlockPool::Trim();
    EXPECT_EQ(BlockPool::PooledBlocks(), 0u);
}

TEST_F(BlockAllocatorTest, SmallerFirstBlocksHoldEightKiBBeforeTheSizesDouble) {
    // 600 small objects and their records take some 10 KiB. Whatever the first size asked for,
    // the first blocks hold 8 KiB together and the block after them holds 8 KiB; a size outside
    // 1 to 2 KiB, or not a power of two, is brought into that range.
    if (KEST_ADDRESS_SANITIZER) {
        GTEST_SKIP() << "the pool keeps nothing";
    }
    struct Case {
        size_t asked;
        size_t first_size;
    };
    const Case cases[] = {{1024, 1024}, {1500, 1024}, {100, 1024},   {0, 1024},
                          {2048, 2048}, {3000, 2048}, {100000, 2048}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.asked);
        BlockPool::Trim();
        std::vector<int> expected;
        {
            BlockAllocator<Node> allocator;
            allocator.SetFirstBlockSize(c.asked);
            for (int i = 0; i < 600; i++) {
                allocator.Create(i);
                expected.push_back(i);
            }
            EXPECT_EQ(Ids(allocator), expected);
        }
        const size_t first_blocks = 8 * 1024 / c.first_size;
        EXPECT_EQ(BlockPool::PooledBlocks(), first_blocks + 1);
        std::vector<void*> small;
        for (size_t i = 0; i < first_blocks; i++) {
            small.push_back(BlockPool::Take(c.first_size));
        }
        EXPECT_EQ(BlockPool::PooledBlocks(), 1u);
        void* large = BlockPool::Take(8 * 1024);
        EXPECT_EQ(BlockPool::PooledBlocks(), 0u);
        for (void* block : small) {
            BlockPool::Give(block, c.first_size);
        }
        BlockPool::Give(large, 8 * 1024);
        BlockPool::Trim();
    }
}

TEST_F(BlockAllocatorTest, TheFirstBlockSizeStaysThroughResetAndMoves) {
    // An arena told to start from 1 KiB blocks opens one for a few objects after a Reset(), after
    // being moved from and when moved into another; what follows a reservation that fell short
    // is such a block too, and a block opened before the setting keeps its size.
    if (KEST_ADDRESS_SANITIZER) {
        GTEST_SKIP() << "the pool keeps nothing";
    }
    // The storage of the blocks the pool holds, smallest first; takes them all out.
    auto pooled_sizes = [] {
        std::vector<size_t> sizes;
        for (size_t size = 1024; size <= 64 * 1024; size *= 2) {
            for (;;) {
                const size_t before = BlockPool::PooledBlocks();
                ::operator delete(BlockPool::Take(size));
                if (BlockPool::PooledBlocks() == before) {
                    break;
                }
                sizes.push_back(size);
            }
        }
        return sizes;
    };
    auto fill = [](BlockAllocator<Node>& allocator, int count) {
        for (int i = 0; i < count; i++) {
            allocator.Create(i);
        }
    };
    BlockPool::Trim();
    {
        BlockAllocator<Node> allocator;
        allocator.SetFirstBlockSize(1024);
        fill(allocator, 10);
        allocator.Reset();
        fill(allocator, 10);
    }
    EXPECT_EQ(pooled_sizes(), (std::vector<size_t>{1024})) << "after a Reset()";
    {
        BlockAllocator<Node> source;
        source.SetFirstBlockSize(1024);
        fill(source, 10);
        BlockAllocator<Node> target(std::move(source));
        fill(source, 10);
        BlockAllocator<Node> assigned;
        fill(assigned, 10);
        assigned = std::move(target);
        // Emptied, it takes two first blocks for what one 2 KiB block would hold.
        assigned.Reset();
        fill(assigned, 100);
    }
    EXPECT_EQ(pooled_sizes(), (std::vector<size_t>{1024, 1024, 1024, 2048})) << "moved";
    {
        BlockAllocator<Node> allocator;
        allocator.SetFirstBlockSize(1024);
        allocator.Reserve(5000);
        fill(allocator, 300);
    }
    EXPECT_EQ(pooled_sizes(), (std::vector<size_t>{1024})) << "after a reservation";
    {
        BlockAllocator<Node> allocator;
        fill(allocator, 10);
        allocator.SetFirstBlockSize(1024);
        fill(allocator, 200);
    }
    EXPECT_EQ(pooled_sizes(), (std::vector<size_t>{1024, 1024, 2048})) << "set late";
}

TEST_F(BlockAllocatorTest, FirstSizeBlocksFollowAReservationThatFellShort) {
    // What a reservation misses goes to blocks of the first size again, as many as hold 8 KiB,
    // and only then to doubling ones, whatever the reservation's size and whatever blocks the
    // arena had opened before it. Small objects take 16 bytes each and their records 368 bytes
    // per 256. Reserved blocks of sizes the pool does not keep are freed; the pool then holds the
    // blocks of the first size and the doubling ones (and a reserved standard block).
    if (KEST_ADDRESS_SANITIZER) {
        GTEST_SKIP() << "the pool keeps nothing";
    }
    struct Case {
        const char* name;
        size_t first_size;
        /// Small objects made before the reservation, and after it.
        int before;
        size_t reserve;
        int after;
        std::vector<size_t> pooled;
    };
    const std::vector<size_t> k1(8, 1024);
    const std::vector<size_t> k2(4, 2048);
    auto with = [](std::vector<size_t> sizes, std::initializer_list<size_t> more) {
        sizes.insert(sizes.end(), more);
        return sizes;
    };
    const Case cases[] = {
        {"1 KiB first, 40 KiB reserved, 1.5 KiB more", 1024, 0, 40000, 2440, {1024, 1024}},
        {"1 KiB first, 40 KiB reserved, 9 KiB more", 1024, 0, 40000, 2880, with(k1, {8192})},
        {"1 KiB first, 5 KiB reserved, 17 KiB more", 1024, 0, 5000, 1300, with(k1, {8192, 16384})},
        {"2 KiB first, 60 KiB reserved, 5 KiB more", 2048, 0, 60000, 3750, {2048, 2048, 2048}},
        {"2 KiB first, after its first sizes, 5 KiB more", 2048, 600, 40000, 2620,
         with(k2, {2048, 2048, 2048, 8192})},
        {"1 KiB first, more than a standard block reserved, 4.5 KiB more",
         1024,
         0,
         100000,
         6000,
         {1024, 1024, 1024, 1024, 1024, 65536}},
    };
    // The storage of the blocks the pool holds, smallest first; takes them all out.
    auto pooled_sizes = [] {
        std::vector<size_t> sizes;
        for (size_t size = 1024; size <= 64 * 1024; size *= 2) {
            for (;;) {
                const size_t before = BlockPool::PooledBlocks();
                ::operator delete(BlockPool::Take(size));
                if (BlockPool::PooledBlocks() == before) {
                    break;
                }
                sizes.push_back(size);
            }
        }
        return sizes;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BlockPool::Trim();
        {
            BlockAllocator<Node> allocator;
            allocator.SetFirstBlockSize(c.first_size);
            std::vector<int> expected;
            for (int id = 0; id < c.before + c.after; id++) {
                if (id == c.before) {
                    allocator.Reserve(c.reserve);
                }
                allocator.Create(id);
                expected.push_back(id);
            }
            EXPECT_EQ(Ids(allocator), expected);
        }
        EXPECT_EQ(pooled_sizes(), c.pooled);
    }
    BlockPool::Trim();
}

TEST_F(BlockAllocatorTest, AReservedBlockIsRoundedToA32ndOfItsSize) {
    // A reserved block holds what was asked for, rounded up to a 32nd of the power of two at or
    // below it (64 bytes at the least): the objects that fill it take no more than that, and no
    // less than that less an object and a chunk of records. Objects of one block lie 16 bytes
    // apart, or 16 + 368 where a chunk of records follows one.
    struct Case {
        size_t reserve;
        size_t block;
    };
    const Case cases[] = {{1100, 1152},   {3000, 3008},   {4500, 4608},   {5000, 5120},
                          {11308, 11520}, {20000, 20480}, {40000, 40960}, {65000, 65536}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reserve);
        BlockAllocator<Node> allocator;
        allocator.SetFirstBlockSize(1024);
        allocator.Reserve(c.reserve);
        const std::uintptr_t first = Address(allocator.Create(0));
        std::uintptr_t last = first;
        for (int i = 1;; i++) {
            const std::uintptr_t address = Address(allocator.Create(i));
            if (address != last + 16 && address != last + 16 + 368) {
                break;
            }
            last = address;
        }
        const size_t used = last + 16 - first;
        EXPECT_LE(used, c.block);
        EXPECT_GT(used + 16 + 368, c.block);
    }
}

// Objects of a base other than Node, for arenas of two types that lend to each other.
class Record {
  public:
    explicit Record(int id) : id_(id) {}
    virtual ~Record() { Destroyed().push_back(id_); }

  private:
    int id_;
};

TEST_F(BlockAllocatorTest, AnArenaFillsTheRoomAnotherHasLeftInItsBlock) {
    // The lender reserves a 4 KiB block and fills part of it; the borrower takes the rest, or a
    // part of it, and its objects lie there one after the other, right after the lender's last
    // one; what does not fit goes to the borrower's own blocks, what the lender makes afterwards
    // goes after the room lent. The two arenas are emptied in either order, by destruction or by
    // Reset, and the block goes back to the pool once, when the second is. Objects
    // take 16 bytes, and a chunk of records (368 bytes) follows the first object of an arena.
    if (KEST_ADDRESS_SANITIZER) {
        GTEST_SKIP() << "the pool keeps nothing";
    }
    struct Case {
        const char* name;
        int lender_objects;
        size_t most;
        int borrower_objects;
        int lender_objects_after;
        bool lender_emptied_first;
        bool by_reset;
    };
    constexpr size_t kBlock = 4096;
    constexpr size_t kObject = 16;
    constexpr size_t kChunk = 368;
    const Case cases[] = {
        {"all the room, lender destroyed first", 10, SIZE_MAX, 50, 0, true, false},
        {"all the room, borrower destroyed first", 10, SIZE_MAX, 50, 0, false, false},
        {"more objects than the room holds", 10, SIZE_MAX, 400, 0, true, false},
        {"more objects than the room holds, reset", 10, SIZE_MAX, 400, 0, false, true},
        {"a part of the room, the lender goes on", 10, 1000, 40, 20, true, false},
        {"a part of the room, the lender goes on, reset", 10, 1000, 80, 200, false, true},
        {"a part that is not a multiple of 8", 3, 1001, 10, 5, false, false},
        {"a nearly full block", 230, SIZE_MAX, 5, 1, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Destroyed().clear();
        BlockPool::Trim();
        auto lender = std::make_unique<BlockAllocator<Record>>();
        auto borrower = std::make_unique<BlockAllocator<Node>>();
        lender->SetFirstBlockSize(1024);
        lender->Reserve(kBlock);
        std::uintptr_t lender_last = 0;
        for (int i = 0; i < c.lender_objects; i++) {
            lender_last = Address(lender->Create(i));
        }
        const size_t lender_used = kObject + kChunk + (c.lender_objects - 1) * kObject;
        const size_t room = std::min(kBlock - lender_used, c.most) / 8 * 8;
        EXPECT_EQ(borrower->BorrowFrom(*lender, c.most), room);
        const std::uintptr_t start = lender_last + kObject;
        // The objects that the room holds: the first, its chunk of records, then the others.
        const size_t in_room = room < kObject + kChunk ? (room >= kObject ? 1 : 0)
                                                       : 1 + (room - kObject - kChunk) / kObject;
        std::vector<int> borrower_ids;
        for (int i = 0; i < c.borrower_objects; i++) {
            const std::uintptr_t address = Address(borrower->Create(1000 + i));
            borrower_ids.push_back(1000 + i);
            const bool in = address >= start && address + kObject <= start + room;
            EXPECT_EQ(in, static_cast<size_t>(i) < in_room) << i;
            if (i == 0) {
                EXPECT_EQ(address, start);
            }
        }
        std::vector<int> lender_ids;
        for (int i = 0; i < c.lender_objects; i++) {
            lender_ids.push_back(i);
        }
        for (int i = 0; i < c.lender_objects_after; i++) {
            const std::uintptr_t address = Address(lender->Create(100 + i));
            lender_ids.push_back(100 + i);
            if (i == 0 && start + room + kObject <= start - lender_used + kBlock) {
                EXPECT_EQ(address, start + room);
            }
            EXPECT_FALSE(address >= start && address < start + room) << i;
        }
        EXPECT_EQ(Ids(*borrower), borrower_ids);
        EXPECT_EQ(lender->Count(), lender_ids.size());

        auto empty = [&](bool lender_arena) {
            if (lender_arena) {
                c.by_reset ? lender->Reset() : lender.reset();
            } else {
                c.by_reset ? borrower->Reset() : borrower.reset();
            }
        };
        const std::vector<int>& first_ids = c.lender_emptied_first ? lender_ids : borrower_ids;
        const std::vector<int>& second_ids = c.lender_emptied_first ? borrower_ids : lender_ids;
        empty(c.lender_emptied_first);
        EXPECT_EQ(Destroyed(), first_ids);
        if (!KEST_ADDRESS_SANITIZER) {
            // The lent block is still held; only the borrower's own blocks may be pooled.
            const size_t pooled = BlockPool::PooledBlocks();
            void* taken = BlockPool::Take(kBlock);
            EXPECT_EQ(BlockPool::PooledBlocks(), pooled) << "the block went back too early";
            ::operator delete(taken);
        }
        Destroyed().clear();
        empty(!c.lender_emptied_first);
        EXPECT_EQ(Destroyed(), second_ids);
        if (!KEST_ADDRESS_SANITIZER) {
            const size_t pooled = BlockPool::PooledBlocks();
            void* first = BlockPool::Take(kBlock);
            EXPECT_EQ(BlockPool::PooledBlocks(), pooled - 1) << "the block did not go back";
            void* second = BlockPool::Take(kBlock);
            EXPECT_EQ(BlockPool::PooledBlocks(), pooled - 1) << "the block went back twice";
            ::operator delete(first);
            if (second != first) {
                ::operator delete(second);
            }
        }
        Destroyed().clear();
        lender.reset();
        borrower.reset();
    }
    BlockPool::Trim();
}

TEST_F(BlockAllocatorTest, RoomIsLentOnlyToAnArenaWithoutBlocks) {
    BlockAllocator<Node> lender;
    BlockAllocator<Node> empty_lender;
    lender.SetFirstBlockSize(1024);
    const std::uintptr_t first = Address(lender.Create(0));
    BlockAllocator<Node> with_block;
    with_block.Create(1);
    EXPECT_EQ(with_block.BorrowFrom(lender), 0u) << "an arena with a block";
    BlockAllocator<Node> borrower;
    EXPECT_EQ(borrower.BorrowFrom(empty_lender), 0u) << "a lender without a block";
    EXPECT_EQ(lender.BorrowFrom(lender), 0u) << "itself";
    EXPECT_EQ(borrower.BorrowFrom(lender, 7), 0u) << "less than an object's alignment";
    EXPECT_EQ(borrower.BorrowFrom(lender, 64), 64u);
    EXPECT_EQ(borrower.BorrowFrom(lender, 64), 0u) << "an arena with borrowed room";
    // Room that was borrowed can be lent on: the third arena's first object lies where the
    // borrower's would have, after the lender's object and its chunk of records, and the
    // borrower, left without room, opens a block of its own.
    BlockAllocator<Node> third;
    EXPECT_EQ(third.BorrowFrom(borrower), 64u);
    const std::uintptr_t start = first + 16 + 368;
    EXPECT_EQ(Address(third.Create(2)), start);
    const std::uintptr_t own = Address(borrower.Create(3));
    EXPECT_FALSE(own >= first && own < first + 1024);
    // The first object, its chunk and 40 more fill a 1 KiB block exactly.
    BlockAllocator<Node> full;
    full.SetFirstBlockSize(1024);
    while (full.Count() < 41) {
        full.Create(4);
    }
    BlockAllocator<Node> none;
    EXPECT_EQ(none.BorrowFrom(full), 0u) << "a lender whose block is full";
    EXPECT_EQ(Ids(lender), (std::vector<int>{0}));
    EXPECT_EQ(Ids(borrower), (std::vector<int>{3}));
    EXPECT_EQ(Ids(third), (std::vector<int>{2}));
}

TEST_F(BlockAllocatorTest, BorrowedRoomGoesWithMovesAndIsGivenUpByAssignment) {
    // Moves carry the room along; an arena assigned into gives up the room it held, and the
    // block is pooled once the lender is gone too.
    if (KEST_ADDRESS_SANITIZER) {
        GTEST_SKIP() << "the pool keeps nothing";
    }
    BlockPool::Trim();
    {
        BlockAllocator<Node> lender;
        lender.SetFirstBlockSize(1024);
        const std::uintptr_t last = Address(lender.Create(0));
        BlockAllocator<Node> borrower;
        ASSERT_GT(borrower.BorrowFrom(lender), 0u);
        BlockAllocator<Node> moved(std::move(borrower));
        EXPECT_EQ(Address(moved.Create(1)), last + 16 + 368);
        EXPECT_EQ(borrower.Count(), 0u);
        BlockAllocator<Node> other_lender;
        other_lender.SetFirstBlockSize(1024);
        const std::uintptr_t other_last = Address(other_lender.Create(2));
        BlockAllocator<Node> other;
        ASSERT_GT(other.BorrowFrom(other_lender), 0u);
        other.Create(3);
        moved = std::move(other);
        EXPECT_EQ(Ids(moved), (std::vector<int>{3}));
        EXPECT_EQ(Address(moved.Create(4)), other_last + 2 * (16 + 368));
        // The first lender's block is held by it alone now.
        BlockAllocator<Node> lender_moved(std::move(lender));
        lender = std::move(lender_moved);
        EXPECT_EQ(BlockPool::PooledBlocks(), 0u);
        lender.Reset();
        EXPECT_EQ(BlockPool::PooledBlocks(), 1u);
        other_lender.Reset();
        EXPECT_EQ(BlockPool::PooledBlocks(), 1u) << "the moved room still holds the block";
    }
    EXPECT_EQ(BlockPool::PooledBlocks(), 2u);
    EXPECT_EQ(Destroyed(), (std::vector<int>{1, 0, 2, 3, 4}));
    BlockPool::Trim();
}

TEST_F(BlockAllocatorTest, AScratchArenaGivesTheRoomItBorrowedBackWhenNothingCameAfterIt) {
    // A scratch arena borrows 504 bytes of the lender's 640 (its first object, its chunk of
    // records and one more object take 400 of them) and is released to the lender; the next
    // arena borrows the same room again when nothing was lent or made after it, and the room
    // after it otherwise.
    enum class After { kNothing, kLenderObject, kOtherBorrower, kThirdInside, kOtherLender };
    struct Case {
        const char* name;
        After after;
        /// Where the next arena's room starts, from the scratch arena's.
        size_t next_start;
    };
    const Case cases[] = {
        {"nothing after it", After::kNothing, 0},
        {"the lender made an object after it", After::kLenderObject, 504 + 16},
        {"another arena borrowed after it", After::kOtherBorrower, 504 + 64},
        {"a third arena holds room inside it", After::kThirdInside, 504},
        {"released to another arena", After::kOtherLender, 504},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Destroyed().clear();
        BlockAllocator<Record> lender;
        BlockAllocator<Record> other_lender;
        lender.SetFirstBlockSize(1024);
        other_lender.SetFirstBlockSize(1024);
        lender.Create(0);
        other_lender.Create(1);
        BlockAllocator<Node> scratch;
        ASSERT_EQ(scratch.BorrowFrom(lender, 504), 504u);
        const std::uintptr_t start = Address(scratch.Create(10));
        EXPECT_EQ(Address(scratch.Create(11)), start + 16 + 368);
        BlockAllocator<Node> other;
        BlockAllocator<Node> third;
        switch (c.after) {
            case After::kNothing:
            case After::kOtherLender:
                break;
            case After::kLenderObject:
                EXPECT_EQ(Address(lender.Create(2)), start + 504);
                break;
            case After::kOtherBorrower:
                EXPECT_EQ(other.BorrowFrom(lender, 64), 64u);
                break;
            case After::kThirdInside:
                EXPECT_EQ(third.BorrowFrom(scratch), 104u);
                break;
        }
        scratch.ReleaseTo(c.after == After::kOtherLender ? other_lender : lender);
        EXPECT_EQ(Destroyed(), (std::vector<int>{10, 11}));
        EXPECT_EQ(scratch.Count(), 0u);
        BlockAllocator<Node> next;
        EXPECT_GT(next.BorrowFrom(lender, 200), 0u);
        EXPECT_EQ(Address(next.Create(20)), start + c.next_start);
    }
}

}  // namespace
}  // namespace kest
