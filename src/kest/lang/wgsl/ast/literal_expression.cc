// LiteralExpression's constructor.

#include "kest/lang/wgsl/ast/literal_expression.h"

namespace kest::ast {

LiteralExpression::LiteralExpression(NodeGeneration pid, NodeID nid, PackedRange range)
    : Base(pid, nid, range) {}

}  // namespace kest::ast
