// Heap accounting for the benchmarks that report memory: every allocation of the program goes
// through these replacements of the global operator new and delete.

#include "heap_accounting.h"

#include <malloc.h>

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

namespace {

// Replaces the global allocation operators with versions that keep a running count of live heap
// bytes and the highest count reached. The new forms go through CountedAllocate and the delete
// forms through CountedFree, which share these two atomics. The functions in vorn::bench read the
// counters or restart the peak from the live count.
std::atomic<int64_t> g_live_bytes{0};
std::atomic<int64_t> g_peak_bytes{0};

void* CountedAllocate(size_t size, size_t alignment) {
    // aligned_alloc gets a size rounded up to a multiple of the alignment: 100 bytes at alignment
    // 64 become 128.
    void* memory =
        alignment <= __STDCPP_DEFAULT_NEW_ALIGNMENT__
            ? std::malloc(size == 0 ? 1 : size)
            : std::aligned_alloc(alignment, (size + alignment - 1) / alignment * alignment);
    if (memory == nullptr) {
        throw std::bad_alloc();
    }
    // Counts the block's usable size, which can exceed the request, because CountedFree can ask
    // for the same number without a stored header.
    const auto usable = static_cast<int64_t>(malloc_usable_size(memory));
    const int64_t live = g_live_bytes.fetch_add(usable, std::memory_order_relaxed) + usable;
    int64_t peak = g_peak_bytes.load(std::memory_order_relaxed);
    // A failed exchange reloads peak: with live 300 and peak 200, another thread storing 350 ends
    // the loop and its higher value stays.
    while (live > peak && !g_peak_bytes.compare_exchange_weak(peak, live)) {
    }
    return memory;
}

void CountedFree(void* memory) {
    if (memory != nullptr) {
        // The size must be read before the free, while the block is still valid.
        g_live_bytes.fetch_sub(static_cast<int64_t>(malloc_usable_size(memory)),
                               std::memory_order_relaxed);
        std::free(memory);
    }
}

}  // namespace

namespace vorn::bench {

int64_t LiveHeapBytes() {
    return g_live_bytes.load();
}

int64_t PeakHeapBytes() {
    return g_peak_bytes.load();
}

void ResetPeakHeapBytes() {
    g_peak_bytes.store(g_live_bytes.load());
}

}  // namespace vorn::bench

void* operator new(size_t size) {
    // Alignment 0 selects the malloc branch.
    return CountedAllocate(size, 0);
}
void* operator new[](size_t size) {
    return CountedAllocate(size, 0);
}
void* operator new(size_t size, std::align_val_t alignment) {
    return CountedAllocate(size, static_cast<size_t>(alignment));
}
void* operator new[](size_t size, std::align_val_t alignment) {
    return CountedAllocate(size, static_cast<size_t>(alignment));
}
void operator delete(void* memory) noexcept {
    CountedFree(memory);
}
void operator delete[](void* memory) noexcept {
    CountedFree(memory);
}
// The size passed in is ignored, since the count is in usable bytes.
void operator delete(void* memory, size_t) noexcept {
    CountedFree(memory);
}
void operator delete[](void* memory, size_t) noexcept {
    CountedFree(memory);
}
void operator delete(void* memory, std::align_val_t) noexcept {
    CountedFree(memory);
}
void operator delete[](void* memory, std::align_val_t) noexcept {
    CountedFree(memory);
}
void operator delete(void* memory, size_t, std::align_val_t) noexcept {
    CountedFree(memory);
}
void operator delete[](void* memory, size_t, std::align_val_t) noexcept {
    CountedFree(memory);
}
