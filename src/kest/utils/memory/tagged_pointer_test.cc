// Tests of TaggedPointer: the pointer and the bits set and read apart.

#include "kest/utils/memory/tagged_pointer.h"

#include <cstdint>

#include <gtest/gtest.h>

namespace kest {
namespace {

struct alignas(8) Target {
    uint64_t value;
};

Target targets[3];

struct Case {
    /// The target, or -1 for null.
    int target;
    uintptr_t bits;
    /// What replaces them, one at a time.
    int new_target;
    uintptr_t new_bits;
};

Target* TargetOf(int index) {
    return index < 0 ? nullptr : &targets[index];
}

const Case kCases[] = {
    {-1, 0, 0, 7},                 // null with no bits, then a target and every bit
    {-1, 5, -1, 2},                // null with bits
    {0, 0, 1, 1},   {0, 7, 2, 0},  // every bit, then none
    {1, 3, -1, 4},                 // a target replaced by null
    {2, 6, 2, 6},                  // the same again
};

TEST(TaggedPointerTest, PointerAndBitsChangeApart) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(testing::Message() << "target " << c.target << ", bits " << c.bits << ", then "
                                        << c.new_target << ", " << c.new_bits);
        TaggedPointer<Target, 3> word(TargetOf(c.target), c.bits);
        EXPECT_EQ(word.Pointer(), TargetOf(c.target));
        EXPECT_EQ(word.Bits(), c.bits);
        word.SetPointer(TargetOf(c.new_target));
        EXPECT_EQ(word.Pointer(), TargetOf(c.new_target));
        EXPECT_EQ(word.Bits(), c.bits);
        word.SetBits(c.new_bits);
        EXPECT_EQ(word.Pointer(), TargetOf(c.new_target));
        EXPECT_EQ(word.Bits(), c.new_bits);
    }
}

TEST(TaggedPointerTest, SingleBitsLeaveTheOthers) {
    struct BitCase {
        uintptr_t start;
        uintptr_t set;
        uintptr_t clear;
        uintptr_t expected;
    };
    const BitCase cases[] = {
        {0, 1, 0, 1}, {1, 4, 0, 5}, {5, 0, 1, 4}, {7, 2, 2, 5}, {2, 4, 6, 0}, {6, 1, 4, 3},
    };
    for (const BitCase& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "start " << c.start << ", set " << c.set << ", clear " << c.clear);
        TaggedPointer<Target, 3> word(&targets[1], c.start);
        word.Set(c.set);
        word.Clear(c.clear);
        EXPECT_EQ(word.Bits(), c.expected);
        EXPECT_EQ(word.Pointer(), &targets[1]);
        for (uintptr_t bit = 1; bit <= 4; bit <<= 1) {
            EXPECT_EQ(word.Has(bit), (c.expected & bit) != 0) << "bit " << bit;
        }
    }
}

TEST(TaggedPointerTest, BitsBeyondTheMaskAreNotTaken) {
    // Two bits: a third one would land in the pointer.
    TaggedPointer<Target, 2> word(&targets[0], 0b111);
    EXPECT_EQ(word.Pointer(), &targets[0]);
    EXPECT_EQ(word.Bits(), 0b11u);
    word.SetBits(0b100);
    EXPECT_EQ(word.Pointer(), &targets[0]);
    EXPECT_EQ(word.Bits(), 0u);
    word.Set(0b110);
    EXPECT_EQ(word.Pointer(), &targets[0]);
    EXPECT_EQ(word.Bits(), 0b10u);
}

TEST(TaggedPointerTest, DefaultIsNullWithoutBits) {
    const TaggedPointer<const Target, 3> word;
    EXPECT_EQ(word.Pointer(), nullptr);
    EXPECT_EQ(word.Bits(), 0u);
}

}  // namespace
}  // namespace kest
