// Runs a test's body on a thread of its own whose stack is small, so that a walk that recursed as
// deep as its input would overflow it and fail the test.

#ifndef SRC_KEST_UTILS_TEST_SMALL_STACK_H_
#define SRC_KEST_UTILS_TEST_SMALL_STACK_H_

#include <pthread.h>

#include <cstddef>
#include <functional>

#include "gtest/gtest.h"
#include "kest/utils/memory/sanitizers.h"

namespace kest::test {

/// At most what a thread's own records (its thread-local storage, and ThreadSanitizer's state of
/// the thread, which lives there) take of the top of its stack, before its body runs.
inline constexpr size_t kThreadRecordsAtMost =
    KEST_THREAD_SANITIZER ? size_t{1} << 20 : size_t{64} << 10;

/// Runs `body` on a new thread whose stack is `stack_size` bytes, and waits for it to end.
inline void RunOnSmallStack(const std::function<void()>& body, size_t stack_size) {
    pthread_attr_t attributes;
    ASSERT_EQ(pthread_attr_init(&attributes), 0);
    ASSERT_EQ(pthread_attr_setstacksize(&attributes, stack_size), 0);
    pthread_t thread;
    auto entry = [](void* argument) -> void* {
        (*static_cast<const std::function<void()>*>(argument))();
        return nullptr;
    };
    ASSERT_EQ(
        pthread_create(&thread, &attributes, entry, const_cast<std::function<void()>*>(&body)), 0);
    ASSERT_EQ(pthread_join(thread, nullptr), 0);
    pthread_attr_destroy(&attributes);
}

}  // namespace kest::test

#endif  // SRC_KEST_UTILS_TEST_SMALL_STACK_H_
