// Tests of weak references: promotion before, during and after the object's end, and races.

#include "vorn/common/weak_ref.h"

#include <atomic>
#include <barrier>
#include <thread>
#include <vector>

#include "gtest/gtest.h"

namespace vorn {
namespace {

class Cached : public RefCounted, public WeakRefSupport<Cached> {
  public:
    explicit Cached(std::atomic<int>* deleted) : deleted_(deleted) {}

    int value = 42;
    // Set by a test to promote the object's own weak reference from inside its destructor.
    WeakRef<Cached>* self_weak = nullptr;
    bool* promoted_in_destructor = nullptr;

  protected:
    ~Cached() override {
        if (self_weak != nullptr) {
            *promoted_in_destructor = self_weak->Promote() != nullptr;
        }
        deleted_->fetch_add(1);
    }

  private:
    std::atomic<int>* deleted_;
};

TEST(WeakRefTest, PromotionOfALiveObjectAddsAReference) {
    std::atomic<int> deleted{0};
    Ref<Cached> object = AcquireRef(new Cached(&deleted));
    WeakRef<Cached> weak = GetWeakRef(object.Get());
    EXPECT_EQ(object->GetRefCount(), 1u);

    Ref<Cached> promoted = weak.Promote();
    EXPECT_EQ(promoted, object);
    EXPECT_EQ(object->GetRefCount(), 2u);
    EXPECT_EQ(weak.PeekValue(), static_cast<RefCounted*>(object.Get()));
}

TEST(WeakRefTest, PromotionFailsOnceTheLastStrongReferenceIsGone) {
    std::atomic<int> deleted{0};
    Ref<Cached> object = AcquireRef(new Cached(&deleted));
    WeakRef<Cached> weak(object);
    WeakRef<Cached> copy = weak;

    object = nullptr;
    EXPECT_EQ(deleted.load(), 1);
    EXPECT_EQ(weak.Promote(), nullptr);
    EXPECT_EQ(copy.Promote(), nullptr);
    EXPECT_EQ(weak.PeekValue(), nullptr);
}

TEST(WeakRefTest, PromotionFailsWhileTheObjectIsInItsDestructor) {
    std::atomic<int> deleted{0};
    Cached* raw = new Cached(&deleted);
    WeakRef<Cached> weak(raw);
    bool promoted = true;
    raw->self_weak = &weak;
    raw->promoted_in_destructor = &promoted;
    raw->Release();
    EXPECT_EQ(deleted.load(), 1);
    EXPECT_FALSE(promoted);
    EXPECT_EQ(weak.Promote(), nullptr);
}

TEST(WeakRefTest, RecordOutlivesTheObjectAndDiesWithTheLastWeakReference) {
    std::atomic<int> deleted{0};
    Ref<Cached> object = AcquireRef(new Cached(&deleted));
    auto weak = std::make_unique<WeakRef<Cached>>(object);
    object = nullptr;
    // The record is still alive: promoting reads it. AddressSanitizer builds catch the opposite.
    EXPECT_EQ(weak->Promote(), nullptr);
    weak.reset();
    // LeakSanitizer builds catch a record that outlived its last owner.
}

TEST(WeakRefTest, EmptyWeakReferencePromotesToNull) {
    WeakRef<Cached> empty;
    EXPECT_FALSE(empty);
    EXPECT_EQ(empty.Promote(), nullptr);
    EXPECT_EQ(empty.PeekValue(), nullptr);
    EXPECT_FALSE(WeakRef<Cached>(static_cast<Cached*>(nullptr)));
}

// Promoters on several threads race the release of the last strong reference. A promotion either
// fails or yields a fully alive object, the object is deleted exactly once, and after the delete
// every promotion fails. Run under ThreadSanitizer as well.
TEST(WeakRefTest, PromotionRacesTheLastRelease) {
    constexpr int kRounds = 500;
    constexpr int kPromoters = 4;
    std::atomic<int> deleted{0};
    std::atomic<int> bad_values{0};
    // Written by this thread only between the two barrier phases of a round.
    WeakRef<Cached> weak;
    std::barrier sync(kPromoters + 1);

    std::vector<std::thread> promoters;
    for (int t = 0; t < kPromoters; ++t) {
        promoters.emplace_back([&] {
            for (int round = 0; round < kRounds; ++round) {
                sync.arrive_and_wait();
                for (int i = 0; i < 50; ++i) {
                    Ref<Cached> promoted = weak.Promote();
                    if (promoted != nullptr && promoted->value != 42) {
                        bad_values.fetch_add(1);
                    }
                }
                sync.arrive_and_wait();
            }
        });
    }
    for (int round = 0; round < kRounds; ++round) {
        Ref<Cached> object = AcquireRef(new Cached(&deleted));
        weak = WeakRef<Cached>(object);
        sync.arrive_and_wait();
        object = nullptr;
        sync.arrive_and_wait();
        EXPECT_EQ(deleted.load(), round + 1);
        EXPECT_EQ(weak.Promote(), nullptr);
    }
    for (std::thread& thread : promoters) {
        thread.join();
    }
    EXPECT_EQ(bad_values.load(), 0);
}

}  // namespace
}  // namespace vorn
