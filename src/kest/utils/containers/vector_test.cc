// Tests of Vector and VectorRef: inline storage, growth, insertion, moves, take-overs and checks.

#include "kest/utils/containers/vector.h"

#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "kest/utils/containers/slice.h"
#include "kest/utils/ice/ice_capture_for_testing.h"
#include "kest/utils/memory/sanitizers.h"

namespace kest {
namespace {

using ::testing::ElementsAre;
using ::testing::EndsWith;
using ::testing::IsEmpty;

/// True when the elements of `vector` live inside the vector object itself.
template <typename T, size_t N>
bool IsInline(const Vector<T, N>& vector) {
    // Addresses are compared as bytes: sizeof(vector) includes the inline array, so a heap block
    // falls outside the range and gives false.
    auto* begin = reinterpret_cast<const char*>(&vector);
    auto* data = reinterpret_cast<const char*>(vector.begin());
    return data >= begin && data < begin + sizeof(vector);
}

// Copies into a std::vector, so that contents can be matched whatever N is. T must therefore be
// copyable; tests with unique_ptr elements read them one by one instead.
template <typename T, size_t N>
std::vector<T> Elements(const Vector<T, N>& vector) {
    return std::vector<T>(vector.begin(), vector.end());
}

/// An element that logs its destruction and counts live instances.
struct Tracked {
    // Raised by each constructor and lowered by the destructor, so it is back at 0 once a test's
    // elements are gone. Assignments leave it alone, because they neither create nor end an
    // object.
    static inline int live = 0;
    // Not owned. Null turns the log off; a test that points it at a local vector must reset it
    // before that vector dies.
    static inline std::vector<int>* destroyed = nullptr;

    // The id -1 marks an element the container made by default construction, as Resize does when
    // it grows.
    Tracked() : id(-1) { live++; }
    explicit Tracked(int i) : id(i) { live++; }
    Tracked(const Tracked& other) : id(other.id) { live++; }
    // The source gets id -2, which lets a test tell a move from a copy and keeps moved-from
    // temporaries out of the destruction log.
    Tracked(Tracked&& other) : id(other.id) {
        other.id = -2;
        live++;
    }
    Tracked& operator=(const Tracked& other) = default;
    Tracked& operator=(Tracked&& other) {
        id = other.id;
        other.id = -2;
        return *this;
    }
    ~Tracked() {
        live--;
        // Negative ids are skipped, so the log holds neither default-made nor moved-from elements.
        // After Push(Tracked(3)), a temporary that was moved from dies unlogged.
        if (destroyed && id >= 0) {
            destroyed->push_back(id);
        }
    }
    bool operator==(const Tracked& other) const { return id == other.id; }

    int id;
};

// TearDown runs after the locals of the test body are gone, so anything still counted then is an
// error: a leak leaves `live` above 0, a double destruction below 0.
class VectorTest : public testing::Test {
  protected:
    void SetUp() override { Tracked::live = 0; }
    void TearDown() override {
        EXPECT_EQ(Tracked::live, 0) << "elements leaked or destroyed twice";
    }
};

TEST_F(VectorTest, NewVectorUsesItsInlineStorage) {
    Vector<int, 4> four;
    EXPECT_EQ(four.Length(), 0u);
    EXPECT_EQ(four.Capacity(), 4u);
    EXPECT_TRUE(four.IsEmpty());
    EXPECT_TRUE(IsInline(four));

    // With N of 0 there is no inline array, so begin() is null until the first push. That push
    // allocates room for 2, and the third doubles it to 4.
    Vector<int, 0> none;
    EXPECT_EQ(none.Capacity(), 0u);
    EXPECT_EQ(none.begin(), nullptr);
    none.Push(1);
    EXPECT_EQ(none.Capacity(), 2u);
    none.Push(2);
    none.Push(3);
    EXPECT_EQ(none.Capacity(), 4u);
    EXPECT_THAT(Elements(none), ElementsAre(1, 2, 3));
}

TEST_F(VectorTest, PushDoublesPastTheInlineStorage) {
    Vector<int, 8> vector;
    const struct {
        int pushes;
        uint64_t capacity;
        bool inline_storage;
    } steps[] = {{8, 8, true}, {9, 16, false}, {16, 16, false}, {17, 32, false}, {33, 64, false}};
    int pushed = 0;
    for (const auto& step : steps) {
        SCOPED_TRACE(step.pushes);
        // The pushes in the table are running totals, not increments: the step {9, 16} adds one
        // element to the eight already there. Growth happens when a push finds the storage full,
        // so 16 elements still fit in 16 and the 17th brings 32.
        while (pushed < step.pushes) {
            vector.Push(pushed++);
        }
        EXPECT_EQ(vector.Length(), uint64_t(step.pushes));
        EXPECT_EQ(vector.Capacity(), step.capacity);
        EXPECT_EQ(IsInline(vector), step.inline_storage);
    }
    for (int i = 0; i < pushed; i++) {
        EXPECT_EQ(vector[i], i);
    }
}

TEST_F(VectorTest, PushOfOwnElementWhileGrowing) {
    Vector<std::string, 2> vector{"first, long enough to live on the heap", "second"};
    // Both inline slots are taken, so this push has to grow while its argument still refers to an
    // element in the old storage. The value must be secured before that storage is given up.
    vector.Push(vector[0]);
    // Three of four slots are in use now, so nothing is reallocated. The move empties slot 1 and
    // its text turns up in slot 3.
    vector.Push(std::move(vector[1]));
    EXPECT_THAT(Elements(vector), ElementsAre("first, long enough to live on the heap", "",
                                              "first, long enough to live on the heap", "second"));
}

TEST_F(VectorTest, ReserveOnlyGrows) {
    Vector<int, 4> vector{1, 2, 3};
    vector.Reserve(2);
    EXPECT_EQ(vector.Capacity(), 4u);
    EXPECT_TRUE(IsInline(vector));
    vector.Reserve(4);
    EXPECT_EQ(vector.Capacity(), 4u);
    // Reserve takes the requested number as it is: 10 gives a capacity of 10, not the 16 that
    // doubling from 4 would reach.
    vector.Reserve(10);
    EXPECT_EQ(vector.Capacity(), 10u);
    EXPECT_FALSE(IsInline(vector));
    const int* block = vector.begin();
    // A request below the capacity must not reallocate; pointers into the block stay valid, which
    // the comparison with `block` checks.
    vector.Reserve(5);
    EXPECT_EQ(vector.Capacity(), 10u);
    EXPECT_EQ(vector.begin(), block);
    EXPECT_THAT(Elements(vector), ElementsAre(1, 2, 3));
}

TEST_F(VectorTest, VectorLeftEmptyByATakeOver) {
    struct Case {
        size_t reserve;
        uint64_t capacity;
        bool inline_storage;
    };
    // Only requests below N come back to the inline storage.
    const Case cases[] = {{1, 4, true}, {3, 4, true}, {4, 4, false}, {7, 7, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reserve);
        // Five elements do not fit inline, so the source owns a heap block that can be taken. With
        // four or fewer the move would leave the source's length and storage as they were.
        Vector<int, 4> source{1, 2, 3, 4, 5};
        Vector<int, 4> taker(std::move(source));
        EXPECT_EQ(source.Capacity(), 0u);
        EXPECT_EQ(source.Length(), 0u);
        EXPECT_EQ(source.begin(), nullptr);
        // The emptied source has a null pointer and no capacity, so even a request for 1 has to
        // choose storage anew. A request for 3 returns to the inline array with its full capacity
        // of 4, while 4 allocates a block of 4.
        source.Reserve(c.reserve);
        EXPECT_EQ(source.Capacity(), c.capacity);
        EXPECT_EQ(IsInline(source), c.inline_storage);
    }

    // Push after a take-over: inline when 2 < N, otherwise a block of 2.
    Vector<int, 4> four{1, 2, 3, 4, 5};
    Vector<int, 4> four_taker(std::move(four));
    four.Push(9);
    EXPECT_EQ(four.Capacity(), 4u);
    EXPECT_TRUE(IsInline(four));
    // With N of 2, the first push asks for 2, which is not below N. The element goes to a heap
    // block although the unused inline array would have room.
    Vector<int, 2> two{1, 2, 3};
    Vector<int, 2> two_taker(std::move(two));
    two.Push(9);
    EXPECT_EQ(two.Capacity(), 2u);
    EXPECT_FALSE(IsInline(two));
    EXPECT_THAT(Elements(two), ElementsAre(9));
}

TEST_F(VectorTest, InsertGrowsByExactlyOne) {
    Vector<int, 2> vector;
    // Insert asks for length plus one instead of doubling: the third insertion finds 2 of 2 used
    // and gets 3, the fourth gets 4. Many insertions into a full vector therefore reallocate each
    // time.
    const uint64_t expected_capacity[] = {2, 2, 3, 4, 5, 6};
    for (int i = 0; i < 6; i++) {
        SCOPED_TRACE(i);
        vector.Insert(0, i);
        EXPECT_EQ(vector.Capacity(), expected_capacity[i]);
    }
    EXPECT_THAT(Elements(vector), ElementsAre(5, 4, 3, 2, 1, 0));
}

TEST_F(VectorTest, InsertAndErase) {
    struct Case {
        const char* name;
        void (*edit)(Vector<int, 4>&);
        std::vector<int> expected;
    };
    // Every case starts from {1, 2, 3} in room for four, so a single insertion shifts elements
    // without reallocating. Inserting v[2] at the front is the delicate one: after the shift slot
    // 2 holds 2, so the value 3 has to be read first.
    const Case cases[] = {
        {"insert at front", [](Vector<int, 4>& v) { v.Insert(0, 9); }, {9, 1, 2, 3}},
        {"insert in middle", [](Vector<int, 4>& v) { v.Insert(1, 9); }, {1, 9, 2, 3}},
        {"insert at end appends", [](Vector<int, 4>& v) { v.Insert(3, 9); }, {1, 2, 3, 9}},
        {"insert own element", [](Vector<int, 4>& v) { v.Insert(0, v[2]); }, {3, 1, 2, 3}},
        {"erase first", [](Vector<int, 4>& v) { v.Erase(0); }, {2, 3}},
        {"erase middle", [](Vector<int, 4>& v) { v.Erase(1, 1); }, {1, 3}},
        {"erase tail", [](Vector<int, 4>& v) { v.Erase(1, 2); }, {1}},
        {"erase all", [](Vector<int, 4>& v) { v.Erase(0, 3); }, {}},
        {"erase nothing", [](Vector<int, 4>& v) { v.Erase(1, 0); }, {1, 2, 3}},
    };
    // One capture spans all the cases and must end up empty: inserting at Length(), erasing up to
    // the end and erasing a count of 0 are valid calls.
    ICECaptureForTesting capture;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Vector<int, 4> vector{1, 2, 3};
        c.edit(vector);
        EXPECT_EQ(Elements(vector), c.expected);
    }
    EXPECT_THAT(capture.Reports(), IsEmpty());
}

TEST_F(VectorTest, EraseDestroysTheVacatedTail) {
    std::vector<int> destroyed;
    Tracked::destroyed = &destroyed;
    {
        Vector<Tracked, 4> vector;
        for (int i = 0; i < 5; i++) {
            vector.Push(Tracked(i));
        }
        // Drops whatever the pushes and their reallocations logged.
        destroyed.clear();
        vector.Erase(1, 2);
        // Elements 3 and 4 move down; the erased ones are overwritten, the old tail destroyed.
        EXPECT_EQ(vector.Length(), 3u);
        EXPECT_EQ(vector[0].id, 0);
        EXPECT_EQ(vector[1].id, 3);
        EXPECT_EQ(vector[2].id, 4);
        // Five elements less the two slots at the old end. The overwritten elements were assigned
        // to, which does not change the count.
        EXPECT_EQ(Tracked::live, 3);
    }
    // The vector has already died in the inner block. Without this reset, later Tracked
    // destructors would write to a log that no longer exists.
    Tracked::destroyed = nullptr;
}

TEST_F(VectorTest, ResizeDestroysTheTailFromTheEnd) {
    std::vector<int> destroyed;
    Tracked::destroyed = &destroyed;
    {
        Vector<Tracked, 2> vector;
        for (int i = 0; i < 5; i++) {
            vector.Push(Tracked(i));
        }
        destroyed.clear();
        vector.Resize(2);
        // Shrinking from 5 to 2 destroys from the back, so the highest index comes first, unlike
        // the destructor, which is checked further down.
        EXPECT_THAT(destroyed, ElementsAre(4, 3, 2));
        EXPECT_EQ(Tracked::live, 2);

        // Growing again default-constructs slots 2 and 3, hence the id -1; the old values 2 and 3
        // must not reappear.
        vector.Resize(4);
        EXPECT_EQ(vector[2].id, -1);
        EXPECT_EQ(vector[3].id, -1);
        EXPECT_EQ(Tracked::live, 4);

        // Leaves just the destructor's work in the log. Four elements die at the end of the block,
        // but the two with id -1 are not logged.
        destroyed.clear();
    }
    // Destruction runs in index order.
    EXPECT_THAT(destroyed, ElementsAre(0, 1));
    Tracked::destroyed = nullptr;
}

TEST_F(VectorTest, ResizeGrowsToExactlyTheLength) {
    Vector<int, 4> vector{7};
    // Resize allocates 9 slots for 9 elements, with no spare room, and the new ints are zero
    // rather than indeterminate.
    vector.Resize(9);
    EXPECT_EQ(vector.Capacity(), 9u);
    EXPECT_THAT(Elements(vector), ElementsAre(7, 0, 0, 0, 0, 0, 0, 0, 0));
}

TEST_F(VectorTest, ClearKeepsTheStorage) {
    Vector<Tracked, 2> vector;
    for (int i = 0; i < 5; i++) {
        vector.Push(Tracked(i));
    }
    const Tracked* block = vector.begin();
    // The elements are destroyed, but the block stays for reuse. Its capacity of 8 comes from five
    // pushes on N of 2: 2, 4, 8.
    vector.Clear();
    EXPECT_EQ(vector.Length(), 0u);
    EXPECT_EQ(vector.Capacity(), 8u);
    EXPECT_EQ(vector.begin(), block);
    EXPECT_EQ(Tracked::live, 0);
}

TEST_F(VectorTest, PopReturnsTheLastElement) {
    // A unique_ptr cannot be copied, so this compiles only if Push, growth and Pop move their
    // elements. With N of 1, the second push also carries the first pointer from inline to heap
    // storage.
    Vector<std::unique_ptr<int>, 1> vector;
    vector.Push(std::make_unique<int>(1));
    vector.Push(std::make_unique<int>(2));
    std::unique_ptr<int> last = vector.Pop();
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(*last, 2);
    EXPECT_EQ(vector.Length(), 1u);
    EXPECT_EQ(*vector.Pop(), 1);
    EXPECT_TRUE(vector.IsEmpty());
}

TEST_F(VectorTest, ConstructFromStandardVector) {
    std::vector<int> three{1, 2, 3};
    Vector<int, 4> small(three);
    EXPECT_TRUE(IsInline(small));
    EXPECT_EQ(small.Capacity(), 4u);
    EXPECT_THAT(Elements(small), ElementsAre(1, 2, 3));

    // Exactly N elements still go inline, unlike Reserve(N) on a vector whose block was taken. Six
    // elements get a block of 6.
    std::vector<int> four{1, 2, 3, 4};
    Vector<int, 4> full(four);
    EXPECT_TRUE(IsInline(full));

    std::vector<int> six{1, 2, 3, 4, 5, 6};
    Vector<int, 4> large(six);
    EXPECT_EQ(large.Capacity(), 6u);
    EXPECT_THAT(Elements(large), ElementsAre(1, 2, 3, 4, 5, 6));
}

TEST_F(VectorTest, CopyAssignmentReusesOrReplacesTheBlock) {
    Vector<int, 4> vector;
    for (int i = 0; i < 9; i++) {
        vector.Push(i);
    }
    ASSERT_EQ(vector.Capacity(), 16u);

    Vector<int, 32> twenty;
    for (int i = 0; i < 20; i++) {
        twenty.Push(100 + i);
    }
    // Twenty elements exceed the capacity of 16, so the block is replaced by one of exactly 20.
    // The two sides may have different N; the source here even holds its elements inline.
    vector = twenty;
    EXPECT_EQ(vector.Capacity(), 20u);
    EXPECT_EQ(vector.Length(), 20u);
    EXPECT_EQ(vector[19], 119);
    const int* block = vector.begin();

    Vector<int, 8> three{7, 8, 9};
    // Three elements fit into the 20 slots, so the block is kept and its address does not change.
    // Capacity never shrinks through this assignment.
    vector = three;
    EXPECT_EQ(vector.begin(), block);
    EXPECT_EQ(vector.Capacity(), 20u);
    EXPECT_THAT(Elements(vector), ElementsAre(7, 8, 9));
    EXPECT_THAT(Elements(three), ElementsAre(7, 8, 9));

    // Through a reference, so that the self-assignment is not flagged as a slip.
    Vector<int, 4>& same = vector;
    // Self-assignment must not destroy the elements before reading them.
    vector = same;
    EXPECT_THAT(Elements(vector), ElementsAre(7, 8, 9));
}

TEST_F(VectorTest, CopiesCopyTheElements) {
    Vector<Tracked, 2> source;
    for (int i = 0; i < 3; i++) {
        source.Push(Tracked(i));
    }
    Vector<Tracked, 2> copy(source);
    Vector<Tracked, 8> wider(source);
    // The slice covers the first two of the three source elements, so the copy is bounded by the
    // slice's length and not by the vector behind it.
    Vector<Tracked, 1> from_slice(Slice<Tracked>{source.begin(), 2, 2});
    EXPECT_EQ(copy, source);
    EXPECT_EQ(wider, source);
    EXPECT_EQ(from_slice.Length(), 2u);
    EXPECT_EQ(from_slice[1].id, 1);
    EXPECT_EQ(source.Length(), 3u);
    // Three elements each in source, copy and wider, plus two from the slice: 3 + 3 + 3 + 2 = 11.
    EXPECT_EQ(Tracked::live, 11);
}

TEST_F(VectorTest, MoveTakesTheHeapBlockOver) {
    Vector<Tracked, 2> source;
    for (int i = 0; i < 5; i++) {
        source.Push(Tracked(i));
    }
    const Tracked* block = source.begin();
    // The block is taken even though five elements would fit into the taker's 16 inline slots. The
    // capacity is therefore the block's 8, not 16, and no element is constructed or moved.
    Vector<Tracked, 16> taker(std::move(source));
    EXPECT_EQ(taker.begin(), block);
    EXPECT_EQ(taker.Length(), 5u);
    EXPECT_EQ(taker.Capacity(), 8u);
    EXPECT_EQ(source.begin(), nullptr);
    EXPECT_EQ(source.Length(), 0u);
    EXPECT_EQ(source.Capacity(), 0u);
    EXPECT_EQ(Tracked::live, 5);

    // A vector that took a block over gives it away in turn.
    Vector<Tracked, 1> last;
    last.Push(Tracked(9));
    // The target's own element 9 has to be destroyed first. Six elements are alive before this
    // line and five after it.
    last = std::move(taker);
    EXPECT_EQ(last.begin(), block);
    EXPECT_EQ(Tracked::live, 5);
}

TEST_F(VectorTest, MoveOfInlineElementsCopiesThem) {
    Vector<Tracked, 4> source;
    for (int i = 0; i < 3; i++) {
        source.Push(Tracked(i));
    }
    // Inline elements have no block to hand over. Copyable elements are copied, so the source
    // keeps its length and its ids; a move would have left -2 in source[2].
    Vector<Tracked, 4> destination(std::move(source));
    EXPECT_EQ(destination.Length(), 3u);
    EXPECT_EQ(source.Length(), 3u);
    EXPECT_EQ(source[2].id, 2);
    EXPECT_TRUE(IsInline(destination));
}

TEST_F(VectorTest, MoveOfInlineMoveOnlyElements) {
    Vector<std::unique_ptr<int>, 2> source;
    source.Push(std::make_unique<int>(4));
    // These elements cannot be copied, so the vector must fall back to moving them one by one.
    // That this line compiles is part of the test.
    Vector<std::unique_ptr<int>, 2> destination(std::move(source));
    ASSERT_EQ(destination.Length(), 1u);
    EXPECT_EQ(*destination[0], 4);
}

TEST_F(VectorTest, ShrinkToFitGivesBackRoomOfEightOrMore) {
    struct Case {
        uint32_t length;
        uint32_t reserved;
        uint64_t capacity_after;
    };
    // Reserved room of eight or more beyond the length goes; less stays.
    const Case kCases[] = {
        {0, 0, 0}, {1, 8, 8}, {1, 9, 1}, {17, 24, 24}, {17, 25, 17}, {100, 256, 100},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.length << " in " << c.reserved);
        // With N of 0 everything is on the heap, and Reserve sets the exact capacity to start
        // from. Length 1 in 8 leaves 7 spare slots and is kept; 1 in 9 leaves 8 and shrinks to 1.
        // The move-only elements have to survive the change of block.
        Vector<std::unique_ptr<int>, 0> vector;
        vector.Reserve(c.reserved);
        for (uint32_t i = 0; i < c.length; i++) {
            vector.Push(std::make_unique<int>(static_cast<int>(i)));
        }
        vector.ShrinkToFit();
        EXPECT_EQ(vector.Capacity(), c.capacity_after);
        ASSERT_EQ(vector.Length(), c.length);
        for (uint32_t i = 0; i < c.length; i++) {
            EXPECT_EQ(*vector[i], static_cast<int>(i));
        }
    }
    // The inline room is left as it is.
    Vector<int, 16> inline_vector;
    inline_vector.Push(1);
    // Fifteen spare slots are well above the limit, but inline storage is part of the object and
    // cannot be given back.
    inline_vector.ShrinkToFit();
    EXPECT_TRUE(IsInline(inline_vector));
    EXPECT_THAT(inline_vector, ElementsAre(1));
}

// VectorRef does not carry N, so vectors of different inline sizes can be passed. Inside, `ref` is
// an lvalue; whether its block may be taken was settled when the caller made it from an rvalue or
// an lvalue.
void Lend(VectorRef<int> ref, Vector<int, 4>& out) {
    out = ref;
}

TEST_F(VectorTest, ReferenceLendsOrCopies) {
    struct Case {
        int length;
        bool taken_over;
    };
    // Three and four elements are inline and get copied, leaving the source intact. Five are on
    // the heap, so the block changes hands and the source drops to length and capacity 0.
    const Case cases[] = {{3, false}, {4, false}, {5, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        Vector<int, 4> source;
        for (int i = 0; i < c.length; i++) {
            source.Push(i);
        }
        const int* block = source.begin();
        Vector<int, 4> destination;
        Lend(std::move(source), destination);
        EXPECT_EQ(destination.Length(), uint64_t(c.length));
        EXPECT_EQ(destination.begin() == block, c.taken_over);
        EXPECT_EQ(source.Length(), c.taken_over ? 0u : uint64_t(c.length));
        EXPECT_EQ(source.Capacity(), c.taken_over ? 0u : 4u);
    }

    // A reference to a vector that stays with its owner always copies.
    Vector<int, 2> kept{1, 2, 3};
    Vector<int, 4> destination;
    Lend(kept, destination);
    EXPECT_THAT(Elements(destination), ElementsAre(1, 2, 3));
    EXPECT_THAT(Elements(kept), ElementsAre(1, 2, 3));
    EXPECT_NE(destination.begin(), kept.begin());
}

TEST_F(VectorTest, ReferenceReadsTheVector) {
    Vector<int, 2> vector{4, 5, 6};
    VectorRef<int> ref(vector);
    EXPECT_EQ(ref.Length(), 3u);
    EXPECT_FALSE(ref.IsEmpty());
    EXPECT_EQ(ref[1], 5);
    EXPECT_EQ(ref.Front(), 4);
    EXPECT_EQ(ref.Back(), 6);
    EXPECT_THAT(std::vector<int>(ref.begin(), ref.end()), ElementsAre(4, 5, 6));
    EXPECT_THAT(std::vector<int>(ref.rbegin(), ref.rend()), ElementsAre(6, 5, 4));
    EXPECT_TRUE(VectorRef<int>().IsEmpty());
}

TEST_F(VectorTest, Equality) {
    // N plays no part in equality. Lengths are compared as well as elements, so a mere prefix is
    // not equal, and two empty vectors match even if one has no storage.
    EXPECT_EQ((Vector<int, 2>{1, 2, 3}), (Vector<int, 8>{1, 2, 3}));
    EXPECT_NE((Vector<int, 2>{1, 2, 3}), (Vector<int, 2>{1, 2}));
    EXPECT_NE((Vector<int, 2>{1, 2, 3}), (Vector<int, 2>{1, 2, 4}));
    EXPECT_EQ((Vector<int, 0>{}), (Vector<int, 4>{}));
}

TEST_F(VectorTest, FailedAllocationLeavesTheVectorUnchanged) {
#if KEST_ADDRESS_SANITIZER || KEST_THREAD_SANITIZER
    GTEST_SKIP() << "the sanitizers stop the process on impossible allocations";
#else
    Vector<int, 2> vector{1, 2, 3};
    const int* block = vector.begin();
    // No block of that many ints can exist, so the allocation throws. The new block must be
    // obtained before the old one is touched; otherwise the exception would leave a damaged
    // vector.
    EXPECT_THROW(vector.Reserve(SIZE_MAX / 2), std::bad_alloc);
    EXPECT_EQ(vector.begin(), block);
    EXPECT_THAT(Elements(vector), ElementsAre(1, 2, 3));
#endif
}

TEST_F(VectorTest, OutOfRangeIndexReportsAtVectorThenSlice) {
    ICECaptureForTesting capture;
    Vector<int, 4> vector{1, 2, 3};
    // Index 3 is one past the end. The vector's check reports and lets the call go on to the
    // slice, whose own check reports again and supplies element 2, with the value 3.
    int value = vector[3];
    EXPECT_EQ(value, 3);  // The last element stands in for the missing one.
    ASSERT_EQ(capture.Reports().size(), 2u);
    EXPECT_EQ(capture.Reports()[0].message, "KEST_ASSERT(i < Length())");
    EXPECT_THAT(capture.Reports()[0].file, EndsWith("containers/vector.h"));
    EXPECT_EQ(capture.Reports()[1].message, "KEST_ASSERT(i < Length())");
    EXPECT_THAT(capture.Reports()[1].file, EndsWith("containers/slice.h"));

    // Clears the two earlier reports, so the next count starts from zero.
    capture.Reset();
    const Vector<int, 4>& const_vector = vector;
    EXPECT_EQ(const_vector[100], 3);
    EXPECT_EQ(capture.Reports().size(), 2u);

    capture.Reset();
    VectorRef<int> ref(vector);
    // A reference reads through the slice without the vector's check, hence one report instead of
    // two.
    EXPECT_EQ(ref[3], 3);
    ASSERT_EQ(capture.Reports().size(), 1u);
    EXPECT_THAT(capture.Reports()[0].file, EndsWith("containers/slice.h"));
}

TEST_F(VectorTest, FailedChecksStayInsideTheElements) {
    struct Case {
        const char* name;
        std::vector<std::string> (*run)();
        std::vector<std::string> messages;
    };
    const Case cases[] = {
        {"index into an empty vector",
         [] {
             // The write and the later read each fail both checks, which makes four messages. The
             // written text must not show up in the read, and the length stays 0.
             Vector<std::string, 2> vector;
             vector[5] = "written somewhere safe";
             return std::vector<std::string>{vector[0], std::to_string(vector.Length())};
         },
         {"KEST_ASSERT(i < Length())", "KEST_ASSERT(i < Length())", "KEST_ASSERT(i < Length())",
          "KEST_ASSERT(i < Length())"}},
        {"front and back of an empty vector",
         [] {
             // N of 0 means there is no element storage at all, yet Front and Back still have to
             // return a readable, empty string.
             Vector<std::string, 0> vector;
             const Vector<std::string, 0>& const_vector = vector;
             return std::vector<std::string>{vector.Front(), vector.Back(), const_vector.Front(),
                                             const_vector.Back()};
         },
         {"KEST_ASSERT(!IsEmpty())", "KEST_ASSERT(!IsEmpty())", "KEST_ASSERT(!IsEmpty())",
          "KEST_ASSERT(!IsEmpty())"}},
        {"pop of an empty vector",
         [] {
             Vector<std::string, 1> vector;
             std::string popped = vector.Pop();
             return std::vector<std::string>{popped, std::to_string(vector.Length())};
         },
         {"KEST_ASSERT(!IsEmpty())"}},
        {"insert past the end appends",
         [] {
             Vector<std::string, 1> vector{"a"};
             vector.Insert(7, "b");
             return std::vector<std::string>(vector.begin(), vector.end());
         },
         {"KEST_ASSERT(before <= Length())"}},
        {"erase from past the end removes nothing",
         [] {
             Vector<std::string, 1> vector{"a", "b"};
             // Start 2 is not below length 2, and 2 + 1 exceeds it, so both checks report and
             // nothing is removed.
             vector.Erase(2, 1);
             return std::vector<std::string>(vector.begin(), vector.end());
         },
         {"KEST_ASSERT(start < Length())", "KEST_ASSERT((start + count) <= Length())"}},
        {"erase past the end removes the part that exists",
         [] {
             Vector<std::string, 1> vector{"a", "b", "c"};
             vector.Erase(1, 5);
             return std::vector<std::string>(vector.begin(), vector.end());
         },
         {"KEST_ASSERT((start + count) <= Length())"}},
        {"erase with a count that wraps around",
         [] {
             Vector<std::string, 1> vector{"a", "b", "c"};
             // In unsigned arithmetic 1 + SIZE_MAX is 0, which passes the end check, so no message
             // is expected. The result is still "a", with the elements from 1 on removed.
             vector.Erase(1, SIZE_MAX);
             return std::vector<std::string>(vector.begin(), vector.end());
         },
         {}},
    };
    // Matched to `cases` by index, so a new case needs its entry at the same position in both.
    const std::vector<std::vector<std::string>> expected = {
        {"", "0"}, {"", "", "", ""}, {"", "0"}, {"a", "b"}, {"a", "b"}, {"a"}, {"a"},
    };
    for (size_t i = 0; i < std::size(cases); i++) {
        SCOPED_TRACE(cases[i].name);
        // A fresh capture per case keeps messages apart. run() must come before Messages(), since
        // it is what fills the capture.
        ICECaptureForTesting capture;
        EXPECT_EQ(cases[i].run(), expected[i]);
        EXPECT_EQ(capture.Messages(), cases[i].messages);
    }
}

}  // namespace
}  // namespace kest
