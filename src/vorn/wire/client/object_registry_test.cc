// Tests of the client's ids and generations.
#include "vorn/wire/client/object_registry.h"

#include <gtest/gtest.h>

namespace vorn::wire::client {
namespace {

// Counts its destructions.
class Counted : public ObjectBase {
  public:
    // The client is null because the registry works only with an object's handle, its list links
    // and its retired mark.
    Counted(ObjectHandle handle, int* destroyed)
        : ObjectBase({nullptr, handle}), destroyed_(destroyed) {}
    // The counter must outlive the object. In these tests it is declared after the registry and so
    // ends first, which is why every object that is registered is also retired before the test
    // returns.
    ~Counted() override { ++*destroyed_; }

  private:
    int* destroyed_;
};

TEST(ObjectRegistryTest, IdsStartAtOneAndComeBackWithTheNextGeneration) {
    ObjectRegistry registry;
    int destroyed = 0;
    EXPECT_EQ(registry.AcquireHandle(), (ObjectHandle{1, 0}));
    // The handle is written out by hand and has to match the one just acquired: Register files the
    // object by its id, and id 1 lands in entry 1 right behind the empty entry 0.
    auto* first = new Counted({1, 0}, &destroyed);
    registry.Register(first);
    EXPECT_EQ(registry.AcquireHandle(), (ObjectHandle{2, 0}));
    auto* second = new Counted({2, 0}, &destroyed);
    registry.Register(second);
    EXPECT_EQ(registry.Find(0), nullptr);
    EXPECT_EQ(registry.Find(1), first);
    EXPECT_EQ(registry.Find(3), nullptr);

    // Last retired, first reused.
    registry.Retire(first);
    registry.Retire(second);
    EXPECT_EQ(destroyed, 2);
    EXPECT_EQ(registry.Find(1), nullptr);
    // The two retirements left {1, 1} and then {2, 1} on the free list, which is taken from the
    // back. Once it is empty, the next new id is 3.
    EXPECT_EQ(registry.AcquireHandle(), (ObjectHandle{2, 1}));
    EXPECT_EQ(registry.AcquireHandle(), (ObjectHandle{1, 1}));
    EXPECT_EQ(registry.AcquireHandle(), (ObjectHandle{3, 0}));
}

TEST(ObjectRegistryTest, AnExhaustedGenerationRetiresTheIdForGood) {
    ObjectRegistry registry;
    int destroyed = 0;
    registry.AcquireHandle();
    // Starting at the greatest generation spares the test 2^32 - 1 retirements. Register looks
    // only at the id, so the difference from the acquired {1, 0} doesn't matter.
    auto* object = new Counted({1, UINT32_MAX}, &destroyed);
    registry.Register(object);
    registry.Retire(object);
    EXPECT_EQ(registry.AcquireHandle(), (ObjectHandle{2, 0}));
}

TEST(ObjectRegistryTest, RetiringTwiceDoesNothingTheSecondTime) {
    ObjectRegistry registry;
    int destroyed = 0;
    registry.AcquireHandle();
    auto* object = new Counted({1, 0}, &destroyed);
    registry.Register(object);
    registry.Retire(object);
    // This object has the handle of the retired one but was never registered. Entry 1 is empty by
    // now, so the pointer comparison in Retire fails; without it the registry would delete an
    // object on the stack.
    Counted stranger({1, 0}, &destroyed);
    registry.Retire(&stranger);
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(registry.AcquireHandle(), (ObjectHandle{1, 1}));
    // A new id here shows that {1, 1} went onto the free list just once.
    EXPECT_EQ(registry.AcquireHandle(), (ObjectHandle{2, 0}));
}

}  // namespace
}  // namespace vorn::wire::client
