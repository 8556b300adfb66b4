// Tests of ContentLessObjectCache: lookup by content, weak holding and erasure.

#include "vorn/common/content_less_object_cache.h"

#include <atomic>
#include <thread>
#include <vector>

#include "gtest/gtest.h"

namespace vorn {
namespace {

// A cached object whose content is one number; it leaves its cache when it is deleted.
class Thing : public RefCounted, public ContentLessObjectCacheable<Thing> {
  public:
    explicit Thing(int value, std::atomic<int>* deleted = nullptr)
        : value_(value), deleted_(deleted) {}

    uint64_t GetContentHash() const { return static_cast<uint64_t>(value_) * 31; }
    static bool EqualForCache(const Thing* a, const Thing* b) { return a->value_ == b->value_; }
    int value() const { return value_; }

  protected:
    void DeleteThis() override {
        Uncache();
        RefCounted::DeleteThis();
    }
    ~Thing() override {
        if (deleted_ != nullptr) {
            deleted_->fetch_add(1);
        }
    }

  private:
    int value_;
    std::atomic<int>* deleted_;
};

TEST(ContentLessObjectCache, FindsLiveObjectsByContent) {
    ContentLessObjectCache<Thing> cache;
    Ref<Thing> one = AcquireRef(new Thing(1));
    EXPECT_EQ(cache.Find(one.Get()), nullptr);
    auto [inserted, was_new] = cache.Insert(one.Get());
    EXPECT_TRUE(was_new);
    EXPECT_EQ(inserted, one);
    EXPECT_TRUE(one->IsCachedReference());

    Ref<Thing> blueprint = AcquireRef(new Thing(1));
    EXPECT_EQ(cache.Find(blueprint.Get()), one);
    auto [existing, second_new] = cache.Insert(blueprint.Get());
    EXPECT_FALSE(second_new);
    EXPECT_EQ(existing, one);
    EXPECT_FALSE(blueprint->IsCachedReference());

    Ref<Thing> two = AcquireRef(new Thing(2));
    EXPECT_EQ(cache.Find(two.Get()), nullptr);
}

TEST(ContentLessObjectCache, HoldsNoObjectAlive) {
    ContentLessObjectCache<Thing> cache;
    std::atomic<int> deleted{0};
    {
        Ref<Thing> thing = AcquireRef(new Thing(5, &deleted));
        cache.Insert(thing.Get());
    }
    EXPECT_EQ(deleted.load(), 1);
    EXPECT_TRUE(cache.Empty()) << "a deleted object erased its entry";
    Ref<Thing> again = AcquireRef(new Thing(5));
    EXPECT_EQ(cache.Find(again.Get()), nullptr);
    EXPECT_TRUE(cache.Insert(again.Get()).second);
}

TEST(ContentLessObjectCache, ErasingTouchesOnlyThatObject) {
    ContentLessObjectCache<Thing> cache;
    Ref<Thing> cached = AcquireRef(new Thing(3));
    cache.Insert(cached.Get());
    Ref<Thing> equal = AcquireRef(new Thing(3));
    cache.Erase(equal.Get());
    EXPECT_EQ(cache.Find(equal.Get()), cached) << "identity, not content, decides the erase";
    cache.Erase(cached.Get());
    EXPECT_FALSE(cached->IsCachedReference());
    EXPECT_EQ(cache.Find(equal.Get()), nullptr);
}

// Two threads that create equal objects at once share one; objects dropped while others look
// them up never come back.
TEST(ContentLessObjectCache, ConcurrentCreationsAgreeOnOneObject) {
    ContentLessObjectCache<Thing> cache;
    constexpr int kThreads = 8;
    constexpr int kRounds = 2000;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&cache, t] {
            for (int round = 0; round < kRounds; ++round) {
                int value = round % 16;
                Ref<Thing> made = AcquireRef(new Thing(value));
                Ref<Thing> found = cache.Find(made.Get());
                if (found == nullptr) {
                    found = cache.Insert(made.Get()).first;
                }
                EXPECT_EQ(found->value(), value);
                if ((round + t) % 3 == 0) {
                    found = nullptr;
                }
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_TRUE(cache.Empty());
}

}  // namespace
}  // namespace vorn
