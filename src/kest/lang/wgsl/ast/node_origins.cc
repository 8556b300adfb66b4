// NodeOrigins: taking and giving back entries under the table's lock, the later chunks, and the
// ranges and children kept for the nodes of an entry.

#include "kest/lang/wgsl/ast/node_origins.h"

#include <atomic>
#include <bit>
#include <mutex>

#include "kest/utils/ice/ice.h"

namespace kest::ast {

namespace {

// Chunk k (from 1) holds the origins from kFirstSize << (k - 1) up to kFirstSize << k.
constexpr uint32_t kFirstBits = NodeOrigins::kFirstChunkBits;
constexpr uint32_t kFirstSize = NodeOrigins::kFirstChunkSize;
constexpr uint32_t kLaterChunks = 32 - kFirstBits + 1;

struct Table {
    std::mutex mutex;
    /// The first free entry, or 0 for none.
    uint32_t free_head = 0;
    /// The lowest origin never taken.
    uint32_t next_unused = 1;
    size_t in_use = 0;
    /// Written under the lock; read without it by origins the reader got from a node.
    std::atomic<NodeOrigins::Entry*> later[kLaterChunks] = {};
};

Table& TheTable() {
    // Never destroyed: nodes of programs that outlive static destruction still read entries.
    static Table* table = new Table();
    return *table;
}

uint32_t ChunkOf(uint32_t origin) {
    return static_cast<uint32_t>(std::bit_width(origin >> kFirstBits));
}

uint32_t ChunkStart(uint32_t chunk) {
    return kFirstSize << (chunk - 1);
}

/// The values (ranges or children) kept for the nodes of one entry, in chunks that never move
/// once written: chunk 0 holds the first kFirstSize values, chunk k (from 1) the values from
/// kFirstSize << (k - 1) up to kFirstSize << k. Few nodes need one (a range over many lines, or
/// past the largest line or column a node holds; a child out of a node's reach), so the first
/// chunk is small.
template <typename T>
class KeptValues {
  public:
    KeptValues() = default;
    KeptValues(const KeptValues&) = delete;
    KeptValues& operator=(const KeptValues&) = delete;

    ~KeptValues() {
        for (std::atomic<T*>& chunk : chunks_) {
            delete[] chunk.load(std::memory_order_relaxed);
        }
    }

    /// Under the table's lock.
    uint32_t Add(const T& value, const char* what) {
        if (count_ == UINT32_MAX) [[unlikely]] {
            KEST_ICE << "too many " << what << " kept for one origin";
            return count_ - 1;
        }
        const uint32_t index = count_++;
        const uint32_t chunk = ChunkOfIndex(index);
        T* values = chunks_[chunk].load(std::memory_order_relaxed);
        if (values == nullptr) {
            values = new T[ChunkSize(chunk)];
            chunks_[chunk].store(values, std::memory_order_release);
        }
        values[index - ChunkBegin(chunk)] = value;
        return index;
    }

    /// Without the lock: `index` came from a node made after its value was written.
    const T& Get(uint32_t index) const {
        const uint32_t chunk = ChunkOfIndex(index);
        return chunks_[chunk].load(std::memory_order_acquire)[index - ChunkBegin(chunk)];
    }

  private:
    static constexpr uint32_t kFirstBits = 3;
    static constexpr uint32_t kChunks = 32 - kFirstBits + 1;

    static uint32_t ChunkOfIndex(uint32_t index) {
        return static_cast<uint32_t>(std::bit_width(index >> kFirstBits));
    }
    static uint32_t ChunkBegin(uint32_t chunk) {
        return chunk == 0 ? 0 : uint32_t{1} << (kFirstBits + chunk - 1);
    }
    static uint32_t ChunkSize(uint32_t chunk) {
        return chunk == 0 ? uint32_t{1} << kFirstBits : ChunkBegin(chunk);
    }

    uint32_t count_ = 0;
    std::atomic<T*> chunks_[kChunks] = {};
};

}  // namespace

class NodeOrigins::KeptRanges : public KeptValues<Source::Range> {};
class NodeOrigins::KeptNodes : public KeptValues<const void*> {};

NodeOrigins::Entry NodeOrigins::first_chunk_[kFirstChunkSize];

const NodeOrigins::Entry& NodeOrigins::GetLater(uint32_t origin) {
    const uint32_t chunk = ChunkOf(origin);
    NodeOrigins::Entry* entries = TheTable().later[chunk].load(std::memory_order_acquire);
    return entries[origin - ChunkStart(chunk)];
}

uint32_t NodeOrigins::Take(GenerationID generation, const Source::File* file) {
    Table& table = TheTable();
    std::lock_guard<std::mutex> lock(table.mutex);
    uint32_t origin = table.free_head;
    Entry* entry = nullptr;
    if (origin != kNone) {
        entry = origin < kFirstChunkSize ? &first_chunk_[origin]
                                         : const_cast<Entry*>(&GetLater(origin));
        table.free_head = entry->next_free;
    } else {
        if (table.next_unused == UINT32_MAX) [[unlikely]] {
            KEST_ICE << "every syntax node origin is in use";
            return kNone;
        }
        origin = table.next_unused++;
        if (origin < kFirstChunkSize) {
            entry = &first_chunk_[origin];
        } else {
            const uint32_t chunk = ChunkOf(origin);
            Entry* entries = table.later[chunk].load(std::memory_order_relaxed);
            if (entries == nullptr) {
                entries = new Entry[ChunkStart(chunk)];
                table.later[chunk].store(entries, std::memory_order_release);
            }
            entry = &entries[origin - ChunkStart(chunk)];
        }
    }
    entry->generation = generation;
    entry->next_free = 0;
    entry->file = file;
    entry->kept_ranges = nullptr;
    entry->kept_nodes = nullptr;
    table.in_use++;
    return origin;
}

void NodeOrigins::Give(uint32_t origin) {
    if (origin == kNone) {
        return;
    }
    Table& table = TheTable();
    std::lock_guard<std::mutex> lock(table.mutex);
    Entry* entry =
        origin < kFirstChunkSize ? &first_chunk_[origin] : const_cast<Entry*>(&GetLater(origin));
    entry->generation = GenerationID{};
    entry->file = nullptr;
    delete entry->kept_ranges;
    entry->kept_ranges = nullptr;
    delete entry->kept_nodes;
    entry->kept_nodes = nullptr;
    entry->next_free = table.free_head;
    table.free_head = origin;
    table.in_use--;
}

NodeOrigins::Entry& NodeOrigins::EntryUnderLock(uint32_t origin) {
    return origin < kFirstChunkSize ? first_chunk_[origin] : const_cast<Entry&>(GetLater(origin));
}

namespace {

/// Adds `value` to the values `kept` holds, made at the first; under the table's lock.
template <typename KEPT, typename T>
uint32_t AddKept(KEPT*& kept, const T& value, const char* what) {
    if (kept == nullptr) {
        kept = new KEPT();
    }
    return kept->Add(value, what);
}

}  // namespace

uint32_t NodeOrigins::KeepRange(uint32_t origin, const Source::Range& range) {
    std::lock_guard<std::mutex> lock(TheTable().mutex);
    return AddKept(EntryUnderLock(origin).kept_ranges, range, "node ranges");
}

const Source::Range& NodeOrigins::KeptRange(uint32_t origin, uint32_t index) {
    const KeptRanges* kept = Get(origin).kept_ranges;
    if (kept == nullptr) [[unlikely]] {
        // Only a range word made by hand, not by a builder, says it is kept for an origin that
        // keeps none.
        KEST_ICE << "node range kept for an origin that keeps none";
        static const Source::Range kNoRange;
        return kNoRange;
    }
    return kept->Get(index);
}

uint32_t NodeOrigins::KeepNode(uint32_t origin, const void* child) {
    std::lock_guard<std::mutex> lock(TheTable().mutex);
    return AddKept(EntryUnderLock(origin).kept_nodes, child, "node children");
}

const void* NodeOrigins::KeptNode(uint32_t origin, uint32_t index) {
    const KeptNodes* kept = Get(origin).kept_nodes;
    if (kept == nullptr) [[unlikely]] {
        // Only a word made by hand, not by a node's constructor, says it is kept for an origin
        // that keeps none.
        KEST_ICE << "node child kept for an origin that keeps none";
        return nullptr;
    }
    return kept->Get(index);
}

size_t NodeOrigins::InUse() {
    Table& table = TheTable();
    std::lock_guard<std::mutex> lock(table.mutex);
    return table.in_use;
}

}  // namespace kest::ast
