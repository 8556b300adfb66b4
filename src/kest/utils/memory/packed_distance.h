// PackedDistance: the distance between two addresses, kept in the high bits of a 32-bit word.

#ifndef SRC_KEST_UTILS_MEMORY_PACKED_DISTANCE_H_
#define SRC_KEST_UTILS_MEMORY_PACKED_DISTANCE_H_

#include <bit>
#include <cstddef>
#include <cstdint>

namespace kest {

/// How a holder keeps a pointer to something near it in 4 bytes instead of 8: the signed
/// distance from an address of the holder's choosing (usually its own) to the target, in units
/// of `kUnit` bytes, in the 32 - `kLowBits` high bits of a 32-bit word. The `kLowBits` low bits
/// are the holder's (flags, or a mark that the word holds something else when the target is out
/// of reach). The distance is taken between the two addresses as integers and added back the
/// same way, so the two may lie in different allocations.
///
/// A distance fits when it is a whole number of units and the units fit the word's high bits:
/// from -2^(31 - kLowBits) up to 2^(31 - kLowBits) - 1 of them.
template <size_t kUnit, uint32_t kLowBits = 0>
class PackedDistance {
  public:
    static_assert(std::has_single_bit(kUnit), "a unit is a power of two of bytes");
    static_assert(kLowBits < 32, "a word keeps at least one bit of distance");

    /// The holder's bits of a word.
    static constexpr uint32_t kLowMask = (uint32_t{1} << kLowBits) - 1;
    /// The fewest and the most units a word holds.
    static constexpr intptr_t kMinUnits = -(intptr_t{1} << (31 - kLowBits));
    static constexpr intptr_t kMaxUnits = (intptr_t{1} << (31 - kLowBits)) - 1;

    /// The distance in bytes from `from` to `to`, which may lie in different allocations.
    static intptr_t Between(const void* from, const void* to) {
        return static_cast<intptr_t>(reinterpret_cast<uintptr_t>(to) -
                                     reinterpret_cast<uintptr_t>(from));
    }

    /// Whether a word holds `distance`, which is known to be a whole number of units.
    static constexpr bool InReach(intptr_t distance) {
        // Offset by the fewest units, the units are within reach when they are below the whole
        // reach: one add and one compare, exact for any distance.
        const uintptr_t offset =
            static_cast<uintptr_t>(distance >> kUnitShift) - static_cast<uintptr_t>(kMinUnits);
        return offset <= static_cast<uintptr_t>(kMaxUnits - kMinUnits);
    }

    /// Whether a word holds `distance`: whole units within reach.
    static constexpr bool Fits(intptr_t distance) {
        return (static_cast<uintptr_t>(distance) & (kUnit - 1)) == 0 && InReach(distance);
    }

    /// The word for `distance`, which Fits, with the holder's bits clear.
    static constexpr uint32_t Encode(intptr_t distance) {
        return static_cast<uint32_t>(static_cast<uintptr_t>(distance >> kUnitShift) << kLowBits);
    }

    /// The distance in bytes that `word` holds; its low bits are ignored.
    static constexpr intptr_t Decode(uint32_t word) { return DecodeClear(word & ~kLowMask); }

    /// As Decode, for a word whose low bits are known to be clear: no mask.
    static constexpr intptr_t DecodeClear(uint32_t word) {
        const intptr_t bits = intptr_t{static_cast<int32_t>(word)};
        if constexpr (kUnitShift >= kLowBits) {
            return static_cast<intptr_t>(static_cast<uintptr_t>(bits) << (kUnitShift - kLowBits));
        } else {
            return bits >> (kLowBits - kUnitShift);
        }
    }

    /// The address `distance` bytes from `from`, computed on integers and converted once.
    template <typename T>
    static T* Apply(const void* from, intptr_t distance) {
        return reinterpret_cast<T*>(reinterpret_cast<uintptr_t>(from) +
                                    static_cast<uintptr_t>(distance));
    }

  private:
    static constexpr uint32_t kUnitShift = static_cast<uint32_t>(std::countr_zero(kUnit));
};

}  // namespace kest

#endif  // SRC_KEST_UTILS_MEMORY_PACKED_DISTANCE_H_
