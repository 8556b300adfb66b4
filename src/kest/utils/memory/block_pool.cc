// BlockPool: the store of arena blocks that programs hand back for the next one to use.
#include "kest/utils/memory/block_pool.h"

#include <bit>
#include <mutex>
#include <new>

#include "kest/utils/memory/sanitizers.h"

namespace kest {
namespace {

constexpr bool kPooling = !KEST_ADDRESS_SANITIZER;

/// The sizes kept apart: 1, 2, 4, 8, 16, 32 and 64 KiB of storage.
constexpr size_t kSizeCount = std::countr_zero(BlockPool::kStandardStorage) -
                              std::countr_zero(BlockPool::kSmallestStorage) + 1;

/// A pooled block; its first bytes link it to the next of its size.
struct FreeBlock {
    FreeBlock* next;
};

struct Pool {
    std::mutex mutex;
    FreeBlock* first[kSizeCount] = {};
    size_t count = 0;
    size_t bytes = 0;
};

/// Never destroyed, so that arenas freed during the program's exit still find it.
Pool& ThePool() {
    static Pool* pool = new Pool;
    return *pool;
}

/// The list of blocks with `storage` bytes, or kSizeCount for a size the pool does not keep. Unused
/// under AddressSanitizer, where nothing is pooled.
[[maybe_unused]] size_t SizeIndex(size_t storage) {
    if (storage < BlockPool::kSmallestStorage || storage > BlockPool::kStandardStorage ||
        !std::has_single_bit(storage)) {
        return kSizeCount;
    }
    return static_cast<size_t>(std::countr_zero(storage) -
                               std::countr_zero(BlockPool::kSmallestStorage));
}

}  // namespace

void* BlockPool::Take(size_t storage) {
    if constexpr (kPooling) {
        const size_t index = SizeIndex(storage);
        if (index < kSizeCount) {
            Pool& pool = ThePool();
            std::lock_guard<std::mutex> lock(pool.mutex);
            if (FreeBlock* block = pool.first[index]) {
                pool.first[index] = block->next;
                pool.count--;
                pool.bytes -= kHeaderBytes + storage;
                return block;
            }
        }
    }
    return ::operator new(kHeaderBytes + storage);
}

void BlockPool::Give(void* block, size_t storage) {
    if (block == nullptr) {
        return;
    }
    if constexpr (kPooling) {
        const size_t index = SizeIndex(storage);
        if (index < kSizeCount) {
            Pool& pool = ThePool();
            std::lock_guard<std::mutex> lock(pool.mutex);
            if (pool.bytes + kHeaderBytes + storage <= kMaxPooledBytes) {
                pool.first[index] = new (block) FreeBlock{pool.first[index]};
                pool.count++;
                pool.bytes += kHeaderBytes + storage;
                return;
            }
        }
    }
    ::operator delete(block);
}

size_t BlockPool::PooledBlocks() {
    Pool& pool = ThePool();
    std::lock_guard<std::mutex> lock(pool.mutex);
    return pool.count;
}

void BlockPool::Trim() {
    Pool& pool = ThePool();
    FreeBlock* lists[kSizeCount] = {};
    {
        std::lock_guard<std::mutex> lock(pool.mutex);
        for (size_t i = 0; i < kSizeCount; i++) {
            lists[i] = pool.first[i];
            pool.first[i] = nullptr;
        }
        pool.count = 0;
        pool.bytes = 0;
    }
    for (FreeBlock* first : lists) {
        while (first != nullptr) {
            FreeBlock* next = first->next;
            ::operator delete(static_cast<void*>(first));
            first = next;
        }
    }
}

}  // namespace kest
