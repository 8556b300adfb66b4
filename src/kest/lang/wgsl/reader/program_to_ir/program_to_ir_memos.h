// ProgramToIR's small caches: memos of casts and of pointer lookups, and the walk's read-ahead.

#ifndef SRC_KEST_LANG_WGSL_READER_PROGRAM_TO_IR_PROGRAM_TO_IR_MEMOS_H_
#define SRC_KEST_LANG_WGSL_READER_PROGRAM_TO_IR_PROGRAM_TO_IR_MEMOS_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "kest/utils/casting/castable.h"

namespace kest::wgsl::reader::program_to_ir {

// --- Read-ahead ----------------------------------------------------------------------------------

/// Asks for the memory ahead of a walk that moves forwards through it, a stretch at a time: the
/// parser makes the syntax nodes of a function one after the other, and the resolver its
/// semantic nodes, so the walk over the statements of a function reads each arena forwards.
/// Each line is asked for once; a jump of the walk starts the stretch afresh.
class ReadAhead {
  public:
    /// The walk is at `address`: asks for the lines up to kDistance bytes beyond it.
    void At(const void* address) { At(reinterpret_cast<uintptr_t>(address)); }
    void At(uintptr_t at) {
        // Nearly always the stretch is asked for already and the walk has not jumped: the lines
        // up to kDistance ahead lie below `next_`, no more than kJump ahead. One compare tells.
        if (next_ - at - kDistance <= kJump - kDistance) [[likely]] {
            return;
        }
        if (at == 0) {
            return;
        }
        if (at > next_ + kJump || at + kJump < next_) {
            next_ = at & ~uintptr_t{kLine - 1};
        }
        // Four lines at a time: the stretch may end up to three lines further on.
        uintptr_t next = next_;
        for (const uintptr_t until = at + kDistance; next < until; next += 4 * kLine) {
            __builtin_prefetch(reinterpret_cast<const void*>(next));
            __builtin_prefetch(reinterpret_cast<const void*>(next + kLine));
            __builtin_prefetch(reinterpret_cast<const void*>(next + 2 * kLine));
            __builtin_prefetch(reinterpret_cast<const void*>(next + 3 * kLine));
        }
        next_ = next;
    }

  private:
    static constexpr uintptr_t kLine = 64;
    static constexpr uintptr_t kDistance = 4096;
    /// A move further than this, either way, is a jump.
    static constexpr uintptr_t kJump = 16384;
    /// The first line not asked for yet.
    uintptr_t next_ = 0;
};

// --- Memos ---------------------------------------------------------------------------------------

/// Whether semantic nodes are of class T (or derive from it), memoized by their class: a program's
/// semantic nodes come in few classes, and a cast to a class that others derive from would walk
/// the class's bases at every node.
template <typename T>
class ClassMemo {
  public:
    /// `node` as a T, or null when it is null or of another class.
    [[gnu::always_inline]] const T* As(const CastableBase* node) {
        if (node == nullptr) {
            return nullptr;
        }
        const int32_t record = node->ClassRecordOffset();
        // Records lie at least 8 bytes apart.
        Slot& slot = slots_[(static_cast<uint32_t>(record) >> 3) % kSlots];
        if (slot.record != record) [[unlikely]] {
            slot = Slot{record, node->Is<T>()};
        }
        return slot.is_t ? static_cast<const T*>(node) : nullptr;
    }

  private:
    static constexpr uint32_t kSlots = 16;
    struct Slot {
        /// No class record lies at offset 0, that of the anchor.
        int32_t record = 0;
        bool is_t = false;
    };
    std::array<Slot, kSlots> slots_{};
};

/// A direct-mapped memo of a lookup keyed by one pointer, or with PAIRS by two: each key has one
/// slot, which the last key to land there holds. A program uses few types, so nearly every lookup
/// of one is a hit, where the hash maps behind would hash and probe.
template <typename VALUE, size_t N = 64, bool PAIRS = false>
class PointerMemo {
    static_assert((N & (N - 1)) == 0, "N is a power of two");

  public:
    /// The value memoized for the keys, or null.
    [[gnu::always_inline]] VALUE Find(const void* first, const void* second = nullptr) const {
        const Slot& slot = slots_[SlotOf(first, second)];
        return slot.Holds(first, second) ? slot.value : VALUE{};
    }
    void Set(const void* first, const void* second, VALUE value) {
        Slot& slot = slots_[SlotOf(first, second)];
        slot.keys.first = first;
        if constexpr (PAIRS) {
            slot.keys.second = second;
        }
        slot.value = value;
    }

  private:
    struct OneKey {
        const void* first = nullptr;
    };
    struct TwoKeys {
        const void* first = nullptr;
        const void* second = nullptr;
    };
    struct Slot {
        std::conditional_t<PAIRS, TwoKeys, OneKey> keys;
        VALUE value{};

        [[gnu::always_inline]] bool Holds(const void* first, const void* second) const {
            if constexpr (PAIRS) {
                return keys.first == first && keys.second == second;
            } else {
                return keys.first == first;
            }
        }
    };
    [[gnu::always_inline]] static size_t SlotOf(const void* first, const void* second) {
        const auto a = reinterpret_cast<uintptr_t>(first);
        if constexpr (PAIRS) {
            const auto b = reinterpret_cast<uintptr_t>(second);
            return ((a >> 4) ^ (a >> 10) ^ (b >> 3) ^ (b >> 9)) & (N - 1);
        } else {
            return ((a >> 4) ^ (a >> 10)) & (N - 1);
        }
    }
    std::array<Slot, N> slots_{};
};

}  // namespace kest::wgsl::reader::program_to_ir

#endif  // SRC_KEST_LANG_WGSL_READER_PROGRAM_TO_IR_PROGRAM_TO_IR_MEMOS_H_
