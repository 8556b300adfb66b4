// Tests of the constant ranges the bind group tracker binds for uniform buffers.

#include "vorn/native/d3d11/bind_group_tracker_d3d11.h"

#include "gtest/gtest.h"

namespace vorn::native::d3d11 {
namespace {

TEST(UniformBindingRange, CountsSixteenByteConstantsInRunsOfSixteen) {
    const struct {
        uint64_t offset;
        uint64_t size;
        uint32_t first;
        uint32_t count;
    } kCases[] = {
        {256, 20, 16, 16}, {256, 260, 16, 32}, {0, 16, 0, 16}, {0, 256, 0, 16}, {512, 257, 32, 32},
    };
    for (const auto& test : kCases) {
        SCOPED_TRACE(testing::Message() << test.offset << " " << test.size);
        ConstantBufferRange range = UniformBindingRange(test.offset, test.size);
        EXPECT_EQ(range.firstConstant, test.first);
        EXPECT_EQ(range.constantCount, test.count);
    }
}

}  // namespace
}  // namespace vorn::native::d3d11
