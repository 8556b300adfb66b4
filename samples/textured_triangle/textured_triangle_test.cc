// Tests of the textured triangle sample's texel data.
#include "samples/textured_triangle/textured_triangle.h"

#include <gtest/gtest.h>

namespace samples::textured_triangle {
namespace {

TEST(TexturedTriangleTest, TexelBytesRepeatWithPeriod253) {
    std::vector<uint8_t> texels = MakeTexelData();
    ASSERT_EQ(texels.size(), 4194304u);
    const struct {
        size_t index;
        uint8_t value;
    } cases[] = {{0, 0}, {1, 1}, {252, 252}, {253, 0}, {255, 2}, {256, 3}, {4194303, 69}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        EXPECT_EQ(texels[c.index], c.value);
    }
    for (size_t i = 0; i < texels.size(); ++i) {
        ASSERT_EQ(texels[i], i % 253) << i;
    }
    // One row is 4096 bytes, a multiple of the copy's 256-byte row alignment.
    EXPECT_EQ(kTextureSize * kBytesPerTexel % 256, 0u);
}

}  // namespace
}  // namespace samples::textured_triangle
