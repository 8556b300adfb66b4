// Tests of PackedDistance: which distances a word holds, the words they give and read back.

#include "kest/utils/memory/packed_distance.h"

#include <cstdint>
#include <memory>

#include <gtest/gtest.h>

namespace kest {
namespace {

struct Case {
    size_t unit;
    uint32_t low_bits;
    intptr_t distance;
    bool fits;
    /// The word when it fits.
    uint32_t word;
};

constexpr intptr_t kGiB = intptr_t{1} << 30;

// Byte distances with no bits of the holder's (a symbol entry's characters), 4-byte units above
// one bit (a syntax node's child), 8-byte units above one bit (a syntax node's symbol, a semantic
// node's neighbour without flags), above three bits, and above four (a semantic node's
// neighbour beside three flags).
const Case kCases[] = {
    {1, 0, 0, true, 0},
    {1, 0, 1, true, 1},
    {1, 0, -1, true, 0xFFFFFFFF},
    {1, 0, INT32_MAX, true, 0x7FFFFFFF},
    {1, 0, intptr_t{INT32_MAX} + 1, false, 0},
    {1, 0, INT32_MIN, true, 0x80000000},
    {1, 0, intptr_t{INT32_MIN} - 1, false, 0},
    {4, 1, 0, true, 0},
    {4, 1, 4, true, 2},
    {4, 1, -4, true, 0xFFFFFFFE},
    {4, 1, 2, false, 0},
    {4, 1, -6, false, 0},
    {4, 1, 4 * kGiB - 4, true, 0x7FFFFFFE},
    {4, 1, 4 * kGiB, false, 0},
    {4, 1, -4 * kGiB, true, 0x80000000},
    {4, 1, -4 * kGiB - 4, false, 0},
    {8, 1, 8, true, 2},
    {8, 1, -8, true, 0xFFFFFFFE},
    {8, 1, 4, false, 0},
    {8, 1, 8 * kGiB - 8, true, 0x7FFFFFFE},
    {8, 1, 8 * kGiB, false, 0},
    {8, 1, -8 * kGiB, true, 0x80000000},
    {8, 1, -8 * kGiB - 8, false, 0},
    {8, 3, 8, true, 8},
    {8, 3, -8, true, 0xFFFFFFF8},
    {8, 3, 12, false, 0},
    {8, 3, 2 * kGiB - 8, true, 0x7FFFFFF8},
    {8, 3, 2 * kGiB, false, 0},
    {8, 3, -2 * kGiB, true, 0x80000000},
    {8, 3, -2 * kGiB - 8, false, 0},
    {8, 4, 8, true, 16},
    {8, 4, -8, true, 0xFFFFFFF0},
    {8, 4, kGiB - 8, true, 0x7FFFFFF0},
    {8, 4, kGiB, false, 0},
    {8, 4, -kGiB, true, 0x80000000},
    {8, 4, -kGiB - 8, false, 0},
};

template <size_t kUnit, uint32_t kLowBits>
void Check(const Case& c) {
    using Distance = PackedDistance<kUnit, kLowBits>;
    ASSERT_EQ(Distance::Fits(c.distance), c.fits);
    if (!c.fits) {
        return;
    }
    EXPECT_TRUE(Distance::InReach(c.distance));
    const uint32_t word = Distance::Encode(c.distance);
    EXPECT_EQ(word, c.word);
    EXPECT_EQ(word & Distance::kLowMask, 0u);
    EXPECT_EQ(Distance::DecodeClear(word), c.distance);
    // The holder's bits, all set, do not change what the word reads back as.
    EXPECT_EQ(Distance::Decode(word | Distance::kLowMask), c.distance);
}

TEST(PackedDistanceTest, WordsOfEachEncoding) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(testing::Message() << "unit " << c.unit << ", " << c.low_bits
                                        << " low bits, distance " << c.distance);
        if (c.unit == 1 && c.low_bits == 0) {
            Check<1, 0>(c);
        } else if (c.unit == 4 && c.low_bits == 1) {
            Check<4, 1>(c);
        } else if (c.unit == 8 && c.low_bits == 1) {
            Check<8, 1>(c);
        } else if (c.unit == 8 && c.low_bits == 3) {
            Check<8, 3>(c);
        } else if (c.unit == 8 && c.low_bits == 4) {
            Check<8, 4>(c);
        } else {
            ADD_FAILURE() << "no encoding for the case";
        }
    }
}

TEST(PackedDistanceTest, AddressesOfTwoAllocationsReadBack) {
    auto first = std::make_unique<uint64_t>(1);
    auto second = std::make_unique<uint64_t>(2);
    using Distance = PackedDistance<8, 1>;
    for (const auto& [from, to] :
         {std::pair{first.get(), second.get()}, std::pair{second.get(), first.get()},
          std::pair{first.get(), first.get()}}) {
        const intptr_t distance = Distance::Between(from, to);
        EXPECT_EQ(static_cast<uintptr_t>(distance),
                  reinterpret_cast<uintptr_t>(to) - reinterpret_cast<uintptr_t>(from));
        EXPECT_EQ(Distance::Apply<uint64_t>(from, distance), to);
        if (Distance::Fits(distance)) {
            EXPECT_EQ(Distance::Apply<uint64_t>(from, Distance::Decode(Distance::Encode(distance))),
                      to);
        }
    }
}

}  // namespace
}  // namespace kest
