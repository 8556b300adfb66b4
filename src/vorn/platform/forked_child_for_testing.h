// For tests: a body run in a forked child of the test's process, or the test's program run again
// in a child of a small stack limit, with a deadline, and what the child reported.

#ifndef SRC_VORN_PLATFORM_FORKED_CHILD_FOR_TESTING_H_
#define SRC_VORN_PLATFORM_FORKED_CHILD_FOR_TESTING_H_

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "kest/utils/memory/sanitizers.h"
#include "kest/utils/test/deadline.h"

namespace vorn::platform {

/// How long a forked child is waited for, each time scaled for the build (kest::test::Deadline):
/// `first` for its first output or its end, `quiet` after each output it writes, and `whole` in
/// all, so that a child that keeps writing for ever is still seen not to end.
struct ChildPatience {
    std::chrono::seconds first;
    std::chrono::seconds quiet;
    std::chrono::seconds whole;
};

// Far longer than a child of the tests takes before its first output, and between two of its
// outputs, on a loaded plain build.
inline constexpr ChildPatience kForkedChildPatience = {
    std::chrono::seconds(60), std::chrono::seconds(60), std::chrono::seconds(600)};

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

/// Forks a child that exits with what `in_child` answers, given the write end of a pipe, and
/// returns what the child wrote to that pipe, followed by how it ended when it did not exit with
/// 0; one that has not ended within `patience` is killed, and reported as hung.
inline std::string InChildOfPipe(const std::function<int(int to_parent)>& in_child,
                                 const ChildPatience& patience = kForkedChildPatience) {
    int child_pipe[2];
    if (pipe2(child_pipe, O_CLOEXEC) != 0) {
        return std::string("pipe2: ") + std::strerror(errno);
    }
    // Output buffered before the fork would be written by both processes.
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child < 0) {
        close(child_pipe[0]);
        close(child_pipe[1]);
        return std::string("fork: ") + std::strerror(errno);
    }
    if (child == 0) {
        close(child_pipe[0]);
        _exit(in_child(child_pipe[1]));
    }
    close(child_pipe[1]);
    std::string report;
    kest::test::Deadline deadline(patience.first, patience.whole);
    bool ended = false;
    while (!ended) {
        pollfd readable = {child_pipe[0], POLLIN, 0};
        if (deadline.Passed() || poll(&readable, 1, deadline.LeftMilliseconds()) == 0) {
            break;
        }
        char bytes[4096];
        const ssize_t count = read(child_pipe[0], bytes, sizeof(bytes));
        if (count > 0) {
            report.append(bytes, static_cast<size_t>(count));
            deadline.Progressed(patience.quiet);
        } else if (count == 0 || errno != EINTR) {
            // The pipe's only writer has ended.
            ended = true;
        }
    }
    close(child_pipe[0]);
    if (!ended) {
        kill(child, SIGKILL);
        report += "[the child did not end: " + deadline.Describe() + "; it was killed]";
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

/// Runs `body` in a child forked from this process and returns what the child reported: what
/// `body` returned, "" when nothing went wrong, followed by how the child ended when it did not
/// exit with 0. The child exits at once after `body`, running none of the parent's destructors
/// and no test's end; one that has not ended within kForkedChildPatience is killed, and reported
/// as hung.
inline std::string InForkedChild(const std::function<std::string()>& body,
                                 const ChildPatience& patience = kForkedChildPatience) {
    return InChildOfPipe(
        [&body](int to_parent) {
            const std::string report = body();
            for (size_t written = 0; written < report.size();) {
                const ssize_t count =
                    write(to_parent, report.data() + written, report.size() - written);
                if (count <= 0) {
                    return 2;
                }
                written += static_cast<size_t>(count);
            }
            return 0;
        },
        patience);
}

/// Runs this program again, from its start, in a child whose stack limit is `stack_limit` bytes,
/// with `arguments` and with `variable` set to "1" in its environment, and returns what the child
/// wrote to its standard output and error, followed by how it ended when it did not exit with 0;
/// one that has not ended within kForkedChildPatience is killed, and reported as hung: each line
/// it writes (GoogleTest's, and a test's own) is a sign of progress. Glibc gives
/// the child's main thread, and every thread it starts without a stack size of its own, a stack
/// of that limit. The child gets none of GoogleTest's variables, which would shard its tests or
/// write over the parent's results.
inline std::string InStackLimitedChild(const std::vector<std::string>& arguments,
                                       const char* variable,
                                       size_t stack_limit) {
    std::string self(4096, '\0');
    const ssize_t length = readlink("/proc/self/exe", self.data(), self.size() - 1);
    if (length <= 0) {
        return std::string("readlink /proc/self/exe: ") + std::strerror(errno);
    }
    self.resize(static_cast<size_t>(length));
    // Everything the child needs is made before the fork: between the fork and the exec, another
    // thread of this process may hold the allocator's lock.
    std::vector<char*> argv = {self.data()};
    for (const std::string& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    const std::string marker = std::string(variable) + "=1";
    std::vector<char*> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        if (std::strncmp(*entry, "GTEST_", 6) != 0 &&
            std::strncmp(*entry, marker.c_str(), std::strlen(variable) + 1) != 0) {
            environment.push_back(*entry);
        }
    }
    environment.push_back(const_cast<char*>(marker.c_str()));
    environment.push_back(nullptr);
    rlimit limit = {};
    getrlimit(RLIMIT_STACK, &limit);
    limit.rlim_cur = stack_limit;
    static constexpr char kNoExec[] = "[the child could not run the program again]\n";

    return InChildOfPipe([&](int to_parent) {
        // The copies that dup2 makes stay open across the exec; the pipe's own ends do not.
        if (dup2(to_parent, STDOUT_FILENO) >= 0 && dup2(to_parent, STDERR_FILENO) >= 0 &&
            setrlimit(RLIMIT_STACK, &limit) == 0) {
            execve(self.c_str(), argv.data(), environment.data());
        }
        [[maybe_unused]] const ssize_t written = write(to_parent, kNoExec, sizeof(kNoExec) - 1);
        return 127;
    });
}

}  // namespace vorn::platform

#endif  // SRC_VORN_PLATFORM_FORKED_CHILD_FOR_TESTING_H_
