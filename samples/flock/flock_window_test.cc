// Tests of the flock sample in a window: the program itself, started and closed as a user does,
// and frames drawn through the sample's own functions. They need an X display (the CTest entry
// flock_sample_window runs them under Xvfb) and skip without one.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

#include "samples/flock/flock.h"
#include "vorn/native/vorn_native.h"
#include "vorn/utils/sample_framework.h"
#include "vorn/utils/sample_options.h"
#include "vorn/utils/test_process_utils.h"
#include "vorn/utils/x11_test_utils.h"

extern char** environ;

namespace samples::flock {
namespace {

namespace x11 = vorn::utils::x11_test_utils;

// The program, started with its standard error into a file, ended by a close request once its
// window appeared or by itself.
struct ProgramRun {
    int status = -1;
    bool windowAppeared = false;
    std::string standardError;
};

std::string ReadFile(const std::string& path) {
    std::string text;
    int fd = open(path.c_str(), O_RDONLY);
    if (fd < 0) {
        return text;
    }
    char chunk[4096];
    ssize_t got;
    while ((got = read(fd, chunk, sizeof(chunk))) > 0) {
        text.append(chunk, static_cast<size_t>(got));
    }
    close(fd);
    return text;
}

ProgramRun RunFlockSample(const std::vector<std::string>& arguments, int framesBeforeClose) {
    ProgramRun run;
    char errorPath[] = "/tmp/flock_sample_stderr_XXXXXX";
    int errorFd = mkstemp(errorPath);
    if (errorFd < 0) {
        return run;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, errorFd, STDERR_FILENO);
    std::vector<std::string> words = {FLOCK_SAMPLE_PATH};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    pid_t pid = 0;
    int spawned = posix_spawn(&pid, FLOCK_SAMPLE_PATH, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(errorFd);
    if (spawned != 0) {
        unlink(errorPath);
        return run;
    }

    Display* display = x11::OpenDisplay();
    XErrorHandler previousHandler = XSetErrorHandler(x11::IgnoreXErrors);
    Window window = 0;
    int waitStatus = 0;
    bool ended = false;
    // Up to 60 seconds for the window, then about framesBeforeClose frames of 16 ms.
    for (int poll = 0; poll < 6000 && !ended; ++poll) {
        ended = waitpid(pid, &waitStatus, WNOHANG) == pid;
        if (ended || display == nullptr) {
            break;
        }
        window = x11::FindWindowByTitle(display, DefaultRootWindow(display), "Vorn window",
                                        static_cast<unsigned long>(pid));
        if (window != 0) {
            break;
        }
        usleep(10000);
    }
    if (!ended && window != 0) {
        run.windowAppeared = true;
        usleep(static_cast<useconds_t>(framesBeforeClose) * 16000);
        x11::RequestClose(display, window);
    }
    if (!ended) {
        // The close request ends the program; nothing else would.
        for (int poll = 0; poll < 3000 && !ended; ++poll) {
            ended = waitpid(pid, &waitStatus, WNOHANG) == pid;
            if (!ended) {
                usleep(10000);
            }
        }
        if (!ended) {
            kill(pid, SIGKILL);
            waitpid(pid, &waitStatus, 0);
        }
    }
    if (display != nullptr) {
        XCloseDisplay(display);
    }
    XSetErrorHandler(previousHandler);
    run.status = WIFEXITED(waitStatus) ? WEXITSTATUS(waitStatus) : 128 + WTERMSIG(waitStatus);
    run.standardError = ReadFile(errorPath);
    unlink(errorPath);
    return run;
}

class FlockProgramTest : public testing::Test {
  protected:
    void SetUp() override {
        if (!x11::HasDisplay()) {
            GTEST_SKIP() << "No X display; the CTest entry flock_sample_window provides one.";
        }
    }
};

TEST_F(FlockProgramTest, ClosingTheWindowEndsTheProgramWithStatusZero) {
    // Without a backend named, the program takes Vulkan here.
    const std::vector<std::vector<std::string>> runs = {{"-c", "none"},
                                                        {"-c", "terrible"},
                                                        {"-b", "null", "-c", "none"},
                                                        {"-b", "null", "-c", "terrible"}};
    for (const std::vector<std::string>& arguments : runs) {
        SCOPED_TRACE(testing::PrintToString(arguments));
        ProgramRun run = RunFlockSample(arguments, 30);
        EXPECT_TRUE(run.windowAppeared);
        EXPECT_EQ(run.status, 0) << run.standardError;
    }
}

TEST_F(FlockProgramTest, WithoutADeviceTheProgramStops) {
    // The null backend's adapter is a CPU.
    ProgramRun run = RunFlockSample({"-b", "null", "-a", "discrete"}, 0);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.standardError,
              "Failed to find an adapter! Please try another adapter type.\n"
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
struct FramesCase {
    const char* name;
    const char* backend;
    const char* commandBuffer;
    // Whether the window must show the particles afterwards.
    bool draws;
};

void PrintTo(const FramesCase& frames, std::ostream* os) {
    *os << frames.name;
}

constexpr int kFrameCount = 100;

// The window's pixels: white particles on the black the render pass clears to.
struct PixelCounts {
    size_t particle = 0;
    size_t background = 0;
    size_t other = 0;
};

PixelCounts CountWindowPixels() {
    PixelCounts counts;
    Display* display = x11::OpenDisplay();
    if (display == nullptr) {
        return counts;
    }
    XErrorHandler previousHandler = XSetErrorHandler(x11::IgnoreXErrors);
    Window window = x11::FindWindowByTitle(display, DefaultRootWindow(display), "Vorn window",
                                           static_cast<unsigned long>(getpid()));
    for (const x11::Rgb& pixel : x11::ReadWindowPixels(display, window, 640, 480)) {
        if (pixel.r == 255 && pixel.g == 255 && pixel.b == 255) {
            ++counts.particle;
        } else if (pixel.r == 0 && pixel.g == 0 && pixel.b == 0) {
            ++counts.background;
        } else {
            ++counts.other;
        }
    }
    XSync(display, False);
    XSetErrorHandler(previousHandler);
    XCloseDisplay(display);
    return counts;
}

// The standard error without the loader's note that the layer named in the environment was
// added.
std::string WithoutTheLoaderNote(const std::string& text) {
    static const std::string kNote =
        "Warning: env var 'VK_INSTANCE_LAYERS' defined and adding layers";
    std::string kept;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        end = end == std::string::npos ? text.size() : end + 1;
        if (text.compare(start, kNote.size(), kNote) != 0) {
            kept.append(text, start, end - start);
        }
        start = end;
    }
    return kept;
}

void DrawFrames(const FramesCase& frames) {
    // The driver's window-system code wants a runtime directory of the user's own.
    char runtimeDirectory[] = "/tmp/flock_frames_runtime_XXXXXX";
    if (std::string(frames.backend) == "vulkan") {
        setenv("VK_INSTANCE_LAYERS", "VK_LAYER_KHRONOS_validation", 1);
        ASSERT_NE(mkdtemp(runtimeDirectory), nullptr);
        setenv("XDG_RUNTIME_DIR", runtimeDirectory, 1);
    }
    testing::internal::CaptureStderr();
    std::vector<const char*> arguments = {"flock_sample", "-b", frames.backend, "-c",
                                          frames.commandBuffer};
    ASSERT_TRUE(
        vorn::utils::ParseSampleOptions(static_cast<int>(arguments.size()), arguments.data()));
    bool initialised = InitFlock();
    for (int frame = 0; initialised && frame < kFrameCount; ++frame) {
        vorn::utils::ProcessSampleInstanceEvents();
        DrawFlockFrame();
    }
    // The last frame reaches the screen once the device has finished it.
    PixelCounts counts;
    for (int poll = 0; initialised && poll < 200; ++poll) {
        vorn::utils::ProcessSampleInstanceEvents();
        vorn::utils::FlushAndPollEvents();
        counts = CountWindowPixels();
        if (!frames.draws || counts.particle > 0) {
            break;
        }
        usleep(10000);
    }
    std::string standardError = WithoutTheLoaderNote(testing::internal::GetCapturedStderr());
    if (std::string(frames.backend) == "vulkan") {
        rmdir(runtimeDirectory);
    }
    ASSERT_TRUE(initialised) << standardError;
    EXPECT_EQ(standardError, "");
    EXPECT_FALSE(vorn::utils::SampleShouldQuit());
    if (frames.draws) {
        // 1024 triangles of about 30 pixels each, some of them overlapping.
        EXPECT_GT(counts.particle, 2000u);
        EXPECT_GT(counts.background, 640u * 480u / 2);
        EXPECT_EQ(counts.other, 0u);
    }
}

class FlockFramesTest : public testing::TestWithParam<FramesCase> {
  protected:
    void SetUp() override {
        if (!x11::HasDisplay()) {
            GTEST_SKIP() << "No X display; the CTest entry flock_sample_window provides one.";
        }
        if (std::string(GetParam().backend) == "vulkan" && !HasVulkanAdapter()) {
            GTEST_SKIP() << "No Vulkan adapter.";
        }
        GTEST_FLAG_SET(death_test_style, "threadsafe");
    }

    static bool HasVulkanAdapter() {
        vorn::native::Instance instance;
        WGPURequestAdapterOptions options = {};
        options.backendType = WGPUBackendType_Vulkan;
        return !instance.EnumerateAdapters(&options).empty();
    }
};

TEST_P(FlockFramesTest, AHundredFramesWithoutAMessage) {
    EXPECT_EXIT(
        {
            DrawFrames(GetParam());
            vorn::utils::test_process_utils::EndTestProcess();
        },
        testing::ExitedWithCode(0), "");
}

INSTANTIATE_TEST_SUITE_P(
    Backends,
    FlockFramesTest,
    testing::Values(FramesCase{"VulkanDirectly", "vulkan", "none", true},
                    FramesCase{"VulkanOverTheWire", "vulkan", "terrible", true},
                    FramesCase{"NullDirectly", "null", "none", false},
                    FramesCase{"NullOverTheWire", "null", "terrible", false}),
    [](const testing::TestParamInfo<FramesCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace samples::flock
