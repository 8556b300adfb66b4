// ast::Node's destructor, the key function of the class.

#include "kest/lang/wgsl/ast/node.h"

namespace kest::ast {

Node::~Node() = default;

}  // namespace kest::ast
