// BlockPool: the store of arena blocks that programs hand back for the next one to use.
#ifndef SRC_KEST_UTILS_MEMORY_BLOCK_POOL_H_
#define SRC_KEST_UTILS_MEMORY_BLOCK_POOL_H_

#include <cstddef>

namespace kest {

/// Every arena of the compiler (the block allocators of syntax and semantic nodes, the name
/// storage of symbol tables) takes its blocks from here and gives them back here when it is
/// reset, so that compiling one shader after another reuses the same memory instead of having
/// the system map, clear and unmap it for every program. A block has a 16-byte header and
/// storage of a power of two from kSmallestStorage (the first blocks of an arena) up to the
/// standard kStandardStorage; each size is kept apart. The pool keeps at most kMaxPooledBytes of
/// blocks; past that, given blocks are freed. Safe to use from several threads at once.
///
/// In builds with the address sanitizer the pool keeps nothing, so that a use of a freed node is
/// still caught.
class BlockPool {
  public:
    static constexpr size_t kHeaderBytes = 16;
    static constexpr size_t kSmallestStorage = 1024;
    static constexpr size_t kStandardStorage = 64 * 1024;
    /// The size of a standard block: the header and 64 KiB of storage.
    static constexpr size_t kBlockBytes = kHeaderBytes + kStandardStorage;
    /// The most the pool keeps.
    static constexpr size_t kMaxPooledBytes = size_t{64} << 20;

    /// A block of kHeaderBytes + `storage` bytes, aligned as operator new aligns: a pooled one,
    /// or a new one. Only storage of a power of two from kSmallestStorage to kStandardStorage is
    /// pooled; a block of any other size is always new, and Give frees it.
    static void* Take(size_t storage = kStandardStorage);

    /// Hands back a block that Take(`storage`) gave.
    static void Give(void* block, size_t storage = kStandardStorage);

    /// The number of blocks, of every size, the pool holds now.
    static size_t PooledBlocks();

    /// Frees every pooled block.
    static void Trim();
};

}  // namespace kest

#endif  // SRC_KEST_UTILS_MEMORY_BLOCK_POOL_H_
