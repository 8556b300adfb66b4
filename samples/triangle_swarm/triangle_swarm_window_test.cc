// Tests of the triangle swarm sample in a window: the program itself, started and closed as a
// user does, and frames drawn through the sample's own functions. They need an X display (the
// CTest entry triangle_swarm_sample_window runs them under Xvfb) and skip without one.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "samples/triangle_swarm/triangle_swarm.h"
#include "vorn/utils/sample_framework.h"
#include "vorn/utils/sample_test_utils.h"
#include "vorn/utils/test_process_utils.h"
#include "vorn/utils/x11_test_utils.h"

namespace samples::triangle_swarm {
namespace {

namespace x11 = vorn::utils::x11_test_utils;
namespace sample_test = vorn::utils::sample_test_utils;
using sample_test::ProgramRun;

// The frame-rate lines of an output, each "FPS: " and a positive number in the C library's
// "%lf" form.
size_t CountRateLines(const std::string& output) {
    static const std::regex kLine("FPS: [0-9]+\\.[0-9]{6}\n");
    size_t count = 0;
    for (auto it = std::sregex_iterator(output.begin(), output.end(), kLine);
         it != std::sregex_iterator(); ++it) {
        ++count;
    }
    return count;
}

class SwarmProgramTest : public testing::Test {
  protected:
    void SetUp() override {
        if (!x11::HasDisplay()) {
            GTEST_SKIP() << "No X display; the CTest entry triangle_swarm_sample_window provides "
                            "one.";
        }
    }
};

TEST_F(SwarmProgramTest, RunsPastTwoRateLinesAndEndsWithStatusZeroWhenClosed) {
    const std::vector<std::vector<std::string>> runs = {{"-c", "none"},
                                                        {"-c", "terrible"},
                                                        {"-b", "null", "-c", "none"},
                                                        {"-b", "null", "-c", "terrible"}};
    for (const std::vector<std::string>& arguments : runs) {
        SCOPED_TRACE(testing::PrintToString(arguments));
        // Two lines are 120 frames.
        ProgramRun run = sample_test::RunSampleProgram(
            SAMPLE_PROGRAM_PATH, arguments, 0,
            [](const std::string& output) { return CountRateLines(output) >= 2; });
        EXPECT_TRUE(run.windowAppeared);
        EXPECT_EQ(run.status, 0) << run.standardError;
        EXPECT_GE(CountRateLines(run.standardOutput), 2u) << run.standardOutput;
        // Nothing but rate lines.
        EXPECT_EQ(run.standardOutput.size(),
                  std::string(run.standardOutput).find_last_of('\n') + 1);
    }
}

TEST_F(SwarmProgramTest, WithoutADeviceTheProgramStops) {
    // The null backend's adapter is a CPU.
    ProgramRun run =
        sample_test::RunSampleProgram(SAMPLE_PROGRAM_PATH, {"-b", "null", "-a", "discrete"}, 0);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.standardError,
              "Failed to find an adapter! Please try another adapter type.\n"
              "The triangle swarm sample has no device and stops.\n");
    EXPECT_EQ(run.standardOutput, "");
}

// What the swarm's pixels show: the black the pass clears to, or a triangle's colour. A
// triangle's colour is the fade pair (f, 1 - f, 0) plus its corners' blend of red, green and
// blue, so red and green together are at least one whatever the fade.
struct SwarmPixels {
    size_t triangle = 0;
    size_t background = 0;
    size_t other = 0;
};

SwarmPixels CountSwarmPixels(const std::vector<x11::Rgb>& pixels) {
    SwarmPixels counts;
    for (const x11::Rgb& pixel : pixels) {
        if (pixel.r == 0 && pixel.g == 0 && pixel.b == 0) {
            ++counts.background;
        } else if (pixel.r + pixel.g >= 253) {
            // Two channels rounded down at most once each.
            ++counts.triangle;
        } else {
            ++counts.other;
        }
    }
    return counts;
}

size_t CountDifferingPixels(const std::vector<x11::Rgb>& a, const std::vector<x11::Rgb>& b) {
    size_t count = 0;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
        count += a[i].r != b[i].r || a[i].g != b[i].g || a[i].b != b[i].b;
    }
    return count;
}

constexpr int kFrameCount = 100;
constexpr int kSecondShot = 61;

void DrawFrames(const sample_test::FramesCase& frames) {
    std::vector<x11::Rgb> first;
    std::vector<x11::Rgb> later;
    auto showsTriangles = [](const std::vector<x11::Rgb>& pixels) {
        return CountSwarmPixels(pixels).triangle > 0;
    };
    sample_test::FramesRun run = sample_test::DrawSampleFrames(
        frames.backend, frames.commandBuffer, InitSwarm,
        [&](int frame) {
            DrawSwarmFrame(frame);
            if (!frames.draws) {
                return;
            }
            if (frame == 1) {
                first = sample_test::WaitForWindowPixels(showsTriangles);
            } else if (frame == kSecondShot) {
                later = sample_test::WaitForWindowPixels(showsTriangles);
            }
        },
        kFrameCount);
    ASSERT_TRUE(run.initialised) << run.standardError;
    EXPECT_EQ(run.standardError, "");
    EXPECT_FALSE(vorn::utils::SampleShouldQuit());
    if (!frames.draws) {
        return;
    }
    for (const std::vector<x11::Rgb>* shot : {&first, &later}) {
        SwarmPixels counts = CountSwarmPixels(*shot);
        // 10,000 triangles of 60 to 250 pixels each cover most of the window.
        EXPECT_GT(counts.triangle, 640u * 480u / 2);
        EXPECT_EQ(counts.other, 0u);
    }
    // Sixty frames later every triangle has turned and faded.
    EXPECT_GT(CountDifferingPixels(first, later), 640u * 480u / 4);
}

class SwarmFramesTest : public sample_test::SampleFramesTest {};

TEST_P(SwarmFramesTest, AHundredFramesWithoutAMessage) {
    EXPECT_EXIT(
        {
            DrawFrames(GetParam());
            vorn::utils::test_process_utils::EndTestProcess();
        },
        testing::ExitedWithCode(0), "");
}

INSTANTIATE_TEST_SUITE_P(Backends,
                         SwarmFramesTest,
                         testing::ValuesIn(sample_test::kFramesCases),
                         sample_test::FramesCaseName);

}  // namespace
}  // namespace samples::triangle_swarm
