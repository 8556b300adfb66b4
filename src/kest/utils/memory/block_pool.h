// BlockPool: the store of standard arena blocks that programs hand back for the next one to use.
#ifndef SRC_KEST_UTILS_MEMORY_BLOCK_POOL_H_
#define SRC_KEST_UTILS_MEMORY_BLOCK_POOL_H_

#include <cstddef>

namespace kest {

/// Every arena of the compiler (the block allocators of syntax and semantic nodes, the name
/// storage of symbol tables) takes its standard blocks from here and gives them back here when it
/// is reset, so that compiling one shader after another reuses the same memory instead of having
/// the system map, clear and unmap it for every program. The pool keeps at most kMaxPooledBytes
/// of blocks; past that, given blocks are freed. Safe to use from several threads at once.
///
/// In builds with the address sanitizer the pool keeps nothing, so that a use of a freed node is
/// still caught.
class BlockPool {
  public:
    /// The size of a standard block: a 16-byte header and 64 KiB of storage.
    static constexpr size_t kBlockBytes = 16 + 64 * 1024;
    /// The most the pool keeps.
    static constexpr size_t kMaxPooledBytes = size_t{64} << 20;

    /// A block of kBlockBytes bytes, aligned as operator new aligns: a pooled one, or a new one.
    static void* Take();

    /// Hands back a block that Take() gave.
    static void Give(void* block);

    /// The number of blocks the pool holds now.
    static size_t PooledBlocks();

    /// Frees every pooled block.
    static void Trim();
};

}  // namespace kest

#endif  // SRC_KEST_UTILS_MEMORY_BLOCK_POOL_H_
