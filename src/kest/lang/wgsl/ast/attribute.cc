// ast::Attribute's constructors.

#include "kest/lang/wgsl/ast/attribute.h"

namespace kest::ast {

Attribute::Attribute(NodeGeneration pid, NodeID nid, PackedRange range) : Base(pid, nid, range) {}

Attribute::Attribute(GenerationID pid, NodeID nid, const Source& src) : Base(pid, nid, src) {}

}  // namespace kest::ast
