// FunctionNodePrefetcher: asks for a function's syntax nodes a little ahead of a walk over them.

#include "kest/lang/wgsl/resolver/prefetch_function_nodes.h"

#include "kest/lang/wgsl/ast/function.h"
#include "kest/lang/wgsl/ast/identifier.h"

namespace kest::wgsl::resolver {
namespace {

/// The largest span fetched: a quarter of a core's second-level cache, so that the function's
/// nodes stay there while the pass works through them.
constexpr uintptr_t kMaxSpanBytes = 256 * 1024;

}  // namespace

FunctionNodePrefetcher::FunctionNodePrefetcher(const ast::Function* function) {
    if (function == nullptr || function->name == nullptr) {
        return;
    }
    const auto first = reinterpret_cast<uintptr_t>(function->name);
    const auto last = reinterpret_cast<uintptr_t>(function);
    if (last <= first || last - first > kMaxSpanBytes) {
        return;
    }
    next_ = first & ~(kLineBytes - 1);
    end_ = last + kLineBytes;
    Ask(kLead);
}

}  // namespace kest::wgsl::resolver
