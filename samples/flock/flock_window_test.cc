// Tests of the flock sample in a window: the program itself, started and closed as a user does,
// and frames drawn through the sample's own functions. They need an X display (the CTest entry
// flock_sample_window runs them under Xvfb) and skip without one.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "samples/flock/flock.h"
#include "vorn/utils/x11_test_utils.h"

extern char** environ;

namespace samples::flock {
namespace {

namespace x11 = vorn::utils::x11_test_utils;

bool HasDisplay() {
    const char* display = std::getenv("DISPLAY");
    return display != nullptr && display[0] != '\0';
}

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

    Display* display = XOpenDisplay(nullptr);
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
        if (!HasDisplay()) {
            GTEST_SKIP() << "No X display; the CTest entry flock_sample_window provides one.";
        }
    }
};

TEST_F(FlockProgramTest, ClosingTheWindowEndsTheProgramWithStatusZero) {
    for (const char* mode : {"none", "terrible"}) {
        SCOPED_TRACE(mode);
        ProgramRun run = RunFlockSample({"-b", "null", "-c", mode}, 30);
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

}  // namespace
}  // namespace samples::flock
