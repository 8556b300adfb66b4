// Tests of the textured triangle sample in a window: the program itself, started and closed as a
// user does, and frames drawn through the sample's own functions. They need an X display (the
// CTest entry textured_triangle_sample_window runs them under Xvfb) and skip without one.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "samples/textured_triangle/textured_triangle.h"
#include "vorn/utils/sample_framework.h"
#include "vorn/utils/sample_test_utils.h"
#include "vorn/utils/x11_test_utils.h"

namespace samples::textured_triangle {
namespace {

namespace x11 = vorn::utils::x11_test_utils;
namespace sample_test = vorn::utils::sample_test_utils;
using sample_test::ProgramRun;

class TexturedTriangleProgramTest : public sample_test::SampleProgramTest {};

TEST_F(TexturedTriangleProgramTest, ClosingTheWindowEndsTheProgramWithStatusZero) {
    // More than 100 frames of 16 ms.
    sample_test::ExpectClosingEndsEveryRun(SAMPLE_PROGRAM_PATH, 2000);
}

TEST_F(TexturedTriangleProgramTest, WithoutADeviceTheProgramStops) {
    sample_test::ExpectStopWithoutADevice(
        SAMPLE_PROGRAM_PATH, "The textured triangle sample has no device and stops.\n");
}

// The triangle's corners in window pixels: (320, 120), (160, 360) and (480, 360).
bool InsideTheTriangle(double x, double y, double margin) {
    if (y < 120 + margin || y > 360 - margin) {
        return false;
    }
    double halfWidth = (y - 120) * 160.0 / 240.0;
    return std::abs(x - 320) < halfWidth - margin;
}

bool OutsideTheTriangle(double x, double y, double margin) {
    if (y < 120 - margin || y > 360 + margin) {
        return true;
    }
    double halfWidth = (y - 120) * 160.0 / 240.0;
    return std::abs(x - 320) > halfWidth + margin;
}

// The texel coordinate a pixel's centre samples along one axis, and whether it lies well away
// from a texel's edge, where rounding in the sampler could pick the neighbour.
struct TexelCoordinate {
    uint32_t texel;
    bool clear;
};

TexelCoordinate SampledTexel(uint32_t pixel, double windowSize) {
    double position = (pixel + 0.5) / windowSize * kTextureSize;
    double fraction = position - std::floor(position);
    return {static_cast<uint32_t>(position), fraction > 0.1 && fraction < 0.9};
}

constexpr int kFrameCount = 100;

void DrawFrames(const sample_test::FramesCase& frames) {
    sample_test::FramesRun run = sample_test::DrawSampleFrames(
        frames.backend, frames.commandBuffer, InitTexturedTriangle,
        [](int) { DrawTexturedTriangleFrame(); }, kFrameCount);
    ASSERT_TRUE(run.initialised) << run.standardError;
    EXPECT_EQ(run.standardError, "");
    EXPECT_FALSE(vorn::utils::SampleShouldQuit());
    if (!frames.draws) {
        return;
    }
    // The centre of the triangle is not black once the frame is shown.
    std::vector<x11::Rgb> pixels =
        sample_test::WaitForWindowPixels([](const std::vector<x11::Rgb>& shown) {
            const x11::Rgb& centre = shown[280 * 640 + 320];
            return centre.r != 0 || centre.g != 0 || centre.b != 0;
        });
    ASSERT_EQ(pixels.size(), 640u * 480u);

    const std::vector<uint8_t> texels = MakeTexelData();
    size_t checkedInside = 0;
    size_t checkedOutside = 0;
    for (uint32_t y = 3; y < 480; y += 7) {
        for (uint32_t x = 5; x < 640; x += 11) {
            const x11::Rgb& pixel = pixels[y * 640 + x];
            double centreX = x + 0.5;
            double centreY = y + 0.5;
            if (OutsideTheTriangle(centreX, centreY, 1.5)) {
                ++checkedOutside;
                ASSERT_TRUE(pixel.r == 0 && pixel.g == 0 && pixel.b == 0) << x << "," << y;
                continue;
            }
            TexelCoordinate u = SampledTexel(x, 640.0);
            TexelCoordinate v = SampledTexel(y, 480.0);
            if (!InsideTheTriangle(centreX, centreY, 1.5) || !u.clear || !v.clear) {
                continue;
            }
            ++checkedInside;
            size_t byte = (size_t{v.texel} * kTextureSize + u.texel) * kBytesPerTexel;
            ASSERT_EQ(pixel.r, texels[byte]) << x << "," << y;
            ASSERT_EQ(pixel.g, texels[byte + 1]) << x << "," << y;
            ASSERT_EQ(pixel.b, texels[byte + 2]) << x << "," << y;
        }
    }
    EXPECT_GT(checkedInside, 100u);
    EXPECT_GT(checkedOutside, 1000u);
}

class TexturedTriangleFramesTest : public sample_test::SampleFramesTest {};

TEST_P(TexturedTriangleFramesTest, AHundredFramesWithoutAMessage) {
    sample_test::ExpectSuccessInOwnProcess([frames = GetParam()] { DrawFrames(frames); });
}

INSTANTIATE_TEST_SUITE_P(Backends,
                         TexturedTriangleFramesTest,
                         testing::ValuesIn(sample_test::kFramesCases),
                         sample_test::FramesCaseName);

}  // namespace
}  // namespace samples::textured_triangle
