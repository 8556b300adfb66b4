// VORN_ASSERT and VORN_UNREACHABLE: runtime invariant checks that report and continue.

#ifndef SRC_VORN_COMMON_ASSERT_H_
#define SRC_VORN_COMMON_ASSERT_H_

#include <cstdint>

namespace vorn {

/// Prints "Assertion failure at <file>:<line> (<function>): <condition>" as an error log line,
/// then breaks into the debugger when one is attached. Returns to the caller: the code after a
/// failed assertion must stay memory-safe.
void HandleAssertionFailure(const char* file,
                            const char* function,
                            int32_t line,
                            const char* condition);

/// Executes the processor's breakpoint trap: a debugger stops here and the call returns when it
/// resumes; without a debugger the trap ends the process.
void BreakPoint();

}  // namespace vorn

// Assertions check the runtime's own invariants in builds without NDEBUG (or with
// VORN_ENABLE_ASSERTS); elsewhere the condition is not evaluated.
#if !defined(NDEBUG) || defined(VORN_ENABLE_ASSERTS)
#define VORN_ASSERTS_ENABLED 1
#define VORN_ASSERT(condition)                                                        \
    do {                                                                              \
        if (!(condition)) {                                                           \
            ::vorn::HandleAssertionFailure(__FILE__, __func__, __LINE__, #condition); \
        }                                                                             \
    } while (0)
#else
#define VORN_ASSERTS_ENABLED 0
#define VORN_ASSERT(condition)       \
    do {                             \
        (void)sizeof(!!(condition)); \
    } while (0)
#endif

/// Marks code that cannot be reached in a correct program. It reports when assertions are
/// enabled and, unlike a compiler hint, lets execution continue safely when it is reached.
#if VORN_ASSERTS_ENABLED
#define VORN_UNREACHABLE() \
    ::vorn::HandleAssertionFailure(__FILE__, __func__, __LINE__, "unreachable code")
#else
#define VORN_UNREACHABLE() \
    do {                   \
    } while (0)
#endif

#endif  // SRC_VORN_COMMON_ASSERT_H_
