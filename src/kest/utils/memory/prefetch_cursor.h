// PrefetchCursor: asks for a span of memory a few cache lines at a time, ahead of a walk over it.
#ifndef SRC_KEST_UTILS_MEMORY_PREFETCH_CURSOR_H_
#define SRC_KEST_UTILS_MEMORY_PREFETCH_CURSOR_H_

#include <cstdint>

namespace kest {

/// The passes over a large program wait for memory at nearly every node they follow; asked for
/// ahead, the lines arrive while the pass works. A cursor walks a span of addresses and asks for
/// a few of its lines at each step, so that the requests keep pace with the walk (asked for all
/// at once, a long span loses part of them). Only a hint: nothing is read.
class PrefetchCursor {
  public:
    static constexpr uintptr_t kLineBytes = 64;

    /// Starts over at the line of `begin`, up to `end` rounded up to a line: the cursor moves by
    /// whole lines, so it then stops at the end exactly instead of passing it.
    void Reset(uintptr_t begin, uintptr_t end) {
        next_ = begin & ~(kLineBytes - 1);
        end_ = (end + kLineBytes - 1) & ~(kLineBytes - 1);
    }

    /// Asks for the next LINES lines, or for what is left of the span when that is less.
    template <uint32_t LINES>
    void Ask() {
        // The cursor never passes the end.
        if (end_ - next_ >= LINES * kLineBytes) [[likely]] {
            for (uint32_t i = 0; i < LINES; i++) {
                // For reading, into every cache level.
                __builtin_prefetch(reinterpret_cast<const void*>(next_ + i * kLineBytes), 0, 3);
            }
            next_ += LINES * kLineBytes;
            return;
        }
        for (; next_ < end_; next_ += kLineBytes) {
            __builtin_prefetch(reinterpret_cast<const void*>(next_), 0, 3);
        }
    }

  private:
    uintptr_t next_ = 0;
    uintptr_t end_ = 0;
};

}  // namespace kest

#endif  // SRC_KEST_UTILS_MEMORY_PREFETCH_CURSOR_H_
