// sem::Node's constructor and destructor.

#include "kest/lang/wgsl/sem/node.h"

namespace kest::sem {

Node::Node() = default;

Node::Node(const Node&) = default;

Node::~Node() = default;

}  // namespace kest::sem
