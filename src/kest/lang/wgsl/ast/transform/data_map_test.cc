// DataMap: one record per class, replaced and deleted at the right moments, moved empty.
#include "kest/lang/wgsl/ast/transform/data_map.h"

#include <string>
#include <utility>

#include "gtest/gtest.h"

namespace kest::ast::transform {
namespace {

/// A record that counts how many of its kind are alive.
class Counted : public Castable<Counted, Data> {
  public:
    KEST_CLASS_RECORD(kest::ast::transform::Counted);
    explicit Counted(int v) : value(v) { alive++; }
    // A copy adds one as well, because the destructor takes one off for each object that dies.
    // With a defaulted copy constructor the count would end one too low for every copy made.
    Counted(const Counted& other) : Base(other), value(other.value) { alive++; }
    ~Counted() override { alive--; }

    int value;
    // Shared by Counted and DerivedCounted, whose constructor runs Counted's. The value outlives a
    // test, so a test that checks it sets it to 0 first.
    static inline int alive = 0;
};

/// A record class derived from another record class.
class DerivedCounted final : public Castable<DerivedCounted, Counted> {
  public:
    KEST_CLASS_RECORD(kest::ast::transform::DerivedCounted);
    explicit DerivedCounted(int v) : Base(v) {}
};

// Stays out of the alive count, so a test can hold a second record class without changing the
// expected numbers.
class Named final : public Castable<Named, Data> {
  public:
    KEST_CLASS_RECORD(kest::ast::transform::Named);
    explicit Named(std::string n) : name(std::move(n)) {}
    std::string name;
};

TEST(DataMapTest, AddingTheSameClassAgainReplacesAndDeletesTheFirstAtOnce) {
    Counted::alive = 0;
    {
        DataMap map;
        map.Add<Counted>(1);
        EXPECT_EQ(Counted::alive, 1);
        map.Add<Counted>(2);
        // The second record is built before Put assigns it over the first, so the count goes 1, 2,
        // 1 within this one Add.
        EXPECT_EQ(Counted::alive, 1);
        ASSERT_NE(map.Get<Counted>(), nullptr);
        EXPECT_EQ(map.Get<Counted>()->value, 2);
        EXPECT_EQ(map.Count(), 1u);
    }
    EXPECT_EQ(Counted::alive, 0);
}

TEST(DataMapTest, RecordsAreFoundOnlyUnderTheClassTheyWereAddedAs) {
    Counted::alive = 0;
    DataMap map;
    EXPECT_EQ(map.Get<Named>(), nullptr);
    EXPECT_EQ(map.Count(), 0u) << "a lookup creates no entry";

    map.Add<DerivedCounted>(7);
    EXPECT_EQ(map.Get<Counted>(), nullptr) << "a derived record is not found under its base";
    ASSERT_NE(map.Get<DerivedCounted>(), nullptr);
    EXPECT_EQ(map.Get<DerivedCounted>()->value, 7);

    // A record copied in keeps its own class record and its fields.
    Named original("first");
    map.Add<Named>(original);
    ASSERT_NE(map.Get<Named>(), nullptr);
    EXPECT_EQ(map.Get<Named>()->name, "first");
    EXPECT_TRUE(map.Get<Named>()->Is<Named>());
    EXPECT_EQ(map.Count(), 2u);
}

TEST(DataMapTest, MovingLeavesTheSourceEmptyAndUsable) {
    Counted::alive = 0;
    DataMap source;
    source.Add<Counted>(3);
    source.Add<Named>("n");

    DataMap target(std::move(source));
    EXPECT_EQ(source.Get<Counted>(), nullptr);  // NOLINT(bugprone-use-after-move)
    EXPECT_EQ(source.Get<Named>(), nullptr);
    EXPECT_EQ(source.Count(), 0u);
    ASSERT_NE(target.Get<Counted>(), nullptr);
    EXPECT_EQ(target.Get<Counted>()->value, 3);

    source.Add<Counted>(4);
    EXPECT_EQ(source.Get<Counted>()->value, 4);
    // One is the record with value 3, now owned by target, the other the record with value 4 just
    // added to source. The move itself neither creates nor destroys a record.
    EXPECT_EQ(Counted::alive, 2);
}

TEST(DataMapTest, MoveAssignmentDeletesTheTargetsRecordsFirst) {
    Counted::alive = 0;
    DataMap target;
    target.Add<Counted>(1);
    target.Add<Named>("target's");
    DataMap source;
    source.Add<DerivedCounted>(2);

    target = std::move(source);
    // Two counted records were alive before the assignment. The one left is the DerivedCounted
    // that came from source.
    EXPECT_EQ(Counted::alive, 1) << "the target's own record is gone";
    EXPECT_EQ(target.Get<Counted>(), nullptr);
    EXPECT_EQ(target.Get<Named>(), nullptr);
    ASSERT_NE(target.Get<DerivedCounted>(), nullptr);
    EXPECT_EQ(source.Count(), 0u);  // NOLINT(bugprone-use-after-move)

    // The record survives because operator= compares addresses first. Without that check its
    // clear() would delete the records before they could be moved.
    DataMap& alias = target;
    target = std::move(alias);
    EXPECT_NE(target.Get<DerivedCounted>(), nullptr) << "moving a map into itself keeps it";
}

}  // namespace
}  // namespace kest::ast::transform
