// What the tests of sample programs share: a program run as a user runs it (started, its window
// closed after a while), the set-up of the validation layer for in-process frames, the standard
// error without the loader's note, and the pixels of the test process's own window.
#ifndef SRC_VORN_UTILS_SAMPLE_TEST_UTILS_H_
#define SRC_VORN_UTILS_SAMPLE_TEST_UTILS_H_

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "kest/utils/test/deadline.h"
#include "vorn/native/vorn_native.h"
#include "vorn/utils/sample_framework.h"
#include "vorn/utils/sample_options.h"
#include "vorn/utils/test_process_utils.h"
#include "vorn/utils/x11_test_utils.h"

extern char** environ;

namespace vorn::utils::sample_test_utils {

namespace x11 = x11_test_utils;

// The title of every sample's window.
inline constexpr char kSampleWindowTitle[] = "Vorn window";
inline constexpr unsigned int kSampleWindowWidth = 640;
inline constexpr unsigned int kSampleWindowHeight = 480;

// How a program run ended: its exit status (128 + the signal when a signal ended it), whether
// its window appeared, what it wrote, and which wait's deadline passed, if one did.
struct ProgramRun {
    int status = -1;
    bool windowAppeared = false;
    std::string standardOutput;
    std::string standardError;
    std::string deadlinePassed;
};

// How long a program run's waits last, each scaled for the build (kest::test::Deadline): far
// longer than on a loaded plain build. Each new piece of output that `closeWhen` did not yet
// accept is progress, after which the wait for more is kProgramQuiet; kProgramWhole bounds it.
inline constexpr std::chrono::seconds kWindowPatience{60};
inline constexpr std::chrono::seconds kProgramQuiet{60};
inline constexpr std::chrono::seconds kProgramWhole{600};
inline constexpr std::chrono::seconds kClosePatience{30};

inline std::string ReadFile(const std::string& path) {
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

// How often a set-up or a program run is tried when the X server refused the window's
// connection, and what the window library then says.
inline constexpr int kDisplayAttempts = 3;
inline bool DisplayRefused(const std::string& standardError) {
    return standardError.find("X11: Failed to open display") != std::string::npos;
}

// Starts the program at `path` with the arguments, its standard output and error into files.
// Once its window appears (within kWindowPatience), waits `millisecondsBeforeClose` and, when
// `closeWhen` is given, until it accepts the standard output so far (while the output grows);
// then asks the window to close, as a window manager's close button does. A program that does
// not end within kClosePatience more is killed. A program that ends by itself is only waited for.
inline ProgramRun RunSampleProgramOnce(const std::string& path,
                                       const std::vector<std::string>& arguments,
                                       int millisecondsBeforeClose,
                                       const std::function<bool(const std::string&)>& closeWhen) {
    ProgramRun run;
    char outputPath[] = "/tmp/sample_stdout_XXXXXX";
    char errorPath[] = "/tmp/sample_stderr_XXXXXX";
    int outputFd = mkstemp(outputPath);
    int errorFd = mkstemp(errorPath);
    if (outputFd < 0 || errorFd < 0) {
        if (outputFd >= 0) {
            close(outputFd);
            unlink(outputPath);
        }
        if (errorFd >= 0) {
            close(errorFd);
            unlink(errorPath);
        }
        return run;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, outputFd, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, errorFd, STDERR_FILENO);
    std::vector<std::string> words = {path};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    pid_t pid = 0;
    int spawned = posix_spawn(&pid, path.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(outputFd);
    close(errorFd);
    if (spawned != 0) {
        unlink(outputPath);
        unlink(errorPath);
        return run;
    }

    Display* display = x11::OpenDisplay();
    XErrorHandler previousHandler = XSetErrorHandler(x11::IgnoreXErrors);
    Window window = 0;
    int waitStatus = 0;
    bool ended = false;
    auto hasEnded = [&] {
        ended = ended || waitpid(pid, &waitStatus, WNOHANG) == pid;
        return ended;
    };
    const kest::test::Deadline forWindow(kWindowPatience);
    const bool windowWaitEnded = forWindow.WaitFor([&] {
        if (hasEnded() || display == nullptr) {
            return true;
        }
        window = x11::FindWindowByTitle(display, DefaultRootWindow(display), kSampleWindowTitle,
                                        static_cast<unsigned long>(pid));
        return window != 0;
    });
    if (!windowWaitEnded) {
        run.deadlinePassed = "the window did not appear: " + forWindow.Describe();
    }
    if (!ended && window != 0) {
        run.windowAppeared = true;
        usleep(static_cast<useconds_t>(millisecondsBeforeClose) * 1000);
        kest::test::Deadline forOutput(kProgramQuiet, kProgramWhole);
        size_t outputSize = 0;
        const bool accepted = !closeWhen || forOutput.WaitFor([&] {
            const std::string output = ReadFile(outputPath);
            if (closeWhen(output) || hasEnded()) {
                return true;
            }
            if (output.size() > outputSize) {
                outputSize = output.size();
                forOutput.Progressed(kProgramQuiet);
            }
            return false;
        });
        if (!accepted) {
            run.deadlinePassed = "the output was not accepted: " + forOutput.Describe();
        }
    }
    if (!ended && window != 0) {
        x11::RequestClose(display, window);
    }
    if (!ended) {
        // The close request ends the program; nothing else would.
        const kest::test::Deadline forEnd(kClosePatience);
        if (!forEnd.WaitFor(hasEnded)) {
            run.deadlinePassed += (run.deadlinePassed.empty() ? "" : "; ") +
                                  std::string("the program did not end: ") + forEnd.Describe() +
                                  ", and was killed";
            kill(pid, SIGKILL);
            waitpid(pid, &waitStatus, 0);
        }
    }
    if (display != nullptr) {
        XCloseDisplay(display);
    }
    XSetErrorHandler(previousHandler);
    run.status = WIFEXITED(waitStatus) ? WEXITSTATUS(waitStatus) : 128 + WTERMSIG(waitStatus);
    run.standardOutput = ReadFile(outputPath);
    run.standardError = ReadFile(errorPath);
    unlink(outputPath);
    unlink(errorPath);
    return run;
}

// A program whose window the X server refused is started again, up to kDisplayAttempts times.
inline ProgramRun RunSampleProgram(
    const std::string& path,
    const std::vector<std::string>& arguments,
    int millisecondsBeforeClose,
    const std::function<bool(const std::string&)>& closeWhen = nullptr) {
    ProgramRun run;
    for (int attempt = 0; attempt < kDisplayAttempts; ++attempt) {
        run = RunSampleProgramOnce(path, arguments, millisecondsBeforeClose, closeWhen);
        if (run.windowAppeared || !DisplayRefused(run.standardError)) {
            break;
        }
        usleep(500000);
    }
    return run;
}

// The standard error without the loader's note that the layer named in the environment was
// added.
inline std::string WithoutTheLoaderNote(const std::string& text) {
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

inline bool HasVulkanAdapter() {
    native::Instance instance;
    WGPURequestAdapterOptions options = {};
    options.backendType = WGPUBackendType_Vulkan;
    return !instance.EnumerateAdapters(&options).empty();
}

// For frames drawn on Vulkan in the test process: the loader adds the validation layer, whose
// messages reach the device and, through the framework's callbacks, the standard error; and the
// driver's window-system code wants a runtime directory of the user's own. The directory is
// removed when the record goes.
class VulkanFrameEnvironment {
  public:
    VulkanFrameEnvironment() {
        setenv("VK_INSTANCE_LAYERS", "VK_LAYER_KHRONOS_validation", 1);
        if (mkdtemp(runtimeDirectory_) != nullptr) {
            made_ = true;
            setenv("XDG_RUNTIME_DIR", runtimeDirectory_, 1);
        }
    }
    ~VulkanFrameEnvironment() {
        if (made_) {
            rmdir(runtimeDirectory_);
        }
    }
    VulkanFrameEnvironment(const VulkanFrameEnvironment&) = delete;
    VulkanFrameEnvironment& operator=(const VulkanFrameEnvironment&) = delete;

    bool Ready() const { return made_; }

  private:
    char runtimeDirectory_[40] = "/tmp/sample_frames_runtime_XXXXXX";
    bool made_ = false;
};

// The pixels of the sample window of this process, row by row, as the X server shows them;
// empty when it cannot be read.
inline std::vector<x11::Rgb> ReadOwnSampleWindowPixels() {
    std::vector<x11::Rgb> pixels;
    Display* display = x11::OpenDisplay();
    if (display == nullptr) {
        return pixels;
    }
    XErrorHandler previousHandler = XSetErrorHandler(x11::IgnoreXErrors);
    Window window = x11::FindWindowByTitle(display, DefaultRootWindow(display), kSampleWindowTitle,
                                           static_cast<unsigned long>(getpid()));
    if (window != 0) {
        pixels = x11::ReadWindowPixels(display, window, kSampleWindowWidth, kSampleWindowHeight);
    }
    XSync(display, False);
    XSetErrorHandler(previousHandler);
    XCloseDisplay(display);
    return pixels;
}

// Far longer than a loaded plain build takes to show a frame; scaled for the build.
inline constexpr std::chrono::seconds kPixelsPatience{20};

// Lets the device finish and the window show its frames until `shown` accepts the window's
// pixels or kPixelsPatience passed; returns the last pixels read.
inline std::vector<x11::Rgb> WaitForWindowPixels(
    const std::function<bool(const std::vector<x11::Rgb>&)>& shown) {
    std::vector<x11::Rgb> pixels;
    const kest::test::Deadline deadline(kPixelsPatience);
    const bool accepted = deadline.WaitFor([&] {
        ProcessSampleInstanceEvents();
        FlushAndPollEvents();
        pixels = ReadOwnSampleWindowPixels();
        return !pixels.empty() && shown(pixels);
    });
    EXPECT_TRUE(accepted) << "the window did not show the frame: " << deadline.Describe();
    return pixels;
}

// Frames a sample draws in the test process, through its own functions.
struct FramesRun {
    bool initialised = false;
    // Without the loader's note; on Vulkan it holds every validation message.
    std::string standardError;
};

// Parses the sample options for `backend` and `commandBuffer`, sets the sample up with `init`
// and draws frames 1 to `frameCount` with `drawFrame`, the standard error captured meanwhile;
// `enabledToggles` are enabled on the device. On Vulkan the validation layer is on. Since the
// framework's state lives for the process, each run belongs in a process of its own.
inline FramesRun DrawSampleFrames(const std::string& backend,
                                  const std::string& commandBuffer,
                                  const std::function<bool()>& init,
                                  const std::function<void(int)>& drawFrame,
                                  int frameCount,
                                  const std::vector<std::string>& enabledToggles = {}) {
    FramesRun run;
    std::unique_ptr<VulkanFrameEnvironment> environment;
    if (backend == "vulkan") {
        environment = std::make_unique<VulkanFrameEnvironment>();
    }
    std::vector<const char*> arguments = {"sample", "-b", backend.c_str(), "-c",
                                          commandBuffer.c_str()};
    for (const std::string& toggle : enabledToggles) {
        arguments.push_back("-e");
        arguments.push_back(toggle.c_str());
    }
    testing::internal::CaptureStderr();
    if (ParseSampleOptions(static_cast<int>(arguments.size()), arguments.data())) {
        // A loaded X server can refuse a connection for a moment; the set-up is tried again
        // then, and the refusal is not the test's business.
        for (int attempt = 0; attempt < kDisplayAttempts && !run.initialised; ++attempt) {
            run.initialised = init();
            if (!run.initialised && attempt + 1 < kDisplayAttempts) {
                std::string refused = testing::internal::GetCapturedStderr();
                testing::internal::CaptureStderr();
                if (!DisplayRefused(refused)) {
                    std::fputs(refused.c_str(), stderr);
                    break;
                }
                usleep(500000);
            }
        }
    }
    for (int frame = 1; run.initialised && frame <= frameCount; ++frame) {
        ProcessSampleInstanceEvents();
        drawFrame(frame);
    }
    if (run.initialised) {
        ProcessSampleInstanceEvents();
        FlushAndPollEvents();
    }
    run.standardError = WithoutTheLoaderNote(testing::internal::GetCapturedStderr());
    return run;
}

// The configurations a sample's frames are drawn in: Vulkan and null, each directly and over the
// in-process wire with its slowest transport.
struct FramesCase {
    const char* name;
    const char* backend;
    const char* commandBuffer;
    // Whether the window shows what is drawn (the null backend draws nothing).
    bool draws;
};

inline void PrintTo(const FramesCase& frames, std::ostream* os) {
    *os << frames.name;
}

inline constexpr FramesCase kFramesCases[] = {
    {"VulkanDirectly", "vulkan", "none", true},
    {"VulkanOverTheWire", "vulkan", "terrible", true},
    {"NullDirectly", "null", "none", false},
    {"NullOverTheWire", "null", "terrible", false},
};

inline std::string FramesCaseName(const testing::TestParamInfo<FramesCase>& info) {
    return info.param.name;
}

// The fixture of frame tests: they need a display, and a Vulkan adapter for the Vulkan cases,
// and run their bodies in processes of their own (EXPECT_EXIT with the threadsafe style).
class SampleFramesTest : public testing::TestWithParam<FramesCase> {
  protected:
    void SetUp() override {
        if (!x11::HasDisplay()) {
            GTEST_SKIP() << "No X display; the window tests' CTest entry provides one.";
        }
        if (std::string(GetParam().backend) == "vulkan" && !HasVulkanAdapter()) {
            GTEST_SKIP() << "No Vulkan adapter.";
        }
        GTEST_FLAG_SET(death_test_style, "threadsafe");
    }
};

// The command lines a sample program's runs are made with: the default backend (Vulkan here)
// and null, each directly and over the in-process wire.
inline const std::vector<std::vector<std::string>>& ProgramArgumentSets() {
    static const std::vector<std::vector<std::string>> kSets = {{"-c", "none"},
                                                                {"-c", "terrible"},
                                                                {"-b", "null", "-c", "none"},
                                                                {"-b", "null", "-c", "terrible"}};
    return kSets;
}

// Runs the program at `path` with each of ProgramArgumentSets, closes its window as a user does
// (after `millisecondsBeforeClose`, and once `closeWhen` accepts its output when given) and
// expects its window and exit status 0; `check` looks at each run further.
inline void ExpectClosingEndsEveryRun(
    const std::string& path,
    int millisecondsBeforeClose,
    const std::function<bool(const std::string&)>& closeWhen = nullptr,
    const std::function<void(const ProgramRun&)>& check = nullptr) {
    for (const std::vector<std::string>& arguments : ProgramArgumentSets()) {
        SCOPED_TRACE(testing::PrintToString(arguments));
        ProgramRun run = RunSampleProgram(path, arguments, millisecondsBeforeClose, closeWhen);
        EXPECT_TRUE(run.windowAppeared) << run.deadlinePassed;
        EXPECT_EQ(run.status, 0) << run.deadlinePassed << "\n" << run.standardError;
        if (check) {
            check(run);
        }
    }
}

// Runs the program where no adapter matches (the null backend's adapter is a CPU) and expects
// it to stop with status 1 after the framework's message and its own `stopMessage`.
inline ProgramRun ExpectStopWithoutADevice(const std::string& path,
                                           const std::string& stopMessage) {
    ProgramRun run = RunSampleProgram(path, {"-b", "null", "-a", "discrete"}, 0);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.standardError,
              "Failed to find an adapter! Please try another adapter type.\n" + stopMessage);
    return run;
}

// The fixture of tests that start a sample program: they need a display.
class SampleProgramTest : public testing::Test {
  protected:
    void SetUp() override {
        if (!x11::HasDisplay()) {
            GTEST_SKIP() << "No X display; the window tests' CTest entry provides one.";
        }
    }
};

// Runs `body` in a process of its own, which ends as a program ends, and expects status 0: the
// body's failures make the status and are shown.
inline void ExpectSuccessInOwnProcess(const std::function<void()>& body) {
    EXPECT_EXIT(
        {
            body();
            test_process_utils::EndTestProcess();
        },
        testing::ExitedWithCode(0), "");
}

}  // namespace vorn::utils::sample_test_utils

#endif  // SRC_VORN_UTILS_SAMPLE_TEST_UTILS_H_
