// Tests of the flock sample in a window: the program itself, started and closed as a user does,
// and frames drawn through the sample's own functions. They need an X display (the CTest entry
// flock_sample_window runs them under Xvfb) and skip without one.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "kest/utils/test/source_tree.h"
#include "samples/flock/flock.h"
#include "vorn/native/vorn_native.h"
#include "vorn/platform/d3d_standin/checked_runtime.h"
#include "vorn/utils/sample_framework.h"
#include "vorn/utils/sample_options.h"
#include "vorn/utils/sample_test_utils.h"
#include "vorn/utils/x11_test_utils.h"

namespace samples::flock {
namespace {

namespace x11 = vorn::utils::x11_test_utils;
namespace sample_test = vorn::utils::sample_test_utils;
using sample_test::ProgramRun;

ProgramRun RunFlockSample(const std::vector<std::string>& arguments, int framesBeforeClose) {
    return sample_test::RunSampleProgram(SAMPLE_PROGRAM_PATH, arguments, framesBeforeClose * 16);
}

class FlockProgramTest : public sample_test::SampleProgramTest {};

TEST_F(FlockProgramTest, ClosingTheWindowEndsTheProgramWithStatusZero) {
    // Without a backend named, the program takes Vulkan here.
    sample_test::ExpectClosingEndsEveryRun(SAMPLE_PROGRAM_PATH, 30 * 16);
}

TEST_F(FlockProgramTest, OnDirect3D11TheProgramRunsAndEndsWithStatusZero) {
    // Direct3D 11 is the stand-in's here, which the framework installs when it is asked for.
    ProgramRun run = RunFlockSample({"-b", "d3d11"}, 100);
    EXPECT_TRUE(run.windowAppeared);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.standardError, "");
}

TEST_F(FlockProgramTest, WithoutADeviceTheProgramStops) {
    sample_test::ExpectStopWithoutADevice(SAMPLE_PROGRAM_PATH,
                                          "The flock sample has no device and stops.\n");
}

TEST_F(FlockProgramTest, BadOptionsStopBeforeAnyWindow) {
    ProgramRun run = RunFlockSample({"-c", "fast"}, 0);
    EXPECT_EQ(run.status, 1);
    EXPECT_FALSE(run.windowAppeared);
    EXPECT_EQ(run.standardError,
              "--command-buffer expects a command buffer name (none, terrible)\n");
}

// Frames drawn through the sample's own functions, 100 of them, each configuration in a process
// of its own since the framework's state lives for the process. On Vulkan the loader adds the
// validation layer, whose messages reach the device and, through the framework's callbacks,
// the standard error, which must stay empty.
using sample_test::FramesCase;

constexpr int kFrameCount = 100;

// The window's pixels: white particles on the black the render pass clears to.
struct PixelCounts {
    size_t particle = 0;
    size_t background = 0;
    size_t other = 0;
};

PixelCounts CountPixels(const std::vector<x11::Rgb>& pixels) {
    PixelCounts counts;
    for (const x11::Rgb& pixel : pixels) {
        if (pixel.r == 255 && pixel.g == 255 && pixel.b == 255) {
            ++counts.particle;
        } else if (pixel.r == 0 && pixel.g == 0 && pixel.b == 0) {
            ++counts.background;
        } else {
            ++counts.other;
        }
    }
    return counts;
}

void DrawFrames(const FramesCase& frames, const std::vector<std::string>& enabledToggles = {}) {
    sample_test::FramesRun run = sample_test::DrawSampleFrames(
        frames.backend, frames.commandBuffer, InitFlock, [](int) { DrawFlockFrame(); }, kFrameCount,
        enabledToggles);
    ASSERT_TRUE(run.initialised) << run.standardError;
    // The last frame reaches the screen once the device has finished it.
    PixelCounts counts;
    if (frames.draws) {
        counts = CountPixels(sample_test::WaitForWindowPixels(
            [](const std::vector<x11::Rgb>& pixels) { return CountPixels(pixels).particle > 0; }));
    }
    EXPECT_EQ(run.standardError, "");
    EXPECT_FALSE(vorn::utils::SampleShouldQuit());
    if (frames.draws) {
        // 1024 triangles of about 30 pixels each, some of them overlapping.
        EXPECT_GT(counts.particle, 2000u);
        EXPECT_GT(counts.background, 640u * 480u / 2);
        EXPECT_EQ(counts.other, 0u);
    }
}

class FlockFramesTest : public sample_test::SampleFramesTest {};

TEST_P(FlockFramesTest, AHundredFramesWithoutAMessage) {
    sample_test::ExpectSuccessInOwnProcess([frames = GetParam()] { DrawFrames(frames); });
}

// The same frames with the device's shaders compiled on the SPIR-V writer's IR road.
TEST_P(FlockFramesTest, AHundredFramesWithoutAMessageOnTheIrRoad) {
    sample_test::ExpectSuccessInOwnProcess(
        [frames = GetParam()] { DrawFrames(frames, {"use_kest_ir"}); });
}

INSTANTIATE_TEST_SUITE_P(Backends,
                         FlockFramesTest,
                         testing::ValuesIn(sample_test::kFramesCases),
                         sample_test::FramesCaseName);

// The stand-in's swap chain does not reach the window, so only the frames' errors are checked.
constexpr sample_test::FramesCase kDirect3D11Frames[] = {
    {"D3D11Directly", "d3d11", "none", false},
    {"D3D11OverTheWire", "d3d11", "terrible", false},
};
INSTANTIATE_TEST_SUITE_P(Direct3D11,
                         FlockFramesTest,
                         testing::ValuesIn(kDirect3D11Frames),
                         sample_test::FramesCaseName);

// The calls one frame of the flock sample makes on the stand-in's Direct3D 11 device, once the
// frames before it have made every object: the compute pass binds the simulation's uniform and
// storage buffers at their registers (UAVs from the top slot down) and unbinds them at its end;
// the render pass clears and binds its attachments, applies the pipeline, draws with both vertex
// buffers and unbinds everything a pass may have bound; then the submit signals its serial and
// the frame is presented.
TEST(FlockCallLogTest, AFrameOnDirect3D11MakesTheGoldenCalls) {
    if (!x11::HasDisplay()) {
        GTEST_SKIP() << "No X display; the window tests' CTest entry provides one.";
    }
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    sample_test::ExpectSuccessInOwnProcess([] {
        static std::vector<std::string> calls;
        sample_test::FramesRun run = sample_test::DrawSampleFrames(
            "d3d11", "none", InitFlock,
            [](int frame) {
                auto& log = vorn::platform::d3d_standin::Runtime::Get().GetCallLog();
                log.SetEnabled(true);
                log.Clear();
                DrawFlockFrame();
                if (frame == 3) {
                    calls = log.Take();
                }
            },
            4);
        ASSERT_TRUE(run.initialised) << run.standardError;
        EXPECT_EQ(run.standardError, "");
        std::ifstream golden(std::string(kest::test::SourceTree()) +
                             "/samples/flock/testdata/flock_frame_d3d11.txt");
        ASSERT_TRUE(golden.is_open());
        std::vector<std::string> expected;
        for (std::string line; std::getline(golden, line);) {
            expected.push_back(line);
        }
        EXPECT_EQ(calls, expected);
    });
}

// Direct3D 12 over the stand-in, installed in the frames' own process: the stand-in records
// draws and dispatches without running them, so the window shows nothing to count.
std::string FormatState(const char* format, const char* graphics_root_signature) {
    char text[128];
    std::snprintf(text, sizeof(text), format, graphics_root_signature);
    return text;
}

class FlockD3D12FramesTest : public testing::Test {
  protected:
    void SetUp() override {
        if (!x11::HasDisplay()) {
            GTEST_SKIP() << "No X display; the window tests' CTest entry provides one.";
        }
        GTEST_FLAG_SET(death_test_style, "threadsafe");
    }
};

TEST_F(FlockD3D12FramesTest, AHundredFramesWithoutAMessage) {
    sample_test::ExpectSuccessInOwnProcess([] {
        vorn::platform::d3d_standin::CheckedRuntime runtime;
        DrawFrames({"D3D12OnTheStandIn", "d3d12", "none", false});
    });
}

// One frame's calls into the stand-in: the uniform and particle buffers were written at set-up;
// the frame dispatches 16 workgroups over the particles, then draws 1024 instances of the
// 3-vertex particle into the cleared back buffer, and presents.
TEST_F(FlockD3D12FramesTest, OneFrameMakesTheseCalls) {
    sample_test::ExpectSuccessInOwnProcess([] {
        vorn::platform::d3d_standin::CheckedRuntime runtime;
        std::vector<const char*> arguments = {"sample", "-b", "d3d12"};
        ASSERT_TRUE(
            vorn::utils::ParseSampleOptions(static_cast<int>(arguments.size()), arguments.data()));
        ASSERT_TRUE(InitFlock());
        DrawFlockFrame();
        runtime->GetCallLog().SetEnabled(true);
        runtime->GetCallLog().Clear();
        DrawFlockFrame();
        const char* kState =
            " [pipeline set, compute root signature set, graphics root signature %s, 2 descriptor "
            "heaps]";
        std::vector<std::string> expected = {
            "ID3D12CommandQueue::ExecuteCommandLists(1)",
            // The compute pass: the shader-visible heaps, the layout's root signature, its one
            // bind group's table, and 1024 particles in workgroups of 64.
            "ID3D12GraphicsCommandList::SetDescriptorHeaps(2)",
            "ID3D12GraphicsCommandList::SetComputeRootSignature",
            "ID3D12GraphicsCommandList::SetComputeRootDescriptorTable(0)",
            "ID3D12GraphicsCommandList::Dispatch(16, 1, 1)" + FormatState(kState, "unset"),
            // The render pass, without the platform's render passes: clears of the colour to 0
            // and of depth to 1, then the targets and the full-size defaults.
            "ID3D12GraphicsCommandList::ClearRenderTargetView(0, 0, 0, 0)",
            "ID3D12GraphicsCommandList::ClearDepthStencilView(3, 1, 0)",
            "ID3D12GraphicsCommandList::OMSetRenderTargets(1, depth-stencil)",
            "ID3D12GraphicsCommandList::RSSetViewports(1, 0 0 640 480 0 1)",
            "ID3D12GraphicsCommandList::RSSetScissorRects(1, 0 0 640 480)",
            "ID3D12GraphicsCommandList::OMSetBlendFactor(0, 0, 0, 0)",
            "ID3D12GraphicsCommandList::OMSetStencilRef(0)",
            // A triangle list with no bind groups; the particles (16 bytes each, per instance)
            // and the triangle's vertices (8 bytes each); three vertices for each particle.
            "ID3D12GraphicsCommandList::IASetPrimitiveTopology(4)",
            "ID3D12GraphicsCommandList::SetGraphicsRootSignature",
            "ID3D12GraphicsCommandList::IASetVertexBuffers(0, 2, strides 16 8)",
            "ID3D12GraphicsCommandList::DrawInstanced(3, 1024, 0, 0)" + FormatState(kState, "set"),
            // The set-up's writes executed in a serial of their own before the first frame.
            "ID3D12CommandQueue::Signal(5)",
            // The frames before this one have completed: their allocators are reused.
            "ID3D12CommandAllocator::Reset",
            "ID3D12CommandAllocator::Reset",
            // The present: the back buffer's move to the present state, then the present itself.
            "ID3D12CommandQueue::ExecuteCommandLists(1)",
            "IDXGISwapChain::Present(0, 0x0)",
            "ID3D12CommandQueue::Signal(6)",
        };
        EXPECT_EQ(runtime->GetCallLog().Take(), expected);
    });
}

}  // namespace
}  // namespace samples::flock
