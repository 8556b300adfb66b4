// sem::Node's destructor, which anchors the class's virtual table here.

#include "kest/lang/wgsl/sem/node.h"

namespace kest::sem {

Node::~Node() = default;

}  // namespace kest::sem
