// UniqueNode: a node the type manager keeps once per identity.

#ifndef SRC_KEST_LANG_CORE_TYPE_UNIQUE_NODE_H_
#define SRC_KEST_LANG_CORE_TYPE_UNIQUE_NODE_H_

#include <cstdint>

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

    /// Fixed at construction; equal nodes have equal hashes.
    const uint64_t unique_hash;
};

}  // namespace kest::core::type

#endif  // SRC_KEST_LANG_CORE_TYPE_UNIQUE_NODE_H_
