// Tests of DriverVersion: components, text, and long versions copied and moved.

#include "vorn/common/driver_version.h"

#include "gtest/gtest.h"

namespace vorn {
namespace {

TEST(DriverVersionTest, ComponentsAndText) {
    DriverVersion empty;
    EXPECT_EQ(empty.Size(), 0u);
    EXPECT_EQ(empty.ToString(), "");

    DriverVersion version = {31, 0, 101, 2114};
    ASSERT_EQ(version.Size(), 4u);
    EXPECT_EQ(version[0], 31);
    EXPECT_EQ(version[3], 2114);
    EXPECT_EQ(version.ToString(), "31.0.101.2114");

    DriverVersion single = {65535};
    EXPECT_EQ(single.ToString(), "65535");
}

TEST(DriverVersionTest, LongVersionsCopyAndMove) {
    const uint16_t components[] = {1, 2, 3, 4, 5, 6};
    DriverVersion longer(components, 6);
    EXPECT_EQ(longer.ToString(), "1.2.3.4.5.6");

    DriverVersion copy = longer;
    EXPECT_EQ(copy.ToString(), "1.2.3.4.5.6");
    copy = DriverVersion{7, 8};
    EXPECT_EQ(copy.ToString(), "7.8");
    EXPECT_EQ(longer.ToString(), "1.2.3.4.5.6");

    DriverVersion moved = std::move(longer);
    EXPECT_EQ(moved.ToString(), "1.2.3.4.5.6");
    EXPECT_EQ(longer.Size(), 0u);
    EXPECT_EQ(longer.ToString(), "");

    DriverVersion short_moved = DriverVersion{9, 9};
    short_moved = std::move(moved);
    EXPECT_EQ(short_moved.ToString(), "1.2.3.4.5.6");
}

}  // namespace
}  // namespace vorn
