// NodeOrigins: taking and giving back entries under the table's lock, and the later chunks.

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

}  // namespace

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
    entry->next_free = table.free_head;
    table.free_head = origin;
    table.in_use--;
}

size_t NodeOrigins::InUse() {
    Table& table = TheTable();
    std::lock_guard<std::mutex> lock(table.mutex);
    return table.in_use;
}

}  // namespace kest::ast
