// UniqueNode: a node the type manager keeps once per identity.

#ifndef SRC_KEST_LANG_CORE_TYPE_UNIQUE_NODE_H_
#define SRC_KEST_LANG_CORE_TYPE_UNIQUE_NODE_H_

#include <cstdint>
#include <type_traits>

#include "kest/lang/core/type/node.h"

namespace kest::core::type {

/// A node that the manager keeps once per identity: equal nodes are one object.
class UniqueNode : public Castable<UniqueNode, Node> {
  public:
    KEST_CLASS_RECORD(kest::core::type::UniqueNode);

    explicit UniqueNode(uint64_t hash) : unique_hash(hash) {}
    UniqueNode(const UniqueNode&) = default;
    ~UniqueNode() override;

    /// True when `other` denotes the same node as this one.
    virtual bool Equals(const UniqueNode& other) const = 0;

  protected:
    /// A node that keeps four bytes of its own class's (`bits`) before the hash, where the
    /// object's header leaves them free: Type keeps its flags there, which makes every type 8
    /// bytes smaller.
    UniqueNode(uint64_t hash, uint32_t bits) : own_bits_(bits), unique_hash(hash) {}

    /// What the class that made the node keeps here; 0 for the others.
    const uint32_t own_bits_ = 0;

  public:
    /// Fixed at construction; equal nodes have equal hashes.
    const uint64_t unique_hash;
};

namespace unique_node_detail {

/// The bits of an integer, enumerant or pointer, to be folded into a hash.
template <typename T>
uint64_t BitsOf(T value) {
    if constexpr (std::is_pointer_v<T>) {
        return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(value));
    } else if constexpr (std::is_enum_v<T>) {
        return static_cast<uint64_t>(static_cast<std::underlying_type_t<T>>(value));
    } else {
        static_assert(std::is_integral_v<T>, "a unique hash folds integers, enumerants, pointers");
        return static_cast<uint64_t>(value);
    }
}

}  // namespace unique_node_detail

/// The hash of a unique node of the class whose hash code is `class_hash`, made from `values`
/// (integers, enumerants or pointers): one multiplication for each value, since a node's key is
/// built, and so hashed, on every lookup of the type.
template <typename... VALUES>
uint64_t UniqueHash(uint64_t class_hash, VALUES... values) {
    uint64_t hash = class_hash;
    ((hash = (hash ^ unique_node_detail::BitsOf(values)) * 0x9e3779b97f4a7c15ull,
      hash ^= hash >> 29),
     ...);
    return hash;
}

}  // namespace kest::core::type

#endif  // SRC_KEST_LANG_CORE_TYPE_UNIQUE_NODE_H_
