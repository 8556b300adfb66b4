// For the tests of the compiler running out of memory through the runtime: FailingCompilerCalls,
// which fails one chosen allocation of the compiler's calls, or of the large ones made outside
// them, and tells where each call began, and OneCompilerThread, which runs them all on one thread.

#ifndef SRC_VORN_NATIVE_FAILING_COMPILER_CALLS_FOR_TESTING_H_
#define SRC_VORN_NATIVE_FAILING_COMPILER_CALLS_FOR_TESTING_H_

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "kest/utils/memory/failing_allocations_for_testing.h"
#include "vorn/native/kest_utils.h"
#include "vorn/platform/compiler_thread.h"
#include "vorn/platform/d3d_standin/hlsl_check.h"

namespace vorn::native::testing_utils {

/// The allocations that a FailingCompilerCalls numbers.
enum class CountedAllocations {
    /// Those made inside the compiler's calls.
    InCompilerCalls,
    /// Those of kLargeAllocation bytes or more made outside them, on any thread: the copies of a
    /// shader, its reflection, the keys and blobs of what it compiles to, which grow with it.
    LargeOutsideCompilerCalls,
};

inline constexpr size_t kLargeAllocation = size_t{64} << 10;

namespace failing_compiler_calls_detail {

inline thread_local bool in_compiler_calls = false;
inline std::atomic<kest::test::FailingAllocation*> counting{nullptr};
inline std::vector<uint64_t> call_starts;

inline void Observe(bool begins) {
    in_compiler_calls = begins;
    kest::test::FailingAllocation* allocation = counting.load();
    // Reserved ahead: the observer runs inside the calls, where every allocation counts.
    if (begins && allocation != nullptr && call_starts.size() < call_starts.capacity()) {
        call_starts.push_back(allocation->Counted());
    }
}

// The stand-in's HLSL check runs on a thread of its own, inside the calls that asked for it.
inline void ObserveCheckThread(bool begins) {
    in_compiler_calls = begins;
}

inline bool InCompilerCalls(size_t) {
    return in_compiler_calls;
}

inline bool LargeOutsideCompilerCalls(size_t size) {
    return !in_compiler_calls && size >= kLargeAllocation;
}

}  // namespace failing_compiler_calls_detail

/// For its life, numbers from 0 the allocations that `counted` names (those inside the compiler's
/// calls, which RunShaderCompilerCalls runs on whichever thread, or the large ones outside them),
/// fails the one numbered `index` as kest::test::FailingAllocation does, and notes where each
/// outermost call began. One lives at a time, in a binary that replaces its operator new with
/// KEST_REPLACE_OPERATOR_NEW_FOR_TESTING.
class FailingCompilerCalls {
  public:
    explicit FailingCompilerCalls(uint64_t index,
                                  CountedAllocations counted = CountedAllocations::InCompilerCalls)
        : allocation_(index,
                      counted == CountedAllocations::InCompilerCalls
                          ? &failing_compiler_calls_detail::InCompilerCalls
                          : &failing_compiler_calls_detail::LargeOutsideCompilerCalls) {
        failing_compiler_calls_detail::call_starts.clear();
        failing_compiler_calls_detail::call_starts.reserve(64);
        failing_compiler_calls_detail::counting.store(&allocation_);
        ObserveShaderCompilerCallsForTesting(&failing_compiler_calls_detail::Observe);
        platform::d3d_standin::ObserveCheckThreadsForTesting(
            &failing_compiler_calls_detail::ObserveCheckThread);
    }
    ~FailingCompilerCalls() {
        platform::d3d_standin::ObserveCheckThreadsForTesting(nullptr);
        ObserveShaderCompilerCallsForTesting(nullptr);
        failing_compiler_calls_detail::counting.store(nullptr);
    }
    FailingCompilerCalls(const FailingCompilerCalls&) = delete;
    FailingCompilerCalls& operator=(const FailingCompilerCalls&) = delete;

    /// See kest::test::FailingAllocation::LeaveLeaksUnreported.
    void LeaveLeaksUnreported() { allocation_.LeaveLeaksUnreported(); }

    uint64_t Counted() const { return allocation_.Counted(); }
    bool Failed() const { return allocation_.Failed(); }
    bool FailedWithoutThrowing() const { return allocation_.FailedWithoutThrowing(); }
    /// For each call that began so far, the allocations counted before it.
    const std::vector<uint64_t>& CallStarts() const {
        return failing_compiler_calls_detail::call_starts;
    }

  private:
    kest::test::FailingAllocation allocation_;
};

/// The compiler's threads, for its life: one thread of a set of its own, which runs every compile
/// that a caller hands over, so that the same creation allocates the same each time.
class OneCompilerThread {
  public:
    OneCompilerThread() { platform::CompilerThreads::SetForTesting(&threads_); }
    ~OneCompilerThread() { platform::CompilerThreads::SetForTesting(nullptr); }
    OneCompilerThread(const OneCompilerThread&) = delete;
    OneCompilerThread& operator=(const OneCompilerThread&) = delete;

  private:
    platform::CompilerThreads threads_{1};
};

}  // namespace vorn::native::testing_utils

#endif  // SRC_VORN_NATIVE_FAILING_COMPILER_CALLS_FOR_TESTING_H_
