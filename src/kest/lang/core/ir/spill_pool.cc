// ir::SpillPool: lists of freed small blocks, one set per thread.

#include "kest/lang/core/ir/spill_pool.h"

#include <new>

#include "kest/utils/memory/sanitizers.h"

namespace kest::core::ir {

namespace {

/// The sizes kept: every multiple of 8 bytes up to 256, the sizes the lists take (a use is 16
/// bytes, an operand 12, a heap header 8 or 16), so that no block is larger than asked for; and
/// above that every multiple of 128 bytes up to 4 KiB, which the use arrays of the values used
/// most (96 bytes doubled) are, and a larger operand or result list is rounded up to.
constexpr size_t kGranule = 8;
constexpr size_t kSmallBytes = 256;
constexpr size_t kSmallClasses = kSmallBytes / kGranule;
constexpr size_t kLargeGranule = 128;
constexpr size_t kLargestBytes = 4096;
constexpr size_t kClasses = kSmallClasses + (kLargestBytes - kSmallBytes) / kLargeGranule;
/// The most bytes the lists of a thread keep together.
constexpr size_t kMostKeptBytes = size_t{4} << 20;

/// Set when the thread's lists are gone: a module destroyed later in the thread's end (one held
/// by a static object, whose destruction follows that of the thread's objects) frees its blocks
/// to the general-purpose allocator. Trivially destructible, so it lasts to the thread's end.
thread_local bool lists_gone = false;

/// A freed block, linked through its first bytes.
struct FreeBlock {
    FreeBlock* next;
};

struct Lists {
    FreeBlock* head[kClasses] = {};
    size_t kept_bytes = 0;

    Lists() = default;
    Lists(const Lists&) = delete;
    Lists& operator=(const Lists&) = delete;
    ~Lists() {
        for (FreeBlock*& list : head) {
            while (list != nullptr) {
                FreeBlock* next = list->next;
                ::operator delete(static_cast<void*>(list));
                list = next;
            }
        }
        lists_gone = true;
    }
};

// Under AddressSanitizer nothing is pooled, so that it sees every block: the helpers below then go
// unused.

/// The class of the blocks that hold `bytes`, each of the class's size; kClasses above the
/// largest.
[[maybe_unused]] size_t ClassOf(size_t bytes) {
    if (bytes > kLargestBytes) {
        return kClasses;
    }
    if (bytes > kSmallBytes) {
        return kSmallClasses + (bytes - kSmallBytes - 1) / kLargeGranule;
    }
    return bytes <= kGranule ? 0 : (bytes - 1) / kGranule;
}

/// The size of the blocks of class `kind`.
[[maybe_unused]] size_t BytesOf(size_t kind) {
    if (kind >= kSmallClasses) {
        return kSmallBytes + (kind - kSmallClasses + 1) * kLargeGranule;
    }
    return (kind + 1) * kGranule;
}
static_assert(kSmallClasses + (kLargestBytes - kSmallBytes) / kLargeGranule == kClasses);

/// The lists of the thread; null once they are gone.
[[maybe_unused]] Lists* ThreadLists() {
    if (lists_gone) [[unlikely]] {
        return nullptr;
    }
    thread_local Lists lists;
    return &lists;
}

}  // namespace

void* SpillPool::Allocate(size_t bytes) {
    if constexpr (!KEST_ADDRESS_SANITIZER) {
        const size_t kind = ClassOf(bytes);
        if (kind < kClasses) {
            Lists* lists = ThreadLists();
            if (FreeBlock* block = lists != nullptr ? lists->head[kind] : nullptr) {
                lists->head[kind] = block->next;
                lists->kept_bytes -= BytesOf(kind);
                // The block's bytes are the caller's again, for objects of its own: its link
                // ends with the array of bytes that starts there.
                return new (block) std::byte[bytes];
            }
            // Of the class's size, so that the class's list may keep it later.
            return ::operator new(BytesOf(kind));
        }
    }
    return ::operator new(bytes);
}

void SpillPool::Free(void* block, size_t bytes) {
    if (block == nullptr) {
        return;
    }
    if constexpr (!KEST_ADDRESS_SANITIZER) {
        const size_t kind = ClassOf(bytes);
        if (kind < kClasses) {
            Lists* lists = ThreadLists();
            if (lists != nullptr && lists->kept_bytes + BytesOf(kind) <= kMostKeptBytes) {
                lists->head[kind] = new (block) FreeBlock{lists->head[kind]};
                lists->kept_bytes += BytesOf(kind);
                return;
            }
        }
    }
    ::operator delete(block);
}

}  // namespace kest::core::ir
