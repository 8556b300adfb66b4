// FunctionNodePrefetcher: asks for a function's syntax nodes a little ahead of a walk over them.

#ifndef SRC_KEST_LANG_WGSL_RESOLVER_PREFETCH_FUNCTION_NODES_H_
#define SRC_KEST_LANG_WGSL_RESOLVER_PREFETCH_FUNCTION_NODES_H_

#include <cstdint>

namespace kest::ast {
class Function;
}  // namespace kest::ast

namespace kest::wgsl::resolver {

/// Asks the memory system for the syntax nodes of a function ahead of a pass that walks them. A
/// large module's tree is far bigger than the caches, and a walk that meets each node by
/// following a pointer waits for memory at every one of them; asked for ahead, the lines arrive
/// while the walk works. The reader and the clone context make a function's nodes one after the
/// other in the builder's arena, its name first and the function itself last, so the span between
/// those two holds them, and a walk meets them in about that order: the lines are asked for a
/// few at a time as the walk goes (asked for all at once, a long span loses part of the requests).
/// A span that is not of that shape, or too big to stay in the caches, is left alone. Only a
/// hint: nothing is read, and no result depends on it.
class FunctionNodePrefetcher {
  public:
    /// Asks for the first lines of `function`'s span.
    explicit FunctionNodePrefetcher(const ast::Function* function);

    /// Asks for the next lines; called for each node that the walk meets.
    void Step() { Ask(kLinesPerStep); }

  private:
    /// The lines asked for at the start, and at each step: a function's span has about two lines
    /// for each node that a pass visits.
    static constexpr uint32_t kLead = 16;
    static constexpr uint32_t kLinesPerStep = 3;
    static constexpr uintptr_t kLineBytes = 64;

    void Ask(uint32_t lines) {
        for (uint32_t i = 0; i < lines && next_ < end_; i++) {
            // For reading, into every cache level.
            __builtin_prefetch(reinterpret_cast<const void*>(next_), 0, 3);
            next_ += kLineBytes;
        }
    }

    uintptr_t next_ = 0;
    uintptr_t end_ = 0;
};

}  // namespace kest::wgsl::resolver

#endif  // SRC_KEST_LANG_WGSL_RESOLVER_PREFETCH_FUNCTION_NODES_H_
