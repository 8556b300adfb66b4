// Tests of BitVector: growth clears new bits, and out-of-range use is reported, not performed.
#include "kest/utils/containers/bit_vector.h"

#include "gtest/gtest.h"
#include "kest/utils/ice/ice_capture_for_testing.h"

namespace kest {
namespace {

TEST(BitVectorTest, SetAndGetAcrossWords) {
    BitVector<> bits;
    bits.Resize(200);
    EXPECT_EQ(bits.Length(), 200u);
    for (size_t i : {0u, 1u, 63u, 64u, 127u, 128u, 199u}) {
        EXPECT_FALSE(bits.Get(i)) << i;
        bits.Set(i);
        EXPECT_TRUE(bits.Get(i)) << i;
    }
    EXPECT_FALSE(bits.Get(2));
    EXPECT_FALSE(bits.Get(65));
    bits.Set(64, false);
    EXPECT_FALSE(bits.Get(64));
    EXPECT_TRUE(bits.Get(63));
}

TEST(BitVectorTest, ShrinkingThenGrowingClearsTheDroppedBits) {
    BitVector<> bits;
    bits.Resize(70);
    bits.Set(3);
    bits.Set(66);
    bits.Set(69);
    bits.Resize(67);  // Keeps bit 66, drops 67 to 69.
    bits.Resize(130);
    EXPECT_TRUE(bits.Get(3));
    EXPECT_TRUE(bits.Get(66));
    EXPECT_FALSE(bits.Get(69));
    bits.Resize(10);
    bits.Resize(70);
    EXPECT_TRUE(bits.Get(3));
    EXPECT_FALSE(bits.Get(66));
}

// Every length around a word boundary: all bits set but one is not all set, whichever bit it is.
TEST(BitVectorTest, AllSetSeesEveryBit) {
    EXPECT_TRUE(BitVector<>{}.AllSet());
    for (size_t length : {1u, 63u, 64u, 65u, 128u, 130u}) {
        SCOPED_TRACE(length);
        BitVector<> bits;
        bits.Resize(length);
        EXPECT_FALSE(bits.AllSet());
        for (size_t i = 0; i < length; i++) {
            bits.Set(i);
        }
        EXPECT_TRUE(bits.AllSet());
        for (size_t clear : {size_t{0}, length / 2, length - 1}) {
            bits.Set(clear, false);
            EXPECT_FALSE(bits.AllSet());
            bits.Set(clear);
        }
        // Bits dropped by shrinking do not count.
        bits.Resize(length - 1);
        EXPECT_TRUE(bits.AllSet());
    }
}

TEST(BitVectorTest, OutOfRangeIsAnInternalError) {
    ICECaptureForTesting ice;
    BitVector<> bits;
    bits.Resize(64);
    EXPECT_FALSE(bits.Get(64));
    bits.Set(1000);
    ASSERT_EQ(ice.Messages().size(), 2u);
    EXPECT_EQ(ice.Messages()[0], "KEST_ASSERT(index < Length())");
}

}  // namespace
}  // namespace kest
