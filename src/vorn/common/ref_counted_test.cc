// Tests of reference counting: payloads, release paths, contention and Ref's operations.

#include "vorn/common/ref_counted.h"

#include <atomic>
#include <thread>
#include <vector>

#include "gtest/gtest.h"

namespace vorn {
namespace {

// Counts its deletions and the virtual slots the last release went through.
class Tracked : public RefCounted {
  public:
    // The tallies live outside the object so that a test can still read them after the object has
    // deleted itself. They must outlive it, which is why each test declares them before the
    // reference that may destroy it.
    struct Counters {
        int deleted = 0;
        int delete_this = 0;
        int lock_and_delete_this = 0;
    };

    Tracked(Counters* counters, uint64_t payload = 0) : RefCounted(payload), counters_(counters) {}

  protected:
    ~Tracked() override { counters_->deleted++; }

    // Counts before forwarding: the base call runs `delete this`, so no member may be touched
    // after it.
    void DeleteThis() override {
        counters_->delete_this++;
        RefCounted::DeleteThis();
    }

    Counters* counters_;
};

class TrackedWithLock : public Tracked {
  public:
    using Tracked::Tracked;

  protected:
    // The count again comes first, because the forwarded call ends with the object destroyed.
    // `Tracked` does not override this slot, so the call reaches the default in `RefCounted`,
    // whose virtual call then enters `Tracked::DeleteThis`.
    void LockAndDeleteThis() override {
        counters_->lock_and_delete_this++;
        Tracked::LockAndDeleteThis();
    }
};

TEST(RefCountedTest, NewObjectHoldsOneReferenceAndItsPayload) {
    for (uint64_t payload : {0u, 1u}) {
        SCOPED_TRACE(payload);
        Tracked::Counters counters;
        Ref<Tracked> object = AcquireRef(new Tracked(&counters, payload));
        EXPECT_EQ(object->GetRefCount(), 1u);
        EXPECT_EQ(object->GetPayload(), payload);

        // With payload 1 the word goes 3, 5, 7: 7 >> 1 gives the count 3 and 7 & 1 the payload 1.
        object->Reference();
        object->Reference();
        EXPECT_EQ(object->GetRefCount(), 3u);
        EXPECT_EQ(object->GetPayload(), payload);
        object->Release();
        object->Release();
        EXPECT_EQ(object->GetRefCount(), 1u);
        EXPECT_EQ(object->GetPayload(), payload);
        EXPECT_EQ(counters.deleted, 0);

        object = nullptr;
        EXPECT_EQ(counters.deleted, 1);
        EXPECT_EQ(counters.delete_this, 1);
    }
}

TEST(RefCountedTest, APIReleaseGoesThroughLockAndDeleteThis) {
    Tracked::Counters counters;
    TrackedWithLock* object = new TrackedWithLock(&counters, 1);
    // The second reference makes the first `APIRelease` a plain decrement (word 5 to 3). The next
    // one finds 3, which is below 4, and so tears the object down.
    object->Reference();
    object->APIRelease();
    EXPECT_EQ(counters.lock_and_delete_this, 0);
    object->APIRelease();
    EXPECT_EQ(counters.lock_and_delete_this, 1);
    // The default LockAndDeleteThis honours the override of DeleteThis.
    EXPECT_EQ(counters.delete_this, 1);
    EXPECT_EQ(counters.deleted, 1);
}

TEST(RefCountedTest, APIReleaseWithoutOverrideEndsInDeleteThis) {
    Tracked::Counters counters;
    Tracked* object = new Tracked(&counters);
    object->APIRelease();
    EXPECT_EQ(counters.delete_this, 1);
    EXPECT_EQ(counters.deleted, 1);
}

TEST(RefCountTest, WordKeepsPayloadAcrossChanges) {
    for (uint64_t payload : {0u, 1u}) {
        SCOPED_TRACE(payload);
        RefCount count(payload);
        EXPECT_EQ(count.GetCount(), 1u);
        count.Increment();
        EXPECT_EQ(count.GetCount(), 2u);
        // `Decrement` judges by the word before the subtraction: 4 or more means another reference
        // remains. With payload 1 it sees 5 here and returns false, then sees 3 below and returns
        // true, leaving the word at 1.
        EXPECT_FALSE(count.Decrement());
        EXPECT_EQ(count.GetPayload(), payload);
        EXPECT_TRUE(count.Decrement());
        EXPECT_EQ(count.GetCount(), 0u);
        EXPECT_EQ(count.GetPayload(), payload);

        // A dead count is never revived.
        EXPECT_FALSE(count.TryIncrement());
        // With payload 1 the dead word is 1, not 0, so `TryIncrement` has to compare against 2; a
        // test for non-zero would revive it.
        EXPECT_EQ(count.GetCount(), 0u);
        EXPECT_EQ(count.GetPayload(), payload);
    }
}

TEST(RefCountTest, ChangesByACountKeepThePayloadAndFindTheLastReference) {
    for (uint64_t payload : {0u, 1u}) {
        SCOPED_TRACE(payload);
        RefCount count(payload);
        // For payload 0 the word rises from 2 to 12. Dropping 5 subtracts 10, and 12 is not below
        // 10 + 2, so a reference is left. Later the word is 6 and dropping 3 subtracts all of it:
        // 6 is below 6 + 2, so those were the last.
        count.IncrementBy(5);
        EXPECT_EQ(count.GetCount(), 6u);
        EXPECT_FALSE(count.DecrementBy(5));
        EXPECT_EQ(count.GetCount(), 1u);
        EXPECT_EQ(count.GetPayload(), payload);
        count.IncrementBy(2);
        EXPECT_TRUE(count.DecrementBy(3));
        EXPECT_EQ(count.GetCount(), 0u);
        EXPECT_EQ(count.GetPayload(), payload);
    }
}

TEST(RefCountedTest, ReleaseManyDeletesOnlyWithTheLastReference) {
    Tracked::Counters counters;
    Tracked* object = new Tracked(&counters);
    object->ReferenceMany(3);
    EXPECT_EQ(object->GetRefCount(), 4u);
    object->ReleaseMany(3);
    EXPECT_EQ(counters.deleted, 0);
    // Two references are now dropped in one step, and the deletion must still run once, not once
    // per reference.
    object->ReferenceMany(1);
    object->ReleaseMany(2);
    EXPECT_EQ(counters.delete_this, 1);
    EXPECT_EQ(counters.deleted, 1);
}

TEST(RefCountTest, TryIncrementAddsExactlyOneReferenceWhileAlive) {
    RefCount count(1);
    EXPECT_TRUE(count.TryIncrement());
    EXPECT_EQ(count.GetCount(), 2u);
    EXPECT_EQ(count.GetPayload(), 1u);
}

TEST(RefCountTest, TryIncrementUnderContention) {
    // Other threads move the word between the load and the exchange of TryIncrement; every
    // successful promotion must still add exactly one reference.
    RefCount count(1);
    constexpr int kThreads = 4;
    constexpr int kIterations = 20000;
    std::atomic<int> promoted{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < kIterations; ++i) {
                // The initial reference is never dropped, so the word stays at 3 or above and each
                // attempt must succeed, however often its exchange has to retry. The references
                // gained here are kept, which is what the final count measures.
                if (count.TryIncrement()) {
                    promoted.fetch_add(1, std::memory_order_relaxed);
                }
                count.Increment();
                // Cannot be the last reference, since the initial one is still held.
                EXPECT_FALSE(count.Decrement());
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(promoted.load(), kThreads * kIterations);
    // 4 × 20000 promotions plus the initial reference: 80001. The paired increments and decrements
    // cancel out.
    EXPECT_EQ(count.GetCount(), 1u + kThreads * kIterations);
    EXPECT_EQ(count.GetPayload(), 1u);
}

TEST(RefCountedTest, LastReleaseOnAnyThreadDeletesExactlyOnce) {
    Tracked::Counters counters;
    Ref<Tracked> object = AcquireRef(new Tracked(&counters, 1));
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // Each closure owns a reference of its own, so the object stays alive for a thread even
        // after `object` is cleared below.
        threads.emplace_back([copy = object]() mutable {
            for (int i = 0; i < 10000; ++i) {
                Ref<Tracked> local = copy;
            }
        });
    }
    // Dropped while the threads may still be running, so the last release falls to whichever
    // thread lets go last.
    object = nullptr;
    for (std::thread& thread : threads) {
        thread.join();
    }
    // The counter is a plain int; reading it is free of a race because the joins come first.
    EXPECT_EQ(counters.deleted, 1);
}

TEST(RefTest, CopyMoveAndAssignment) {
    Tracked::Counters counters;
    Ref<Tracked> a = AcquireRef(new Tracked(&counters));
    Tracked* raw = a.Get();

    Ref<Tracked> b = a;
    EXPECT_EQ(raw->GetRefCount(), 2u);

    Ref<Tracked> c = std::move(b);
    EXPECT_EQ(b, nullptr);
    EXPECT_EQ(c, raw);
    EXPECT_EQ(raw->GetRefCount(), 2u);

    // A second name for `c`, so that both assignments below have the same source and target and
    // must leave the count at 2.
    Ref<Tracked>& alias = c;
    c = alias;
    EXPECT_EQ(raw->GetRefCount(), 2u);
    c = std::move(alias);
    EXPECT_EQ(raw->GetRefCount(), 2u);

    // Constructing from a raw pointer adds a reference, whereas `AcquireRef` adopts an existing
    // one.
    Ref<Tracked> from_raw(raw);
    EXPECT_EQ(raw->GetRefCount(), 3u);

    Ref<RefCounted> base = from_raw;
    EXPECT_EQ(raw->GetRefCount(), 4u);

    base = nullptr;
    from_raw = nullptr;
    c = nullptr;
    EXPECT_EQ(raw->GetRefCount(), 1u);
    EXPECT_EQ(counters.deleted, 0);

    Ref<Tracked> empty;
    empty = nullptr;
    EXPECT_EQ(empty.Get(), nullptr);

    a = nullptr;
    EXPECT_EQ(counters.deleted, 1);
}

TEST(RefTest, AssignmentReferencesNewPointeeBeforeReleasingOld) {
    // `holder` owns the only reference to `child`; replacing `holder` by `holder->child` must
    // not free the child on the way.
    struct Node : public RefCounted {
        Ref<Node> child;
        int* deleted;
        explicit Node(int* deleted) : deleted(deleted) {}
        ~Node() override { (*deleted)++; }
    };
    int deleted = 0;
    Ref<Node> holder = AcquireRef(new Node(&deleted));
    holder->child = AcquireRef(new Node(&deleted));
    Node* child = holder->child.Get();

    // The source of this assignment is a member of the node being replaced. The child's count goes
    // to 2 first, then back to 1 when the old node's destructor drops its `child`.
    holder = holder->child;
    EXPECT_EQ(deleted, 1);
    EXPECT_EQ(holder.Get(), child);
    EXPECT_EQ(child->GetRefCount(), 1u);

    holder->child = AcquireRef(new Node(&deleted));
    // The move empties `holder->child` before the old node is released, so that node's destructor
    // finds null there and the new child survives with its single reference.
    holder = std::move(holder->child);
    EXPECT_EQ(deleted, 2);
    holder = nullptr;
    EXPECT_EQ(deleted, 3);
}

TEST(RefTest, ClearingIsSafeAgainstThePointeeClearingTheSameRef) {
    // A cached object whose destructor removes itself from the cache, as content caches do: the
    // cache's Ref is cleared once more from inside the release that clearing it started.
    struct SelfRemoving : public RefCounted {
        // Points back at the `Ref` that owns this object, without owning anything itself; that
        // `Ref` must still exist when the destructor runs.
        Ref<SelfRemoving>* cache_slot = nullptr;
        int* deleted = nullptr;
        ~SelfRemoving() override {
            *cache_slot = nullptr;
            (*deleted)++;
        }
    };
    int deleted = 0;
    Ref<SelfRemoving> cache = AcquireRef(new SelfRemoving());
    cache->cache_slot = &cache;
    cache->deleted = &deleted;

    // The destructor's own assignment finds the pointer already null and stops. Were it still set,
    // the count of 0 would be decremented again and deletion entered a second time.
    cache = nullptr;
    EXPECT_EQ(deleted, 1);
    EXPECT_EQ(cache, nullptr);
}

TEST(RefTest, DetachHandsOverTheReference) {
    Tracked::Counters counters;
    Ref<Tracked> a = AcquireRef(new Tracked(&counters));
    Tracked* raw = a.Detach();
    EXPECT_EQ(a, nullptr);
    EXPECT_EQ(raw->GetRefCount(), 1u);
    // Adopting keeps the count at 1. `Ref<Tracked>(raw)` would raise it to 2, and the detached
    // reference would never be released.
    Ref<Tracked> adopted = AcquireRef(raw);
    EXPECT_EQ(raw->GetRefCount(), 1u);
}

}  // namespace
}  // namespace vorn
