// KEST_ADDRESS_SANITIZER: 1 when AddressSanitizer instruments this build, with g++ or clang.

#ifndef SRC_KEST_UTILS_MEMORY_ADDRESS_SANITIZER_H_
#define SRC_KEST_UTILS_MEMORY_ADDRESS_SANITIZER_H_

// g++ defines __SANITIZE_ADDRESS__; clang 14 answers only through __has_feature.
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

#endif  // SRC_KEST_UTILS_MEMORY_ADDRESS_SANITIZER_H_
