// ast::Node's constructor and destructor.

#include "kest/lang/wgsl/ast/node.h"

namespace kest::ast {

Node::Node(GenerationID pid, NodeID nid, const Source& src)
    : generation_id(pid), node_id(nid), source(src) {}

Node::~Node() = default;

}  // namespace kest::ast
