// Tests of the plain triangle sample in a window: the program itself, started and closed as a
// user does, and frames drawn through the sample's own functions. They need an X display (the
// CTest entry triangle_sample_window runs them under Xvfb) and skip without one.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "samples/triangle/triangle.h"
#include "vorn/utils/sample_framework.h"
#include "vorn/utils/sample_test_utils.h"
#include "vorn/utils/x11_test_utils.h"

namespace samples::triangle {
namespace {

namespace x11 = vorn::utils::x11_test_utils;
namespace sample_test = vorn::utils::sample_test_utils;
using sample_test::ProgramRun;

class TriangleProgramTest : public sample_test::SampleProgramTest {};

TEST_F(TriangleProgramTest, ClosingTheWindowEndsTheProgramWithStatusZero) {
    // More than 100 frames of 16 ms.
    sample_test::ExpectClosingEndsEveryRun(SAMPLE_PROGRAM_PATH, 2000);
}

TEST_F(TriangleProgramTest, WithoutADeviceTheProgramStops) {
    sample_test::ExpectStopWithoutADevice(SAMPLE_PROGRAM_PATH,
                                          "The triangle sample has no device and stops.\n");
}

// How far a pixel's centre lies inside the triangle with corners (320, 120), (160, 360) and
// (480, 360) in window pixels; negative outside.
double DepthInside(double x, double y) {
    double fromTopAndBottom = std::min(y - 120, 360 - y);
    // The slanted edges run 2 pixels across for every 3 down; their normal is (3, 2) / sqrt(13).
    double fromSides = ((y - 120) * 2.0 / 3.0 - std::abs(x - 320)) * 3.0 / std::sqrt(13.0);
    return std::min(fromTopAndBottom, fromSides);
}

constexpr int kFrameCount = 100;

void DrawFrames(const sample_test::FramesCase& frames) {
    sample_test::FramesRun run = sample_test::DrawSampleFrames(
        frames.backend, frames.commandBuffer, InitTriangle, [](int) { DrawTriangleFrame(); },
        kFrameCount);
    ASSERT_TRUE(run.initialised) << run.standardError;
    EXPECT_EQ(run.standardError, "");
    EXPECT_FALSE(vorn::utils::SampleShouldQuit());
    if (!frames.draws) {
        return;
    }
    std::vector<x11::Rgb> pixels = sample_test::WaitForWindowPixels(
        [](const std::vector<x11::Rgb>& shown) { return shown[280 * 640 + 320].r != 0; });
    ASSERT_EQ(pixels.size(), 640u * 480u);
    // Added onto transparent black, the triangle's red stays (1, 0, 0); every pixel at least a
    // pixel away from an edge is checked.
    size_t red = 0;
    size_t black = 0;
    for (uint32_t y = 0; y < 480; ++y) {
        for (uint32_t x = 0; x < 640; ++x) {
            double depth = DepthInside(x + 0.5, y + 0.5);
            const x11::Rgb& pixel = pixels[y * 640 + x];
            if (depth > 1.0) {
                ++red;
                ASSERT_TRUE(pixel.r == 255 && pixel.g == 0 && pixel.b == 0) << x << "," << y;
            } else if (depth < -1.0) {
                ++black;
                ASSERT_TRUE(pixel.r == 0 && pixel.g == 0 && pixel.b == 0) << x << "," << y;
            }
        }
    }
    // The triangle covers 320 x 240 / 2 pixels.
    EXPECT_GT(red, 36000u);
    EXPECT_GT(black, 640u * 480u - 38400u - 2000u);
}

class TriangleFramesTest : public sample_test::SampleFramesTest {};

TEST_P(TriangleFramesTest, AHundredFramesWithoutAMessage) {
    sample_test::ExpectSuccessInOwnProcess([frames = GetParam()] { DrawFrames(frames); });
}

INSTANTIATE_TEST_SUITE_P(Backends,
                         TriangleFramesTest,
                         testing::ValuesIn(sample_test::kFramesCases),
                         sample_test::FramesCaseName);

}  // namespace
}  // namespace samples::triangle
