// Tests of assertion failures and of the break point with and without a debugger.

#include "vorn/common/assert.h"

#include <signal.h>
#include <sys/ptrace.h>
#include <sys/wait.h>
#include <unistd.h>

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

TEST(AssertTest, BreakPointWithoutDebuggerDoesNothing) {
    // This test process has no tracer; reaching the next line is the test.
    BreakPoint();
    SUCCEED();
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
