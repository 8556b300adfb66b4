// ast::Expression's constructor and destructor.

#include "kest/lang/wgsl/ast/expression.h"

namespace kest::ast {

Expression::Expression(NodeGeneration pid, NodeID nid, PackedRange range) : Base(pid, nid, range) {}

Expression::Expression(GenerationID pid, NodeID nid, const Source& src) : Base(pid, nid, src) {}

Expression::~Expression() = default;

}  // namespace kest::ast
