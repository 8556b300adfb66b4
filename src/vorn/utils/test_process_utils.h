// What tests that run a body in a process of its own share: the end of that process.
#ifndef SRC_VORN_UTILS_TEST_PROCESS_UTILS_H_
#define SRC_VORN_UTILS_TEST_PROCESS_UTILS_H_

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

namespace vorn::utils::test_process_utils {

// Ends the process a test body ran in, as a program ends: the process statics are destroyed on
// the way. The body's failures go to the standard error, which the parent shows, and make the
// exit code.
[[noreturn]] inline void EndTestProcess() {
    const testing::TestResult* result =
        testing::UnitTest::GetInstance()->current_test_info()->result();
    for (int i = 0; i < result->total_part_count(); ++i) {
        const testing::TestPartResult& part = result->GetTestPartResult(i);
        if (part.failed()) {
            std::fprintf(stderr, "%s:%d: %s\n", part.file_name(), part.line_number(),
                         part.message());
        }
    }
    std::fflush(stdout);
    std::exit(testing::Test::HasFailure() ? 1 : 0);
}

}  // namespace vorn::utils::test_process_utils

#endif  // SRC_VORN_UTILS_TEST_PROCESS_UTILS_H_
