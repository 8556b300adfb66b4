// ast::Expression's constructor from a whole Source (the one from a packed range is inline).

#include "kest/lang/wgsl/ast/expression.h"

namespace kest::ast {

Expression::Expression(GenerationID pid, NodeID nid, const Source& src) : Base(pid, nid, src) {}

}  // namespace kest::ast
