// FailingAllocation: fails one chosen allocation of a test binary whose operator new and delete
// KEST_REPLACE_OPERATOR_NEW_FOR_TESTING replaces, for tests of what running out of memory does.

#ifndef SRC_KEST_UTILS_MEMORY_FAILING_ALLOCATIONS_FOR_TESTING_H_
#define SRC_KEST_UTILS_MEMORY_FAILING_ALLOCATIONS_FOR_TESTING_H_

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>

#include "kest/utils/memory/sanitizers.h"

#if KEST_ADDRESS_SANITIZER
#include <sanitizer/lsan_interface.h>
#endif

namespace kest::test {

/// Answers, on the thread that allocates, whether the allocation of `size` bytes counts.
using AllocationFilter = bool (*)(std::size_t size);

namespace failing_allocations_detail {

inline std::atomic<bool> armed{false};
inline std::atomic<AllocationFilter> filter{nullptr};
inline std::atomic<uint64_t> counted{0};
inline std::atomic<uint64_t> fail_at{0};
inline std::atomic<bool> failed{false};
inline std::atomic<bool> failed_without_throwing{false};
inline std::atomic<bool> leaks_unreported{false};
// The thread of the FailingAllocation that counts without a filter.
inline thread_local bool counts_here = false;

/// What becomes of the allocation being made.
enum class Fate { Uncounted, Counted, Fails };

/// Counts the allocation of `size` bytes being made when it counts. `throws`: it is of a form
/// that throws.
inline Fate FateOfAllocation(std::size_t size, bool throws) {
    if (!armed.load(std::memory_order_relaxed)) {
        return Fate::Uncounted;
    }
    const AllocationFilter accepts = filter.load(std::memory_order_relaxed);
    if (!(accepts != nullptr ? accepts(size) : counts_here)) {
        return Fate::Uncounted;
    }
    if (counted.fetch_add(1, std::memory_order_relaxed) !=
        fail_at.load(std::memory_order_relaxed)) {
        return Fate::Counted;
    }
    failed.store(true, std::memory_order_relaxed);
    failed_without_throwing.store(!throws, std::memory_order_relaxed);
    return Fate::Fails;
}

// Out of line, so that the compiler does not pair the operators' blocks with malloc and free.
[[gnu::noinline]] inline void* Allocate(std::size_t size, bool throws) {
    const Fate fate = FateOfAllocation(size, throws);
    if (fate == Fate::Fails) {
        return nullptr;
    }
    void* block = std::malloc(size != 0 ? size : 1);
#if KEST_ADDRESS_SANITIZER
    if (fate == Fate::Counted && block != nullptr &&
        leaks_unreported.load(std::memory_order_relaxed)) {
        __lsan_ignore_object(block);
    }
#endif
    return block;
}

[[gnu::noinline]] inline void Free(void* block) {
    std::free(block);
}

}  // namespace failing_allocations_detail

/// From its construction to its destruction, numbers from 0 the allocations that `filter` accepts
/// (with none, those of the thread that made it), and makes the one numbered `index` fail:
/// operator new throws std::bad_alloc, its nothrow form returns null. The aligned forms of the
/// operator do not count, nor, under AddressSanitizer, the array forms. One lives at a time in a
/// process; the binary must replace its operator new and delete with
/// KEST_REPLACE_OPERATOR_NEW_FOR_TESTING.
class FailingAllocation {
  public:
    /// No allocation fails: the count alone.
    static constexpr uint64_t kNone = UINT64_MAX;

    explicit FailingAllocation(uint64_t index, AllocationFilter filter = nullptr) {
        using namespace failing_allocations_detail;
        counts_here = filter == nullptr;
        counted.store(0, std::memory_order_relaxed);
        fail_at.store(index, std::memory_order_relaxed);
        failed.store(false, std::memory_order_relaxed);
        failed_without_throwing.store(false, std::memory_order_relaxed);
        leaks_unreported.store(false, std::memory_order_relaxed);
        failing_allocations_detail::filter.store(filter, std::memory_order_relaxed);
        armed.store(true, std::memory_order_seq_cst);
    }
    ~FailingAllocation() {
        failing_allocations_detail::armed.store(false, std::memory_order_seq_cst);
        failing_allocations_detail::counts_here = false;
    }
    FailingAllocation(const FailingAllocation&) = delete;
    FailingAllocation& operator=(const FailingAllocation&) = delete;

    /// From now, under LeakSanitizer, what the counted allocations leak is not reported: for
    /// code built without exceptions (SPIRV-Tools, glslang), whose frames an exception leaves
    /// without their destructors, so that what they owned leaks.
    void LeaveLeaksUnreported() {
        failing_allocations_detail::leaks_unreported.store(true, std::memory_order_relaxed);
    }

    /// The allocations counted so far.
    uint64_t Counted() const {
        return failing_allocations_detail::counted.load(std::memory_order_relaxed);
    }
    /// Whether the allocation numbered `index` was made, and failed.
    bool Failed() const {
        return failing_allocations_detail::failed.load(std::memory_order_relaxed);
    }
    /// Whether the allocation that failed was of the nothrow form, whose callers expect it to fail
    /// and go on without the memory (the standard library's stable sorts, for one).
    bool FailedWithoutThrowing() const {
        return failing_allocations_detail::failed_without_throwing.load(std::memory_order_relaxed);
    }
};

}  // namespace kest::test

/// Replaces the scalar forms of operator new and delete of the binary, on top of malloc and free,
/// with ones that FailingAllocation can fail; the array forms of the standard library call them.
/// (Under AddressSanitizer the array forms stay its own, and it still tells them from these.)
/// Write it once in one file of a test binary, at namespace scope.
#define KEST_REPLACE_OPERATOR_NEW_FOR_TESTING()                                             \
    void* operator new(std::size_t size) {                                                  \
        if (void* block = ::kest::test::failing_allocations_detail::Allocate(size, true)) { \
            return block;                                                                   \
        }                                                                                   \
        throw std::bad_alloc();                                                             \
    }                                                                                       \
    void* operator new(std::size_t size, const std::nothrow_t&) noexcept {                  \
        return ::kest::test::failing_allocations_detail::Allocate(size, false);             \
    }                                                                                       \
    void operator delete(void* block) noexcept {                                            \
        ::kest::test::failing_allocations_detail::Free(block);                              \
    }                                                                                       \
    void operator delete(void* block, std::size_t) noexcept {                               \
        ::kest::test::failing_allocations_detail::Free(block);                              \
    }                                                                                       \
    void operator delete(void* block, const std::nothrow_t&) noexcept {                     \
        ::kest::test::failing_allocations_detail::Free(block);                              \
    }

#endif  // SRC_KEST_UTILS_MEMORY_FAILING_ALLOCATIONS_FOR_TESTING_H_
