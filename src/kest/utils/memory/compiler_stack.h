// kCompilerStackSize: the stack the shader compiler needs whatever it is given, and a thread that
// has it for a program that runs the compiler itself.

#ifndef SRC_KEST_UTILS_MEMORY_COMPILER_STACK_H_
#define SRC_KEST_UTILS_MEMORY_COMPILER_STACK_H_

#include <cstddef>
#include <functional>

#include "kest/utils/memory/sanitizers.h"

namespace kest {

/// The stack of every thread that runs the shader compiler. The compiler's deepest walks follow
/// the nesting of its input, which its parser and resolver bound (128 levels of parsing, 127 of
/// statements): the deepest input they accept takes less than 200 KiB of this stack on any
/// backend in an optimised build, about 410 KiB without optimisation and about 620 KiB under
/// AddressSanitizer, whose frames carry red zones (the deep shader tests measure it and hold every
/// build to an eighth of the size). The size leaves ten times that at least; a thread's stack
/// costs address space, and memory only where the compiler went.
#if KEST_ADDRESS_SANITIZER || KEST_THREAD_SANITIZER
inline constexpr size_t kCompilerStackSize = size_t{16} << 20;
#else
inline constexpr size_t kCompilerStackSize = size_t{4} << 20;
#endif

/// Runs `body` on a new thread whose stack is `stack_size` bytes, and returns once it has
/// returned; false, with `body` not run, when the system cannot start the thread.
bool RunOnStack(size_t stack_size, const std::function<void()>& body);

/// RunOnStack with kCompilerStackSize. For programs that drive the compiler themselves; the
/// runtime keeps threads of this size for its callers.
inline bool RunOnCompilerStack(const std::function<void()>& body) {
    return RunOnStack(kCompilerStackSize, body);
}

}  // namespace kest

#endif  // SRC_KEST_UTILS_MEMORY_COMPILER_STACK_H_
