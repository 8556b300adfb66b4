// For tests: a body run in a forked child of the test's process, with a deadline, and what the
// child reported.

#ifndef SRC_VORN_PLATFORM_FORKED_CHILD_FOR_TESTING_H_
#define SRC_VORN_PLATFORM_FORKED_CHILD_FOR_TESTING_H_

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

#include "kest/utils/memory/sanitizers.h"

namespace vorn::platform {

// Far longer than a child of the tests takes, on a loaded machine and under AddressSanitizer too.
inline constexpr std::chrono::seconds kForkedChildPatience{60};

/// Why a forked child of this process may not start threads: "" when it may. ThreadSanitizer ends
/// such a child unless its options say die_after_fork=0.
inline std::string WhyNoThreadsInForkedChildren() {
    if (!KEST_THREAD_SANITIZER) {
        return "";
    }
    const char* options = std::getenv("TSAN_OPTIONS");
    if (options != nullptr && std::strstr(options, "die_after_fork=0") != nullptr) {
        return "";
    }
    return "ThreadSanitizer ends a forked child that starts a thread, unless TSAN_OPTIONS has "
           "die_after_fork=0";
}

/// Runs `body` in a child forked from this process and returns what the child reported: what
/// `body` returned, "" when nothing went wrong, followed by how the child ended when it did not
/// exit with 0. The child exits at once after `body`, running none of the parent's destructors
/// and no test's end; one that has not ended after kForkedChildPatience is killed, and reported as
/// hung.
inline std::string InForkedChild(const std::function<std::string()>& body) {
    int report_pipe[2];
    if (pipe2(report_pipe, O_CLOEXEC) != 0) {
        return std::string("pipe2: ") + std::strerror(errno);
    }
    // Output buffered before the fork would be written by both processes.
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child < 0) {
        return std::string("fork: ") + std::strerror(errno);
    }
    if (child == 0) {
        close(report_pipe[0]);
        const std::string report = body();
        for (size_t written = 0; written < report.size();) {
            const ssize_t count =
                write(report_pipe[1], report.data() + written, report.size() - written);
            if (count <= 0) {
                _exit(2);
            }
            written += static_cast<size_t>(count);
        }
        _exit(0);
    }
    close(report_pipe[1]);
    std::string report;
    const auto deadline = std::chrono::steady_clock::now() + kForkedChildPatience;
    bool ended = false;
    while (!ended) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd readable = {report_pipe[0], POLLIN, 0};
        if (left.count() <= 0 || poll(&readable, 1, static_cast<int>(left.count())) == 0) {
            break;
        }
        char bytes[4096];
        const ssize_t count = read(report_pipe[0], bytes, sizeof(bytes));
        if (count > 0) {
            report.append(bytes, static_cast<size_t>(count));
        } else if (count == 0 || errno != EINTR) {
            // The pipe's only writer has ended.
            ended = true;
        }
    }
    close(report_pipe[0]);
    if (!ended) {
        kill(child, SIGKILL);
        report += "[the child did not end within " + std::to_string(kForkedChildPatience.count()) +
                  " s, and was killed]";
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (ended && WIFSIGNALED(status)) {
        report += "[the child ended with signal " + std::to_string(WTERMSIG(status)) + "]";
    } else if (ended && WIFEXITED(status) && WEXITSTATUS(status) != 0) {
        report += "[the child exited with " + std::to_string(WEXITSTATUS(status)) + "]";
    }
    return report;
}

}  // namespace vorn::platform

#endif  // SRC_VORN_PLATFORM_FORKED_CHILD_FOR_TESTING_H_
