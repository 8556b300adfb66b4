// Tests of Blob: ownership, alignment, deleters and moves.

#include "vorn/native/blob.h"

#include <cstdint>
#include <utility>
#include <vector>

#include "gtest/gtest.h"

namespace vorn::native {
namespace {

// Exercises the ownership of Blob, whose bytes have one owner at a time. Blobs are made by
// CreateBlob, from a size or a vector, or wrap a local array with a deleter from the test. The
// deleters count or record their calls, which shows when the bytes are released and by which Blob.
TEST(Blob, EmptyBlobsOwnNothing) {
    Blob empty;
    EXPECT_TRUE(empty.Empty());
    EXPECT_EQ(empty.Data(), nullptr);
    Blob sized = CreateBlob(0, 16);
    EXPECT_TRUE(sized.Empty());
    EXPECT_EQ(sized.Data(), nullptr);
    EXPECT_TRUE(CreateBlob(std::vector<uint8_t>()).Empty());
}

TEST(Blob, AlignedBlobsStartOnTheAlignment) {
    for (size_t alignment : {1u, 2u, 16u, 256u}) {
        SCOPED_TRACE(alignment);
        Blob blob = CreateBlob(10, alignment);
        EXPECT_EQ(blob.Size(), 10u);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(blob.Data()) % alignment, 0u);
    }
}

TEST(Blob, TheDeleterRunsOnceWhenTheLastOwnerGoes) {
    // The counter and the bytes are declared outside the inner scope, since the deleter writes to
    // the counter when that scope ends.
    int deleted = 0;
    uint8_t bytes[4] = {1, 2, 3, 4};
    {
        Blob blob = Blob::UnsafeCreateWithDeleter(bytes, 4, [&] { ++deleted; });
        Blob moved(std::move(blob));
        Blob assigned;
        assigned = std::move(moved);
        EXPECT_EQ(deleted, 0);
        EXPECT_EQ(assigned.Data(), bytes);
    }
    // Three Blobs ended at the brace, but the two moves had left the deleter with the last one, so
    // the count is 1 and not 3.
    EXPECT_EQ(deleted, 1);
}

TEST(Blob, AMovedFromBlobIsEmpty) {
    Blob source = CreateBlob(std::vector<uint8_t>{1, 2, 3});
    Blob target(std::move(source));
    EXPECT_TRUE(source.Empty());
    EXPECT_EQ(source.Data(), nullptr);
    EXPECT_EQ(target.Size(), 3u);

    Blob other = CreateBlob(8);
    other = std::move(target);
    EXPECT_TRUE(target.Empty());
    EXPECT_EQ(target.Data(), nullptr);
    EXPECT_EQ(other.Size(), 3u);
    EXPECT_EQ(other.Data()[2], 3);
}

TEST(Blob, MoveAssignmentFreesTheOldBytesFirst) {
    std::vector<int> order;
    uint8_t a[1];
    uint8_t b[1];
    Blob first = Blob::UnsafeCreateWithDeleter(a, 1, [&] { order.push_back(1); });
    Blob second = Blob::UnsafeCreateWithDeleter(b, 1, [&] { order.push_back(2); });
    // The deleter of a runs during this assignment, while the one of b waits until an empty Blob
    // replaces it.
    first = std::move(second);
    EXPECT_EQ(order, (std::vector<int>{1}));
    first = Blob();
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
}

}  // namespace
}  // namespace vorn::native
