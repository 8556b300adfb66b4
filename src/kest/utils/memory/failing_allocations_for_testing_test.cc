// Tests of FailingAllocation: which allocations it counts, and the one it fails. The operator new
// and delete of this binary are its, for every test here to use.

#include "kest/utils/memory/failing_allocations_for_testing.h"

#include <memory>
#include <new>

#include "gtest/gtest.h"

KEST_REPLACE_OPERATOR_NEW_FOR_TESTING()

namespace kest::test {
namespace {

// `new` through a pointer to the operator, which the compiler may not leave out.
void* (*volatile allocate)(std::size_t) = &::operator new;

TEST(FailingAllocationTest, FailsTheNumberedAllocationOfThisThreadOnce) {
    FailingAllocation failing(2);
    std::unique_ptr<int> first(new int(1));
    std::unique_ptr<int> second(new int(2));
    EXPECT_FALSE(failing.Failed());
    EXPECT_THROW(::operator delete(allocate(8)), std::bad_alloc);
    EXPECT_TRUE(failing.Failed());
    EXPECT_FALSE(failing.FailedWithoutThrowing());
    std::unique_ptr<int> fourth(new int(4));
    EXPECT_EQ(failing.Counted(), 4u);
}

TEST(FailingAllocationTest, TheNothrowFormGivesNull) {
    FailingAllocation failing(0);
    EXPECT_EQ(new (std::nothrow) int(1), nullptr);
    EXPECT_TRUE(failing.Failed());
    EXPECT_TRUE(failing.FailedWithoutThrowing());
}

TEST(FailingAllocationTest, CountsOnlyWhatItsFilterAccepts) {
    static thread_local bool accepted = false;
    FailingAllocation failing(1, [](size_t) { return accepted; });
    std::unique_ptr<int> ignored(new int(0));
    accepted = true;
    std::unique_ptr<int> counted(new int(1));
    EXPECT_THROW(::operator delete(allocate(8)), std::bad_alloc);
    accepted = false;
    EXPECT_EQ(failing.Counted(), 2u);
}

TEST(FailingAllocationTest, ItsFilterIsToldTheSize) {
    FailingAllocation failing(0, [](size_t size) { return size >= 4096; });
    ::operator delete(allocate(64));
    EXPECT_THROW(::operator delete(allocate(4096)), std::bad_alloc);
    ::operator delete(allocate(8192));
    EXPECT_EQ(failing.Counted(), 2u);
}

TEST(FailingAllocationTest, NothingFailsOnceItEnds) {
    { FailingAllocation failing(0); }
    std::unique_ptr<int> made(new int(0));
    EXPECT_EQ(*made, 0);
}

}  // namespace
}  // namespace kest::test
