// For tests of deep inputs: a 1 MiB thread stack to run on, and repeated text to build inputs.

#ifndef SRC_KEST_LANG_WGSL_RESOLVER_DEEP_INPUT_TEST_HELPER_H_
#define SRC_KEST_LANG_WGSL_RESOLVER_DEEP_INPUT_TEST_HELPER_H_

#include <pthread.h>

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "gtest/gtest.h"

namespace kest::wgsl::resolver {

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer's redzones make every frame several times larger.
inline constexpr size_t kSmallStackSize = size_t{4} << 20;
#else
inline constexpr size_t kSmallStackSize = size_t{1} << 20;
#endif

/// Runs `body` on a new thread with a stack of kSmallStackSize bytes and waits for it.
inline void RunOnSmallStack(const std::function<void()>& body) {
    pthread_attr_t attr;
    ASSERT_EQ(pthread_attr_init(&attr), 0);
    ASSERT_EQ(pthread_attr_setstacksize(&attr, kSmallStackSize), 0);
    pthread_t thread;
    auto entry = [](void* arg) -> void* {
        (*static_cast<const std::function<void()>*>(arg))();
        return nullptr;
    };
    ASSERT_EQ(pthread_create(&thread, &attr, entry, const_cast<std::function<void()>*>(&body)), 0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attr);
}

/// `text` written `count` times.
inline std::string Repeat(std::string_view text, size_t count) {
    std::string out;
    out.reserve(text.size() * count);
    for (size_t i = 0; i < count; i++) {
        out += text;
    }
    return out;
}

}  // namespace kest::wgsl::resolver

#endif  // SRC_KEST_LANG_WGSL_RESOLVER_DEEP_INPUT_TEST_HELPER_H_
