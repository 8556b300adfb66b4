// Tests of Mutex: its reference, serialised threads and the two scoped holders.

#include "vorn/common/mutex.h"

#include <atomic>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "gtest/gtest.h"

namespace vorn {
namespace {

TEST(MutexTest, NewMutexHasOneReferenceAndPayloadZero) {
    Ref<Mutex> mutex = AcquireRef(new Mutex());
    EXPECT_EQ(mutex->GetRefCount(), 1u);
    EXPECT_EQ(mutex->GetPayload(), 0u);
}

TEST(MutexTest, ScopedLockSerialisesThreads) {
    Ref<Mutex> mutex = AcquireRef(new Mutex());
    int counter = 0;  // guarded by `mutex`; ThreadSanitizer checks that it really is.
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 10000; ++i) {
                Mutex::ScopedLock lock(mutex.Get());
                counter++;
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(counter, 40000);
}

// A holder given null, or left null by a move, neither locks, unlocks nor releases: only the holder
// that took the lock over unlocks it, once, and releases its reference, once.
TEST(MutexTest, NullAndMovedFromHoldersDoNothing) {
    Ref<Mutex> mutex = AcquireRef(new Mutex());
    {
        Mutex::ScopedLockForDeletion null_holder(nullptr);
        auto moved_from = std::make_optional<Mutex::ScopedLockForDeletion>(mutex);
        EXPECT_EQ(mutex->GetRefCount(), 2u);
        Mutex::ScopedLockForDeletion holder(std::move(*moved_from));
        EXPECT_EQ(mutex->GetRefCount(), 2u);
        moved_from.reset();
        EXPECT_EQ(mutex->GetRefCount(), 2u);
    }
    EXPECT_EQ(mutex->GetRefCount(), 1u);

    // The lock is still held after the moved-from holder ends: another thread that tries to lock
    // meanwhile gets in only once the new holder has ended. (Were the lock released early, the
    // thread would most likely get in while this one gives it the time to.)
    std::atomic<bool> locking = false;
    std::atomic<bool> holder_ended = false;
    std::atomic<bool> got_in_early = false;
    std::thread other;
    {
        Mutex::ScopedLock null_holder(nullptr);
        auto moved_from = std::make_optional<Mutex::ScopedLock>(mutex.Get());
        Mutex::ScopedLock holder(std::move(*moved_from));
        moved_from.reset();
        other = std::thread([&] {
            locking = true;
            Mutex::ScopedLock lock(mutex.Get());
            got_in_early = !holder_ended;
        });
        while (!locking) {
            std::this_thread::yield();
        }
        for (int i = 0; i < 1000 && !got_in_early; i++) {
            std::this_thread::yield();
        }
        holder_ended = true;  // published before `holder` unlocks
    }
    other.join();
    EXPECT_FALSE(got_in_early);

    // Every lock was matched by exactly one unlock, so the mutex can be taken again.
    Mutex::ScopedLock again(mutex.Get());
    EXPECT_EQ(mutex->GetRefCount(), 1u);
}

TEST(MutexTest, ScopedLockTakesNoReference) {
    Ref<Mutex> mutex = AcquireRef(new Mutex());
    Mutex::ScopedLock lock(mutex.Get());
    EXPECT_EQ(mutex->GetRefCount(), 1u);
}

TEST(MutexTest, DeletionHolderKeepsTheMutexAliveUntilUnlocked) {
    // The owner of the mutex goes away inside the locked scope; the holder's own reference keeps
    // the mutex valid until the holder has unlocked it.
    struct Owner : public RefCounted {
        Ref<Mutex> mutex = AcquireRef(new Mutex());
    };
    Owner* owner = new Owner();
    Mutex* mutex = owner->mutex.Get();
    {
        Mutex::ScopedLockForDeletion lock(owner->mutex);
        EXPECT_EQ(mutex->GetRefCount(), 2u);
        owner->Release();
        EXPECT_EQ(mutex->GetRefCount(), 1u);
    }
    // The mutex is gone now; AddressSanitizer builds catch a use after free on the way here.
}

}  // namespace
}  // namespace vorn
