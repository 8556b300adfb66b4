// FunctionNodePrefetcher: asks for a function's syntax nodes a little ahead of a walk over them.

#include "kest/lang/wgsl/resolver/prefetch_function_nodes.h"

#include "kest/lang/wgsl/ast/function.h"
#include "kest/lang/wgsl/ast/identifier.h"

namespace kest::wgsl::resolver {
namespace {

/// The largest span fetched as one piece: a quarter of a core's second-level cache, so that the
/// function's nodes stay there while the pass works through them.
constexpr uintptr_t kMaxSpanBytes = 256 * 1024;

/// How far the nodes of one arena block reach: a block holds 64 KiB of objects.
constexpr uintptr_t kBlockReach = 64 * 1024;

/// How far before a node met outside the piece the next piece starts: the walk meets a statement
/// before the operands made ahead of it.
constexpr uintptr_t kBackOff = 2 * 1024;

}  // namespace

FunctionNodePrefetcher::FunctionNodePrefetcher(const ast::Function* function) {
    if (function == nullptr || function->name == nullptr) {
        return;
    }
    const auto first = reinterpret_cast<uintptr_t>(function->name);
    const auto last = reinterpret_cast<uintptr_t>(function);
    last_ = last;
    // When the nodes go on in another block, this piece reaches to the end of the name's block
    // at most.
    const uintptr_t end =
        last > first && last - first <= kMaxSpanBytes ? last + kLineBytes : first + kBlockReach;
    StartPiece(first & ~(kLineBytes - 1), end);
}

void FunctionNodePrefetcher::StartPiece(uintptr_t begin, uintptr_t end) {
    cursor_.Reset(begin, end);
    piece_begin_ = begin;
    piece_size_ = end - begin;
    cursor_.Ask<kLead>();
}

void FunctionNodePrefetcher::Follow(uintptr_t address) {
    const uintptr_t line = address & ~(kLineBytes - 1);
    StartPiece(line > kBackOff ? line - kBackOff : 0,
               address <= last_ && last_ - address <= kBlockReach ? last_ + kLineBytes
                                                                  : address + kBlockReach);
}

}  // namespace kest::wgsl::resolver
