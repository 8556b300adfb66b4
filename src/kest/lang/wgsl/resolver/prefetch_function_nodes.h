// FunctionNodePrefetcher: asks for a function's syntax nodes a little ahead of a walk over them.

#ifndef SRC_KEST_LANG_WGSL_RESOLVER_PREFETCH_FUNCTION_NODES_H_
#define SRC_KEST_LANG_WGSL_RESOLVER_PREFETCH_FUNCTION_NODES_H_

#include <cstdint>

#include "kest/utils/memory/prefetch_cursor.h"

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
///
/// A function whose nodes did not fit in what was left of one arena block goes on in the next,
/// which may lie anywhere, below its name too (the block pool hands blocks back in any order).
/// The lines are then asked for in pieces: from the name on, as far as one block reaches, and,
/// once the walk meets a node outside the piece being fetched, from a little before that node
/// on, to the function when it lies ahead in reach, else again as far as one block reaches. A
/// walk that reports no nodes only follows the first piece. Only a hint: nothing is read, and no
/// result depends on it.
class FunctionNodePrefetcher {
  public:
    /// Asks for nothing.
    FunctionNodePrefetcher() = default;

    /// Asks for the first lines of `function`'s span.
    explicit FunctionNodePrefetcher(const ast::Function* function);

    /// Asks for the next lines; called for each node that the walk meets.
    void Step() { cursor_.Ask<kLinesPerStep>(); }

    /// As Step(), with the (non-null) node the walk met: a node outside the piece being fetched
    /// moves the fetching to it.
    void Step(const void* node) {
        if (reinterpret_cast<uintptr_t>(node) - piece_begin_ >= piece_size_) [[unlikely]] {
            Follow(reinterpret_cast<uintptr_t>(node));
        }
        cursor_.Ask<kLinesPerStep>();
    }

  private:
    /// The lines asked for at the start, and at each step: a function's span has about two lines
    /// for each node that a pass visits.
    static constexpr uint32_t kLead = 16;
    static constexpr uint32_t kLinesPerStep = 3;
    static constexpr uintptr_t kLineBytes = PrefetchCursor::kLineBytes;

    /// Fetches the piece from `begin`, a line's start, to `end`, and asks for its first lines.
    void StartPiece(uintptr_t begin, uintptr_t end);

    /// Starts a new piece at `address`, the node the walk met outside the last one.
    [[gnu::noinline]] void Follow(uintptr_t address);

    PrefetchCursor cursor_;
    /// The piece being fetched, which the nodes the walk meets are expected in: every address
    /// while nothing is fetched.
    uintptr_t piece_begin_ = 0;
    uintptr_t piece_size_ = ~uintptr_t{0};
    /// The function itself, the last of its nodes; zero while nothing is fetched.
    uintptr_t last_ = 0;
};

}  // namespace kest::wgsl::resolver

#endif  // SRC_KEST_LANG_WGSL_RESOLVER_PREFETCH_FUNCTION_NODES_H_
