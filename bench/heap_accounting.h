// The live and peak heap bytes of a benchmark program that links heap_accounting.cc, which
// replaces the global operator new and delete to count them.

#ifndef BENCH_HEAP_ACCOUNTING_H_
#define BENCH_HEAP_ACCOUNTING_H_

#include <cstdint>

namespace vorn::bench {

/// The bytes allocated through operator new and not yet deleted.
int64_t LiveHeapBytes();

/// The most `LiveHeapBytes()` has been since the last `ResetPeakHeapBytes()`.
int64_t PeakHeapBytes();

/// Starts a new peak from the bytes live now.
void ResetPeakHeapBytes();

/// The peak of live heap bytes from its construction on, above what was live then.
class PeakHeap {
  public:
    PeakHeap() : before_(LiveHeapBytes()) { ResetPeakHeapBytes(); }
    /// The peak so far, less what was live at construction.
    int64_t Bytes() const { return PeakHeapBytes() - before_; }
    /// What is still live, less what was live at construction.
    int64_t KeptBytes() const { return LiveHeapBytes() - before_; }

  private:
    int64_t before_;
};

}  // namespace vorn::bench

#endif  // BENCH_HEAP_ACCOUNTING_H_
