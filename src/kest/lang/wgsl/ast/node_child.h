// NodeChild: a node's child kept in 4 bytes, from the room after the node's header on.

#ifndef SRC_KEST_LANG_WGSL_AST_NODE_CHILD_H_
#define SRC_KEST_LANG_WGSL_AST_NODE_CHILD_H_

#include <cstddef>
#include <cstdint>

#include "kest/lang/wgsl/ast/node.h"
#include "kest/lang/wgsl/ast/node_origins.h"
#include "kest/utils/memory/packed_distance.h"

namespace kest::ast {

/// The offset in its node of a node class's first field, the 4 bytes after the node's header.
inline constexpr size_t kFirstFieldOffset = sizeof(Node) - 4;

/// A pointer to a child node in 4 bytes instead of 8. As a node class's first field it takes the
/// 4 bytes after the node's header (see NodeHeader), which a pointer would leave unused; two of
/// them, or one after another small field, take 8 bytes where two pointers would take 16. It
/// holds the child's distance from itself, in 2-byte units; a child further away than 4 GiB
/// either way (the nodes of one arena lie close together, so this is rare) is kept among the
/// children of the node's origin (see NodeOrigins::KeepNode), the word holding its index; so is
/// none, unless the node lies within 4 GiB of address 0. Either way it reads back exactly the
/// pointer it was made with, as a `const T*` does. It cannot be copied: its distance counts from
/// where it lies.
///
/// `kOffset` is the field's offset in its node, by which a kept child finds the node's origin;
/// KEST_NODE_CHILD_AT checks it against the class. A child that is often null (`kNullable`)
/// holds 0 for none, which no other child can hold (no node is its own child), so that none
/// takes no kept entry; its reads test for it.
template <typename T, size_t kOffset = kFirstFieldOffset, bool kNullable = false>
class NodeChild {
  public:
    /// What the child reads as (see CastablePointerProxy).
    using Pointer = const T*;

    /// `child` for a node of `origin`.
    NodeChild(uint32_t origin, const T* child) : word_(Encode(origin, child)) {}
    NodeChild(const NodeChild&) = delete;
    NodeChild& operator=(const NodeChild&) = delete;

    /// Always inline: a load, a test and an add, where a call would cost more than the read.
    [[gnu::always_inline]] const T* Get() const {
        if (word_ & kKept) [[unlikely]] {
            return Kept();
        }
        if constexpr (kNullable) {
            if (word_ == 0) {
                return nullptr;
            }
        }
        return Distance::template Apply<const T>(
            this, Distance::DecodeClear(static_cast<uint32_t>(word_)));
    }
    operator const T*() const { return Get(); }
    const T* operator->() const { return Get(); }

  private:
    static constexpr int32_t kKept = 1;
    /// The distance from the word to the child, in 4-byte units above kKept.
    using Distance = PackedDistance<4, 1>;

    int32_t Encode(uint32_t origin, const T* child) const {
        // Both addresses are multiples of 4, and so is the distance.
        static_assert(alignof(T) >= 4);
        if constexpr (kNullable) {
            if (child == nullptr) {
                return 0;
            }
        }
        const intptr_t distance = Distance::Between(this, child);
        // A null child is a distance too: it reads back as null when the node lies within reach
        // of address 0, and is kept otherwise, as any other child out of reach.
        if (Distance::InReach(distance)) [[likely]] {
            return static_cast<int32_t>(Distance::Encode(distance));
        }
        return static_cast<int32_t>(NodeOrigins::KeepNode(origin, child) << 1) | kKept;
    }

    static_assert(kOffset >= kFirstFieldOffset && kOffset % 4 == 0,
                  "a child lies in a node's fields, on 4 bytes");

    [[gnu::noinline]] const T* Kept() const {
        // The header ends at the node's first field (see NodeHeader).
        const auto& header = *reinterpret_cast<const NodeHeader*>(
            reinterpret_cast<const char*>(this) - (kOffset - kFirstFieldOffset) -
            sizeof(NodeHeader));
        return static_cast<const T*>(NodeOrigins::KeptNode(header.generation_id.Origin(),
                                                           static_cast<uint32_t>(word_) >> 1));
    }

    const int32_t word_;
};

/// The offset a NodeChild type says its field lies at, for KEST_NODE_CHILD_AT.
template <typename CHILD>
struct NodeChildOffset;
template <typename T, size_t kOffset, bool kNullable>
struct NodeChildOffset<const NodeChild<T, kOffset, kNullable>> {
    static constexpr size_t kValue = kOffset;
};
template <typename T, size_t kOffset, bool kNullable>
struct NodeChildOffset<NodeChild<T, kOffset, kNullable>> {
    static constexpr size_t kValue = kOffset;
};

}  // namespace kest::ast

/// Checks that the NodeChild `FIELD` of node class `CLASS` lies at the offset its type says, by
/// which a kept child finds its node's origin. In the class's source file, after the class.
/// (A node class has fields in more than one class of its chain, so it has no standard layout and
/// `offsetof` is only conditionally supported for it; the compilers this project builds with give
/// the plain layout's offset, and warn.)
#define KEST_NODE_CHILD_AT(CLASS, FIELD)                                        \
    _Pragma("GCC diagnostic push")                                              \
        _Pragma("GCC diagnostic ignored \"-Winvalid-offsetof\"") static_assert( \
            offsetof(CLASS, FIELD) ==                                           \
                ::kest::ast::NodeChildOffset<decltype(CLASS::FIELD)>::kValue,   \
            #CLASS "::" #FIELD " lies where its NodeChild says");               \
    _Pragma("GCC diagnostic pop")

#endif  // SRC_KEST_LANG_WGSL_AST_NODE_CHILD_H_
