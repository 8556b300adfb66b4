// LiteralExpression's constructor and destructor.

#include "kest/lang/wgsl/ast/literal_expression.h"

namespace kest::ast {

LiteralExpression::LiteralExpression(NodeGeneration pid, NodeID nid, const Source& src)
    : Base(pid, nid, src) {}

LiteralExpression::~LiteralExpression() = default;

}  // namespace kest::ast
