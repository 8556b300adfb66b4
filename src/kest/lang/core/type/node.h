// type::Node: the root of what a type manager owns (types, array counts, structure members).

#ifndef SRC_KEST_LANG_CORE_TYPE_NODE_H_
#define SRC_KEST_LANG_CORE_TYPE_NODE_H_

#include "kest/utils/casting/castable.h"

namespace kest::core::type {

/// Root of everything a type manager owns: types, array counts and structure members.
class Node : public Castable<Node, CastableBase> {
  public:
    KEST_CLASS_RECORD(kest::core::type::Node);

    Node();
    Node(const Node&);
    virtual ~Node();
};

}  // namespace kest::core::type

#endif  // SRC_KEST_LANG_CORE_TYPE_NODE_H_
