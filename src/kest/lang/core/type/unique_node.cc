// UniqueNode's destructor.

#include "kest/lang/core/type/unique_node.h"

namespace kest::core::type {

UniqueNode::~UniqueNode() = default;

}  // namespace kest::core::type
