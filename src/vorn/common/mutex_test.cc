// Tests of Mutex: its reference, serialised threads and the two scoped holders.

#include "vorn/common/mutex.h"

#include <thread>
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

TEST(MutexTest, NullHoldersDoNothing) {
    { Mutex::ScopedLock lock(nullptr); }
    { Mutex::ScopedLockForDeletion lock(nullptr); }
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
