// ast::Attribute's constructor from a whole Source (the one from a packed range is inline).

#include "kest/lang/wgsl/ast/attribute.h"

namespace kest::ast {

Attribute::Attribute(GenerationID pid, NodeID nid, const Source& src) : Base(pid, nid, src) {}

}  // namespace kest::ast
