// NodeOrigins: the process-wide table of the (generation, file) pairs that syntax nodes come from.

#ifndef SRC_KEST_LANG_WGSL_AST_NODE_ORIGINS_H_
#define SRC_KEST_LANG_WGSL_AST_NODE_ORIGINS_H_

#include <cstddef>
#include <cstdint>

#include "kest/utils/diagnostic/source.h"
#include "kest/utils/symbol/generation_id.h"

namespace kest::ast {

/// The (generation, file) pairs that syntax nodes come from, each node keeping the 4-byte index
/// of its pair, its origin, instead of the pair itself: 8 bytes less on every node. A builder
/// takes an entry for each file its nodes point at, and the first module of its arena owns the
/// entries and gives them back when the arena is emptied, so the table holds only the origins of
/// the arenas alive. Entry 0, the invalid generation without a file, is always there.
///
/// An entry also keeps the ranges that its nodes cannot hold in their own 8 bytes (see
/// NodeRange), and the children that its nodes cannot reach in their own 4 bytes (see
/// NodeChild), which go back with it.
///
/// Entries are taken and given back under a lock, from any thread; reading one takes none: a
/// reader reaches an index only through a node made after its entry was written, and the entry
/// stays as it is for as long as any node of it lives. Kept ranges and children are added under
/// the lock too and read without it, for the same reason.
class NodeOrigins {
  public:
    class KeptRanges;
    class KeptNodes;

    struct Entry {
        GenerationID generation;
        /// While the entry is free: the next free entry, or 0 for none.
        uint32_t next_free = 0;
        const Source::File* file = nullptr;
        /// The ranges kept for nodes of the entry; null until the first.
        KeptRanges* kept_ranges = nullptr;
        /// The children kept for nodes of the entry; null until the first.
        KeptNodes* kept_nodes = nullptr;
    };

    /// The origin of nodes that belong to no generation and point at no file.
    static constexpr uint32_t kNone = 0;

    /// The entry of `origin`. Inline: generation checks and source reads go through it.
    static const Entry& Get(uint32_t origin) {
        if (origin < kFirstChunkSize) [[likely]] {
            return first_chunk_[origin];
        }
        return GetLater(origin);
    }

    /// A new entry for `generation` and `file`, to be given back once no node of it lives.
    static uint32_t Take(GenerationID generation, const Source::File* file);

    /// Makes `origin` free for another Take, with the ranges kept for it. Giving back kNone does
    /// nothing.
    static void Give(uint32_t origin);

    /// Keeps `range` for a node of `origin` that cannot hold it; the index to read it back with.
    /// The ranges kept for kNone, which is never given back, stay for the life of the process.
    static uint32_t KeepRange(uint32_t origin, const Source::Range& range);

    /// The range kept at `index` for a node of `origin`.
    static const Source::Range& KeptRange(uint32_t origin, uint32_t index);

    /// Keeps `child` for a node of `origin` that cannot reach it; the index to read it back with.
    static uint32_t KeepNode(uint32_t origin, const void* child);

    /// The child kept at `index` for a node of `origin`.
    static const void* KeptNode(uint32_t origin, uint32_t index);

    /// The number of entries taken and not given back, kNone excluded.
    static size_t InUse();

    /// The entries of the first chunk, which the programs of an ordinary process fit in, live in
    /// static storage, so that reading one is a compare and a load; later chunks, each twice the
    /// size of the one before, are allocated as the table grows and kept.
    static constexpr uint32_t kFirstChunkBits = 8;
    static constexpr uint32_t kFirstChunkSize = uint32_t{1} << kFirstChunkBits;

  private:
    [[gnu::noinline]] static const Entry& GetLater(uint32_t origin);
    /// The entry of `origin`, to change under the table's lock.
    static Entry& EntryUnderLock(uint32_t origin);

    static Entry first_chunk_[kFirstChunkSize];
};

}  // namespace kest::ast

#endif  // SRC_KEST_LANG_WGSL_AST_NODE_ORIGINS_H_
