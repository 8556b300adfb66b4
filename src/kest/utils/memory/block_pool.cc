// BlockPool: the store of standard arena blocks that programs hand back for the next one to use.
#include "kest/utils/memory/block_pool.h"

#include <mutex>
#include <new>

#include "kest/utils/memory/sanitizers.h"

namespace kest {
namespace {

constexpr bool kPooling = !KEST_ADDRESS_SANITIZER;

/// A pooled block; its first bytes link it to the next.
struct FreeBlock {
    FreeBlock* next;
};

struct Pool {
    std::mutex mutex;
    FreeBlock* first = nullptr;
    size_t count = 0;
};

/// Never destroyed, so that arenas freed during the program's exit still find it.
Pool& ThePool() {
    static Pool* pool = new Pool;
    return *pool;
}

constexpr size_t kMaxPooledBlocks = BlockPool::kMaxPooledBytes / BlockPool::kBlockBytes;

}  // namespace

void* BlockPool::Take() {
    if constexpr (kPooling) {
        Pool& pool = ThePool();
        std::lock_guard<std::mutex> lock(pool.mutex);
        if (FreeBlock* block = pool.first) {
            pool.first = block->next;
            pool.count--;
            return block;
        }
    }
    return ::operator new(kBlockBytes);
}

void BlockPool::Give(void* block) {
    if (block == nullptr) {
        return;
    }
    if constexpr (kPooling) {
        Pool& pool = ThePool();
        std::lock_guard<std::mutex> lock(pool.mutex);
        if (pool.count < kMaxPooledBlocks) {
            pool.first = new (block) FreeBlock{pool.first};
            pool.count++;
            return;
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
    FreeBlock* first = nullptr;
    {
        std::lock_guard<std::mutex> lock(pool.mutex);
        first = pool.first;
        pool.first = nullptr;
        pool.count = 0;
    }
    while (first != nullptr) {
        FreeBlock* next = first->next;
        ::operator delete(static_cast<void*>(first));
        first = next;
    }
}

}  // namespace kest
