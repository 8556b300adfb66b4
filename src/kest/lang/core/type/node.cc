// type::Node's constructor and destructor.

#include "kest/lang/core/type/node.h"

namespace kest::core::type {

Node::Node() = default;
Node::Node(const Node&) = default;
Node::~Node() = default;

}  // namespace kest::core::type
