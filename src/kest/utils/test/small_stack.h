// Runs a test's body on a thread of its own whose stack is small, so that a walk that recursed as
// deep as its input would overflow it and fail the test.

#ifndef SRC_KEST_UTILS_TEST_SMALL_STACK_H_
#define SRC_KEST_UTILS_TEST_SMALL_STACK_H_

#include <pthread.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <functional>

#include "gtest/gtest.h"
#include "kest/utils/memory/sanitizers.h"

namespace kest::test {

/// At most what a thread's own records (its thread-local storage, and ThreadSanitizer's state of
/// the thread, which lives there) take of the top of its stack, before its body runs.
inline constexpr size_t kThreadRecordsAtMost =
    KEST_THREAD_SANITIZER ? size_t{1} << 20 : size_t{64} << 10;

/// Runs `body` on a new thread whose stack is `stack_size` bytes, and waits for it to end. The
/// stack is the test's own, with a guard page below it: the system would give the thread a stack
/// it keeps from an ended thread when that is up to four times as large. ThreadSanitizer keeps
/// the state of a thread in its stack, and gives small ones more; under it the system chooses.
inline void RunOnSmallStack(const std::function<void()>& body, size_t stack_size) {
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    const size_t size = (stack_size + page - 1) / page * page;
    void* mapping = MAP_FAILED;
    pthread_attr_t attributes;
    ASSERT_EQ(pthread_attr_init(&attributes), 0);
    if (KEST_THREAD_SANITIZER) {
        ASSERT_EQ(pthread_attr_setstacksize(&attributes, stack_size), 0);
    } else {
        mapping =
            mmap(nullptr, size + page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        ASSERT_NE(mapping, MAP_FAILED);
        ASSERT_EQ(mprotect(mapping, page, PROT_NONE), 0);
        ASSERT_EQ(pthread_attr_setstack(&attributes, static_cast<char*>(mapping) + page, size), 0);
    }
    pthread_t thread;
    auto entry = [](void* argument) -> void* {
        (*static_cast<const std::function<void()>*>(argument))();
        return nullptr;
    };
    ASSERT_EQ(
        pthread_create(&thread, &attributes, entry, const_cast<std::function<void()>*>(&body)), 0);
    ASSERT_EQ(pthread_join(thread, nullptr), 0);
    pthread_attr_destroy(&attributes);
    if (mapping != MAP_FAILED) {
        munmap(mapping, size + page);
    }
}

}  // namespace kest::test

#endif  // SRC_KEST_UTILS_TEST_SMALL_STACK_H_
