// PrefetchFunctionNodes: starts loading a function's syntax nodes into the caches ahead of a walk.

#include "kest/lang/wgsl/resolver/prefetch_function_nodes.h"

#include <cstddef>
#include <cstdint>

#include "kest/lang/wgsl/ast/function.h"
#include "kest/lang/wgsl/ast/identifier.h"

namespace kest::wgsl::resolver {
namespace {

/// The largest span fetched: a quarter of a core's second-level cache, so that the function's
/// nodes stay there while the pass works through them.
constexpr uintptr_t kMaxSpanBytes = 256 * 1024;
constexpr uintptr_t kLineBytes = 64;

}  // namespace

void PrefetchFunctionNodes(const ast::Function* function) {
    if (function == nullptr || function->name == nullptr) {
        return;
    }
    const auto first = reinterpret_cast<uintptr_t>(function->name);
    const auto last = reinterpret_cast<uintptr_t>(function);
    if (last <= first || last - first > kMaxSpanBytes) {
        return;
    }
    for (uintptr_t line = first & ~(kLineBytes - 1); line <= last; line += kLineBytes) {
        // For reading, into the second-level cache and up.
        __builtin_prefetch(reinterpret_cast<const void*>(line), 0, 2);
    }
}

}  // namespace kest::wgsl::resolver
