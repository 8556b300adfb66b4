// ast::Expression's constructors.

#include "kest/lang/wgsl/ast/expression.h"

namespace kest::ast {

Expression::Expression(NodeGeneration pid, NodeID nid, PackedRange range) : Base(pid, nid, range) {}

Expression::Expression(GenerationID pid, NodeID nid, const Source& src) : Base(pid, nid, src) {}

}  // namespace kest::ast
