// NearNode: a semantic node's pointer to another node of its arena, kept in 4 bytes.

#ifndef SRC_KEST_LANG_WGSL_SEM_NEAR_NODE_H_
#define SRC_KEST_LANG_WGSL_SEM_NEAR_NODE_H_

#include <cstdint>

#include "kest/utils/memory/packed_distance.h"

namespace kest::ast {
class Node;
}  // namespace kest::ast

namespace kest::sem {

/// How a semantic node keeps a pointer to another semantic node (an expression its statement, a
/// statement its parent) in a 4-byte word, which takes the room after its class record, instead
/// of an 8-byte field of its own. The resolver makes the two in one arena, one soon after the
/// other, so the word holds the distance from the owner to the target in 8-byte steps.
///
/// A target out of the word's reach (the arena's blocks can lie far apart: a large reservation
/// mapped on its own beside small blocks from the heap) is kept among the nodes of the origin of
/// the owner's declaration (see ast::NodeOrigins::KeepNode), and the word holds its index there,
/// plus one; no target is index 0, which keeps nothing. Either way the word reads back exactly the
/// pointer it was made with. The owner keeps `kFlagBits` flags of its own in the word's low bits.
template <uint32_t kFlagBits>
class NearNode {
  public:
    /// The owner's bits.
    static constexpr uint32_t kFlagMask = (uint32_t{1} << kFlagBits) - 1;
    /// Set when the word holds an index instead of a distance.
    static constexpr uint32_t kFarBit = uint32_t{1} << kFlagBits;
    /// Where the distance or the index begins.
    static constexpr uint32_t kShift = kFlagBits + 1;
    /// The distance from the owner to the target, in signed steps of 8 bytes above the flags and
    /// the far bit: from -2^(34 - kShift) up to 2^(34 - kShift) - 8 bytes.
    using Distance = PackedDistance<8, kShift>;
    /// The largest index a word holds.
    static constexpr uint32_t kMaxIndex = (uint32_t{1} << (32 - kShift)) - 1;

    /// The word without flags for `target` seen from `owner`, when `target` is within reach. Both
    /// are semantic nodes, aligned to 8 bytes (the owners check theirs), so that their distance is
    /// whole steps. No target is out of reach from where nodes lie; from an owner within reach of
    /// address 0 it is near too, and reads back as null all the same, as the word is read back by
    /// integer arithmetic. Inline: a node is made for most syntax nodes, and nearly
    /// every one takes this path.
    static bool EncodeNear(const void* owner, const void* target, uint32_t& word) {
        const intptr_t distance = Distance::Between(owner, target);
        if (!Distance::InReach(distance)) [[unlikely]] {
            return false;
        }
        word = Distance::Encode(distance);
        return true;
    }

    /// The word without flags for `target`, which EncodeNear does not reach, or null: the target
    /// is kept for the origin of `declaration` (the owner's; null for none). Out of line.
    static uint32_t EncodeFar(const void* target, const ast::Node* declaration);

    static bool IsNear(uint32_t word) { return (word & kFarBit) == 0; }

    /// True when the word holds no target.
    static bool IsNull(uint32_t word) { return (word & ~kFlagMask) == kFarBit; }

    /// The target of a near word, seen from `owner`.
    static const void* DecodeNear(const void* owner, uint32_t word) {
        // The far bit of a near word is 0: without flags, there are no bits to clear.
        if constexpr (kFlagBits == 0) {
            return Distance::template Apply<const void>(owner, Distance::DecodeClear(word));
        } else {
            return Distance::template Apply<const void>(owner, Distance::Decode(word));
        }
    }

    /// The target of a word that is not near, kept for the origin of `declaration`, the
    /// declaration the owner had when the word was made. Out of line.
    static const void* DecodeFar(uint32_t word, const ast::Node* declaration);
};

}  // namespace kest::sem

#endif  // SRC_KEST_LANG_WGSL_SEM_NEAR_NODE_H_
