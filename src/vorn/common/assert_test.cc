// Tests of assertion failures and of the break point with and without a debugger.

#include "vorn/common/assert.h"

#include <signal.h>
#include <sys/ptrace.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <string>

#include "gtest/gtest.h"

namespace vorn {
namespace {

TEST(AssertTest, FailurePrintsItsLineAndReturns) {
    testing::internal::CaptureStderr();
    HandleAssertionFailure("src/vorn/thing.cc", "Do", 12, "a < b");
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Error: Assertion failure at src/vorn/thing.cc:12 (Do): a < b\n");
}

volatile std::sig_atomic_t trap_count = 0;

TEST(AssertTest, BreakPointTrapsWithoutADebuggerToo) {
    // A handler counts the trap instead of letting it end the process.
    trap_count = 0;
    struct sigaction count_traps = {};
    count_traps.sa_handler = [](int) { trap_count = trap_count + 1; };
    struct sigaction previous = {};
    ASSERT_EQ(sigaction(SIGTRAP, &count_traps, &previous), 0);
    BreakPoint();
    sigaction(SIGTRAP, &previous, nullptr);
    EXPECT_EQ(trap_count, 1);
}

TEST(AssertTest, BreakPointEndsAProcessWithoutADebugger) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(BreakPoint(), testing::KilledBySignal(SIGTRAP), "");
}

TEST(AssertTest, AFailedAssertionWithoutADebuggerDoesNotTrap) {
    trap_count = 0;
    struct sigaction count_traps = {};
    count_traps.sa_handler = [](int) { trap_count = trap_count + 1; };
    struct sigaction previous = {};
    ASSERT_EQ(sigaction(SIGTRAP, &count_traps, &previous), 0);
    testing::internal::CaptureStderr();
    HandleAssertionFailure("src/vorn/thing.cc", "Do", 12, "a < b");
    testing::internal::GetCapturedStderr();
    sigaction(SIGTRAP, &previous, nullptr);
    EXPECT_EQ(trap_count, 0);
}

TEST(AssertTest, BreakPointStopsATracedProcess) {
    pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        // The child asks its parent to trace it, so that its status shows a tracer.
        if (ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) {
            _exit(2);
        }
        BreakPoint();
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 2) {
        GTEST_SKIP() << "ptrace is not permitted here";
    }
    ASSERT_TRUE(WIFSTOPPED(status));
    EXPECT_EQ(WSTOPSIG(status), SIGTRAP);
    // Resume without delivering the trap, and let the child finish.
    ASSERT_EQ(ptrace(PTRACE_CONT, child, nullptr, nullptr), 0);
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace vorn
