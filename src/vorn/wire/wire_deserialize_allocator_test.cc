// Tests of the scratch memory of decoded commands and of the cursors over records.
#include "vorn/wire/wire_deserialize_allocator.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "vorn/wire/deserialize_buffer.h"
#include "vorn/wire/serialize_buffer.h"

namespace vorn::wire {
namespace {

// Checks the bump allocator through the addresses it returns, and the two buffer cursors through
// their results and remaining bytes. Each test works on one object, so later expectations depend
// on what the earlier calls consumed.
bool Inside(const void* pointer, const void* object, size_t size) {
    auto address = reinterpret_cast<uintptr_t>(pointer);
    auto start = reinterpret_cast<uintptr_t>(object);
    return address >= start && address < start + size;
}

TEST(WireDeserializeAllocatorTest, InlineFirstThenHeapUntilTheReset) {
    WireDeserializeAllocator allocator;
    void* first = allocator.GetSpace(1000);
    void* second = allocator.GetSpace(1000);
    EXPECT_TRUE(Inside(first, &allocator, sizeof(allocator)));
    EXPECT_TRUE(Inside(second, &allocator, sizeof(allocator)));
    EXPECT_EQ(static_cast<char*>(second) - static_cast<char*>(first), 1000);

    // The two requests leave 2048 - 2000 = 48 inline bytes, so 3000 takes a heap block of its own
    // size.
    void* large = allocator.GetSpace(3000);
    ASSERT_NE(large, nullptr);
    EXPECT_FALSE(Inside(large, &allocator, sizeof(allocator)));
    EXPECT_EQ(reinterpret_cast<uintptr_t>(large) % 8, 0u);

    allocator.Reset();
    // Reset rewinds to the start of the inline block, hence the very first address again.
    EXPECT_EQ(allocator.GetSpace(8), first);
}

TEST(WireDeserializeAllocatorTest, HugeSizesFailWithoutThrowing) {
    WireDeserializeAllocator allocator;
    // Adding the 16-byte block header would wrap size_t, so this is refused before malloc and the
    // inline space stays usable.
    EXPECT_EQ(allocator.GetSpace(SIZE_MAX - 8), nullptr);
    EXPECT_NE(allocator.GetSpace(8), nullptr);
}

TEST(SerializeBufferTest, ReservationsAreRoundedToEight) {
    char bytes[32];
    SerializeBuffer buffer(bytes, sizeof(bytes));
    char* at;
    ASSERT_EQ(buffer.Next(1, &at), WireResult::Success);
    EXPECT_EQ(at, bytes);
    ASSERT_EQ(buffer.Next(12, &at), WireResult::Success);
    EXPECT_EQ(at, bytes + 8);
    EXPECT_EQ(buffer.BytesLeft(), 8u);
    // 9 rounds to 16, more than the 8 left; the refusals must consume nothing, since Next(8) still
    // fits afterwards.
    EXPECT_EQ(buffer.Next(9, &at), WireResult::FatalError);
    EXPECT_EQ(buffer.Next(SIZE_MAX, &at), WireResult::FatalError);
    EXPECT_EQ(buffer.NextArray(SIZE_MAX / 2, 4, &at), WireResult::FatalError);
    EXPECT_EQ(buffer.Next(8, &at), WireResult::Success);
    EXPECT_EQ(buffer.Next(0, &at), WireResult::Success);
}

TEST(DeserializeBufferTest, ReadsNeverPassTheEnd) {
    char bytes[16] = {};
    DeserializeBuffer buffer(bytes, sizeof(bytes));
    const char* at;
    EXPECT_EQ(buffer.Read(17, &at), WireResult::FatalError);
    // 2^62 * 8 is 2^65, which wraps to 0 in 64 bits and would pass a plain length check.
    EXPECT_EQ(buffer.ReadArray(uint64_t{1} << 62, 8, &at), WireResult::FatalError);
    ASSERT_EQ(buffer.Read(3, &at), WireResult::Success);
    EXPECT_EQ(buffer.BytesLeft(), 8u);
    // Rounding this size up to a multiple of 8 would wrap to 0.
    EXPECT_EQ(buffer.Read(SIZE_MAX - 3, &at), WireResult::FatalError);
}

}  // namespace
}  // namespace vorn::wire
