// WindowHandle: a place in one of a few windows of memory, in 16 or 32 bits.

#ifndef SRC_KEST_UTILS_MEMORY_WINDOW_HANDLE_H_
#define SRC_KEST_UTILS_MEMORY_WINDOW_HANDLE_H_

#include <bit>
#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace kest {

/// How a table keeps a pointer to an object of one of a few blocks in fewer bytes than a
/// pointer: a handle of type WORD whose high bits number the window (a block, or an aligned
/// range of addresses) that the object lies in, and whose `kOffsetBits` low bits hold the
/// object's offset from the window's start in steps of `kStep` bytes. The holder keeps the
/// windows' starts and adds them back.
template <typename WORD, uint32_t kOffsetBits, size_t kStep>
struct WindowHandle {
    static_assert(std::is_unsigned_v<WORD> && kOffsetBits < 8 * sizeof(WORD),
                  "a handle keeps some bits for its window");
    static_assert(std::has_single_bit(kStep), "a step is a power of two of bytes");

    /// The windows the handles tell apart.
    static constexpr uint32_t kMaxWindows = uint32_t{1} << (8 * sizeof(WORD) - kOffsetBits);
    /// The bytes of a window: offsets are below this.
    static constexpr uintptr_t kWindowBytes = (uintptr_t{1} << kOffsetBits) * kStep;
    /// The offset's bits of a handle.
    static constexpr WORD kOffsetMask = static_cast<WORD>((uintptr_t{1} << kOffsetBits) - 1);

    /// The high bits of the handles of window `window`, below kMaxWindows.
    static constexpr WORD Top(uint32_t window) { return static_cast<WORD>(window << kOffsetBits); }
    /// The low bits of a handle for `offset` bytes, a multiple of kStep below kWindowBytes.
    static constexpr WORD Steps(uintptr_t offset) { return static_cast<WORD>(offset / kStep); }
    /// The handle of the object `offset` bytes into window `window`.
    static constexpr WORD Make(uint32_t window, uintptr_t offset) {
        return static_cast<WORD>(Top(window) | Steps(offset));
    }

    /// The window of `handle`.
    static constexpr uint32_t Window(WORD handle) {
        return static_cast<uint32_t>(handle) >> kOffsetBits;
    }
    /// The offset in bytes of `handle` from its window's start.
    static constexpr uintptr_t Offset(WORD handle) {
        return static_cast<uintptr_t>(handle & kOffsetMask) * kStep;
    }
};

}  // namespace kest

#endif  // SRC_KEST_UTILS_MEMORY_WINDOW_HANDLE_H_
