// KEST_ADDRESS_SANITIZER and KEST_THREAD_SANITIZER: 1 when that sanitizer instruments this build.

#ifndef SRC_KEST_UTILS_MEMORY_SANITIZERS_H_
#define SRC_KEST_UTILS_MEMORY_SANITIZERS_H_

// g++ defines __SANITIZE_ADDRESS__ and __SANITIZE_THREAD__; clang 14 answers only through
// __has_feature.
#if defined(__SANITIZE_ADDRESS__)
#define KEST_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KEST_ADDRESS_SANITIZER 1
#endif
#endif
#ifndef KEST_ADDRESS_SANITIZER
#define KEST_ADDRESS_SANITIZER 0
#endif

#if defined(__SANITIZE_THREAD__)
#define KEST_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define KEST_THREAD_SANITIZER 1
#endif
#endif
#ifndef KEST_THREAD_SANITIZER
#define KEST_THREAD_SANITIZER 0
#endif

#endif  // SRC_KEST_UTILS_MEMORY_SANITIZERS_H_
