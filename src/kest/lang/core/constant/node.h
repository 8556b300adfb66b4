// constant::Node: the castable root of constant values.

#ifndef SRC_KEST_LANG_CORE_CONSTANT_NODE_H_
#define SRC_KEST_LANG_CORE_CONSTANT_NODE_H_

#include "kest/utils/casting/castable.h"

namespace kest::core::constant {

/// Root of the constant values.
class Node : public Castable<Node, CastableBase> {
  public:
    KEST_CLASS_RECORD(kest::core::constant::Node);

    Node();
    Node(const Node&);
    virtual ~Node();
};

}  // namespace kest::core::constant

#endif  // SRC_KEST_LANG_CORE_CONSTANT_NODE_H_
