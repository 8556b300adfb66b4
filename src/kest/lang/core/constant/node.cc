// constant::Node's constructor and destructor.

#include "kest/lang/core/constant/node.h"

namespace kest::core::constant {

Node::Node() = default;
Node::Node(const Node&) = default;
Node::~Node() = default;

}  // namespace kest::core::constant
