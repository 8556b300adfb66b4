// Tests of the triangle swarm sample in a window: the program itself, started and closed as a
// user does, and frames drawn through the sample's own functions. They need an X display (the
// CTest entry triangle_swarm_sample_window runs them under Xvfb) and skip without one.
#include <gtest/gtest.h>
#include <unistd.h>

// Whether the process allocates through a sanitizer's allocator, and whether that is
// AddressSanitizer's, which keeps freed memory aside for a while.
#if defined(__SANITIZE_ADDRESS__)
#define VORN_TEST_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VORN_TEST_ADDRESS_SANITIZER 1
#endif
#endif
#if defined(VORN_TEST_ADDRESS_SANITIZER) || defined(__SANITIZE_THREAD__)
#define VORN_TEST_SANITIZER_ALLOCATOR 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define VORN_TEST_SANITIZER_ALLOCATOR 1
#endif
#endif
#if defined(VORN_TEST_SANITIZER_ALLOCATOR)
#include <cstddef>
// From the sanitizers' allocator interface, which GCC's runtime exports without a header.
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#else
#include <malloc.h>
#endif

#include <cstddef>
#include <cstdio>
#include <regex>
#include <string>
#include <vector>

#include "samples/triangle_swarm/triangle_swarm.h"
#include "vorn/utils/sample_framework.h"
#include "vorn/utils/sample_test_utils.h"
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

class SwarmProgramTest : public sample_test::SampleProgramTest {};

TEST_F(SwarmProgramTest, RunsPastTwoRateLinesAndEndsWithStatusZeroWhenClosed) {
    // Two lines are 120 frames.
    sample_test::ExpectClosingEndsEveryRun(
        SAMPLE_PROGRAM_PATH, 0,
        [](const std::string& output) { return CountRateLines(output) >= 2; },
        [](const ProgramRun& run) {
            EXPECT_GE(CountRateLines(run.standardOutput), 2u) << run.standardOutput;
            // Nothing but rate lines.
            EXPECT_TRUE(
                std::regex_match(run.standardOutput, std::regex("(FPS: [0-9]+\\.[0-9]{6}\n)*")))
                << run.standardOutput;
        });
}

TEST_F(SwarmProgramTest, WithoutADeviceTheProgramStops) {
    ProgramRun run = sample_test::ExpectStopWithoutADevice(
        SAMPLE_PROGRAM_PATH, "The triangle swarm sample has no device and stops.\n");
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
    sample_test::ExpectSuccessInOwnProcess([frames = GetParam()] { DrawFrames(frames); });
}

INSTANTIATE_TEST_SUITE_P(Backends,
                         SwarmFramesTest,
                         testing::ValuesIn(sample_test::kFramesCases),
                         sample_test::FramesCaseName);

// The bytes of this process that are resident, from the kernel's page counts.
size_t ResidentBytes() {
    size_t pages = 0;
    size_t resident = 0;
    FILE* statm = std::fopen("/proc/self/statm", "r");
    if (statm == nullptr) {
        return 0;
    }
    if (std::fscanf(statm, "%zu %zu", &pages, &resident) != 2) {
        resident = 0;
    }
    std::fclose(statm);
    return resident * static_cast<size_t>(sysconf(_SC_PAGESIZE));
}

// The bytes that the process's allocator has handed out and not had back: the sanitizer's own
// allocator when there is one, else the C library's, in its arenas and in the chunks it maps on
// its own.
size_t LiveHeapBytes() {
#if defined(VORN_TEST_SANITIZER_ALLOCATOR)
    return __sanitizer_get_current_allocated_bytes();
#else
    struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
#endif
}

// On the Direct3D backends over the stand-in, as on Vulkan, frames past the first gather no
// memory: a process that draws for minutes must not keep anything per frame. The
// stand-in once logged every call of every frame (200 MB a second). What the allocator holds
// for the process is the measure under every build; the resident size is one too, except under
// AddressSanitizer, whose quarantine keeps freed memory resident on purpose.
class SwarmMemoryFramesTest : public testing::TestWithParam<const char*> {
  protected:
    void SetUp() override {
        if (!x11::HasDisplay()) {
            GTEST_SKIP() << "No X display; the window tests' CTest entry provides one.";
        }
        GTEST_FLAG_SET(death_test_style, "threadsafe");
    }
};

constexpr int kWarmUpFrames = 40;
constexpr int kMeasuredFrames = 200;
// Far below what one frame's calls take to describe (10,000 draws of about 200 bytes each), far
// above the noise of the allocator's pools.
constexpr size_t kGrowthPerFrame = 16 * 1024;

TEST_P(SwarmMemoryFramesTest, TheMemoryHeldStaysFlat) {
    sample_test::ExpectSuccessInOwnProcess([backend = std::string(GetParam())] {
        size_t liveBefore = 0;
        size_t liveAfter = 0;
        size_t residentBefore = 0;
        size_t residentAfter = 0;
        sample_test::FramesRun run = sample_test::DrawSampleFrames(
            backend, "none", InitSwarm,
            [&](int frame) {
                DrawSwarmFrame(frame);
                if (frame == kWarmUpFrames) {
                    liveBefore = LiveHeapBytes();
                    residentBefore = ResidentBytes();
                } else if (frame == kWarmUpFrames + kMeasuredFrames) {
                    liveAfter = LiveHeapBytes();
                    residentAfter = ResidentBytes();
                }
            },
            kWarmUpFrames + kMeasuredFrames);
        ASSERT_TRUE(run.initialised) << run.standardError;
        EXPECT_EQ(run.standardError, "");
        constexpr size_t kBound = kMeasuredFrames * kGrowthPerFrame;
        ASSERT_GT(liveBefore, 0u);
        EXPECT_LT(liveAfter, liveBefore + kBound)
            << "the allocator held " << liveBefore << " bytes, then " << liveAfter << " after "
            << kMeasuredFrames << " frames";
#if !defined(VORN_TEST_ADDRESS_SANITIZER)
        ASSERT_GT(residentBefore, 0u);
        EXPECT_LT(residentAfter, residentBefore + kBound)
            << "from " << residentBefore << " to " << residentAfter << " resident bytes in "
            << kMeasuredFrames << " frames";
#endif
    });
}

INSTANTIATE_TEST_SUITE_P(Direct3DOnTheStandIn,
                         SwarmMemoryFramesTest,
                         testing::Values("d3d12", "d3d11"),
                         [](const testing::TestParamInfo<const char*>& info) {
                             return std::string(info.param);
                         });

}  // namespace
}  // namespace samples::triangle_swarm
