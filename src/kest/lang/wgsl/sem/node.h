// sem::Node: the root of the semantic model.

#ifndef SRC_KEST_LANG_WGSL_SEM_NODE_H_
#define SRC_KEST_LANG_WGSL_SEM_NODE_H_

#include "kest/utils/casting/castable.h"

namespace kest::sem {

/// The root of the semantic model: what the resolver records about a syntax node. Semantic nodes
/// live in the semantic arena of their program builder, then of their program, and are destroyed
/// with it, never one by one.
class Node : public Castable<Node, CastableBase> {
  public:
    KEST_CLASS_RECORD(kest::sem::Node);

    // Inline: every semantic node runs them, and a call each would cost more than the bodies.
    Node() = default;
    Node(const Node&) = default;
    virtual ~Node();
};

}  // namespace kest::sem

#endif  // SRC_KEST_LANG_WGSL_SEM_NODE_H_
