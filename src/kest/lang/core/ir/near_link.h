// ir::NearLink: a link from an IR object to another one near it, in 4 bytes instead of 8.

#ifndef SRC_KEST_LANG_CORE_IR_NEAR_LINK_H_
#define SRC_KEST_LANG_CORE_IR_NEAR_LINK_H_

#include <cstddef>
#include <cstdint>

#include "kest/utils/memory/packed_distance.h"

namespace kest::core::ir {

namespace near_link_detail {
/// The targets of the links whose distance does not fit their word, by the address of the link:
/// one table for the process, behind a lock. The objects of one module are blocks that the same
/// thread takes from the same heap, so a link reaches this table only when the heap placed two
/// of its blocks gigabytes apart.
void PutFar(const void* link, void* target);
void* GetFar(const void* link);
void EraseFar(const void* link);
/// Whether the table holds any target; read without the lock, so a link of another thread may
/// be on its way in or out.
bool AnyFar();
/// Erases the targets of the links that lie within the `bytes` bytes from `object`: for the
/// owner of objects that hold links, as it frees them (a link's destruction erases nothing).
void EraseFarWithin(const void* object, size_t bytes);
}  // namespace near_link_detail

/// A pointer to a T, which the link reads and writes as one: an instruction's neighbours and its
/// block. It holds the distance from its own address to the target, in 4-byte units above a low
/// bit; 0 is null (no target lies at the link itself). A target further than 4 GiB either way
/// sets the low bit alone, and the target is kept in a table of the process (see PutFar). The
/// distance counts from where the link lies, so a link is assigned, never copied.
///
/// A link leaves its table entry when it is destroyed, so that the objects holding links need no
/// destructor of their own for it; their owner erases the entries with EraseFarWithin (the
/// instruction arena does, for every instruction). An entry left behind is never read by another
/// link at the same address: a link reads the table only after it put its own target there.
template <typename T>
class NearLink {
  public:
    NearLink() = default;
    NearLink(const NearLink&) = delete;
    ~NearLink() = default;

    NearLink& operator=(T* target) {
        Set(target);
        return *this;
    }
    /// Points at what `other` points at.
    NearLink& operator=(const NearLink& other) {
        Set(other.Get());
        return *this;
    }

    T* Get() const {
        if ((word_ & kFar) != 0) [[unlikely]] {
            return static_cast<T*>(near_link_detail::GetFar(this));
        }
        if (word_ == 0) {
            return nullptr;
        }
        return Distance::Apply<T>(this, Distance::DecodeClear(word_));
    }
    operator T*() const { return Get(); }  // NOLINT(runtime/explicit)
    T* operator->() const { return Get(); }

    /// True when the target is kept in the table of the process: for tests.
    bool IsFar() const { return (word_ & kFar) != 0; }
    /// True when the link has no target; cheaper than comparing Get() with null.
    bool IsNull() const { return word_ == 0; }

    /// Points at `target` from a link that has none now: as assignment, less the look for a
    /// table entry to erase, which a null link does not have.
    void SetFromNull(T* target) {
        if (target == nullptr) {
            return;
        }
        SetFromNullTo(target);
    }

    /// As SetFromNull, for a target known not to be null.
    void SetFromNullTo(T* target) {
        const intptr_t distance = Distance::Between(this, target);
        if (Reaches(distance)) [[likely]] {
            word_ = Distance::Encode(distance);
            return;
        }
        SetFar(target);
    }

    /// Points the null link `forth`, a member of the T at `from`, at the T at `to`, and the null
    /// link `back`, a member of `to`, at `from`: two neighbours of a list that link to each other.
    /// The two distances differ from the one between the objects by the links' offsets in them,
    /// so one test of that distance covers the reach of both; and as two Ts do not overlap, it is
    /// at least sizeof(T) either way, and neither link's distance is zero.
    [[gnu::always_inline]] static void SetNeighboursFromNull(NearLink& forth,
                                                             T* from,
                                                             NearLink& back,
                                                             T* to) {
        const intptr_t between = Distance::Between(from, to);
        const intptr_t forth_offset = Distance::Between(from, &forth);
        const intptr_t back_offset = Distance::Between(to, &back);
        static_assert(alignof(T) >= 4, "distances are whole 4-byte units");
        constexpr intptr_t kMargin = static_cast<intptr_t>(sizeof(T));
        // The offsets are constants where this is inlined; the objects' distance in units, kept
        // a margin inside the reach, then keeps both links' distances inside it.
        constexpr intptr_t kMarginUnits = kMargin / 4 + 1;
        constexpr intptr_t kLeast = Distance::kMinUnits + kMarginUnits;
        constexpr intptr_t kMost = Distance::kMaxUnits - kMarginUnits;
        const auto units = static_cast<uintptr_t>((between >> 2) - kLeast);
        if (forth_offset >= 0 && forth_offset < kMargin && back_offset >= 0 &&
            back_offset < kMargin && from != to && units <= static_cast<uintptr_t>(kMost - kLeast))
            [[likely]] {
            forth.word_ = Distance::Encode(between - forth_offset);
            back.word_ = Distance::Encode(-between - back_offset);
            return;
        }
        SetNeighboursFar(forth, from, back, to);
    }

    /// As SetNeighboursFromNull, for links that may have targets now: the targets they leave
    /// are only overwritten, unless one is kept in the table of the process.
    [[gnu::always_inline]] static void SetNeighbours(NearLink& forth,
                                                     T* from,
                                                     NearLink& back,
                                                     T* to) {
        if (((forth.word_ | back.word_) & kFar) == 0) [[likely]] {
            SetNeighboursFromNull(forth, from, back, to);
            return;
        }
        forth.Set(to);
        back.Set(from);
    }

    /// Makes the link null.
    [[gnu::always_inline]] void Clear() {
        if ((word_ & kFar) != 0) [[unlikely]] {
            near_link_detail::EraseFar(this);
        }
        word_ = 0;
    }

  private:
    static constexpr uint32_t kFar = 1;
    using Distance = PackedDistance<4, 1>;

    /// Whether a word holds `distance` from a link to its target. A link and its target both lie
    /// on 4-byte boundaries (the link is a 4-byte word, and T holds one at least), so every
    /// distance is a whole number of units and only its reach is tested. No target lies at the
    /// link itself, but a zero distance would read as null, so it is kept out.
    static bool Reaches(intptr_t distance) {
        static_assert(alignof(T) >= 4 && alignof(uint32_t) >= 4);
        return Distance::InReach(distance) && distance != 0;
    }

    void Set(T* target) {
        if ((word_ & kFar) != 0) [[unlikely]] {
            near_link_detail::EraseFar(this);
        }
        if (target == nullptr) {
            word_ = 0;
            return;
        }
        SetFromNull(target);
    }

    /// SetNeighboursFromNull for links that a test of the objects' distance alone does not
    /// show in reach: each link is set on its own.
    [[gnu::noinline]] static void SetNeighboursFar(NearLink& forth,
                                                   T* from,
                                                   NearLink& back,
                                                   T* to) {
        forth.SetFromNullTo(to);
        back.SetFromNullTo(from);
    }

    [[gnu::noinline]] void SetFar(T* target) {
        near_link_detail::PutFar(this, target);
        word_ = kFar;
    }

    uint32_t word_ = 0;
};

}  // namespace kest::core::ir

#endif  // SRC_KEST_LANG_CORE_IR_NEAR_LINK_H_
