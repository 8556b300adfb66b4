// Tests of WindowHandle: the handles of places in windows, and the windows and offsets they hold.

#include "kest/utils/memory/window_handle.h"

#include <cstdint>

#include <gtest/gtest.h>

namespace kest {
namespace {

struct Case {
    uint32_t offset_bits;
    uint32_t window;
    uintptr_t offset;
    uint32_t handle;
};

// The shapes in use: 32-bit handles with 13 bits of 8-byte steps (a symbol table's references
// into its blocks of 64 KiB) and with 24 (semantic entries in windows of 128 MiB), and 16-bit
// handles with 13 (the same entries of a small program).
const Case kCases[] = {
    {13, 0, 0, 0x00000000},
    {13, 0, 8, 0x00000001},
    {13, 1, 0, 0x00002000},
    {13, 3, 64 * 1024 - 8, 0x00007FFF},
    {13, (1u << 19) - 1, 64 * 1024 - 8, 0xFFFFFFFF},
    {13, 12345, 4096, 0x06072200},
    {24, 0, 8, 0x00000001},
    {24, 255, 0, 0xFF000000},
    {24, 254, 128 * 1024 * 1024 - 8, 0xFEFFFFFF},
    {24, 7, 1024, 0x07000080},
    {16 + 13, 0, 0, 0},  // 16-bit handles from here on: 13 bits of steps
    {16 + 13, 7, 0, 0xE000},
    {16 + 13, 7, 64 * 1024 - 8, 0xFFFF},
    {16 + 13, 2, 800, 0x4064},
};

template <typename WORD, uint32_t kOffsetBits>
void Check(const Case& c) {
    using Handle = WindowHandle<WORD, kOffsetBits, 8>;
    ASSERT_LT(c.window, Handle::kMaxWindows);
    ASSERT_LT(c.offset, Handle::kWindowBytes);
    const WORD handle = Handle::Make(c.window, c.offset);
    EXPECT_EQ(handle, static_cast<WORD>(c.handle));
    EXPECT_EQ(Handle::Window(handle), c.window);
    EXPECT_EQ(Handle::Offset(handle), c.offset);
    EXPECT_EQ(static_cast<WORD>(Handle::Top(c.window) | Handle::Steps(c.offset)), handle);
}

TEST(WindowHandleTest, HandlesOfEachShape) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(testing::Message() << "offset bits " << c.offset_bits << ", window "
                                        << c.window << ", offset " << c.offset);
        if (c.offset_bits == 13) {
            Check<uint32_t, 13>(c);
        } else if (c.offset_bits == 24) {
            Check<uint32_t, 24>(c);
        } else if (c.offset_bits == 16 + 13) {
            Check<uint16_t, 13>(c);
        } else {
            ADD_FAILURE() << "no shape for the case";
        }
    }
}

TEST(WindowHandleTest, LimitsFollowFromTheShape) {
    EXPECT_EQ((WindowHandle<uint32_t, 13, 8>::kMaxWindows), 1u << 19);
    EXPECT_EQ((WindowHandle<uint32_t, 13, 8>::kWindowBytes), 64u * 1024);
    EXPECT_EQ((WindowHandle<uint32_t, 24, 8>::kMaxWindows), 256u);
    EXPECT_EQ((WindowHandle<uint32_t, 24, 8>::kWindowBytes), 128u * 1024 * 1024);
    EXPECT_EQ((WindowHandle<uint16_t, 13, 8>::kMaxWindows), 8u);
    EXPECT_EQ((WindowHandle<uint16_t, 13, 8>::kWindowBytes), 64u * 1024);
    EXPECT_EQ((WindowHandle<uint16_t, 13, 8>::kOffsetMask), 0x1FFF);
}

}  // namespace
}  // namespace kest
