// InternalAttribute: construction without a source, and its name "internal".

#include "kest/lang/wgsl/ast/internal_attribute.h"

#include <utility>

#include "kest/lang/wgsl/ast/identifier_expression.h"

namespace kest::ast {

InternalAttribute::InternalAttribute(NodeGeneration pid,
                                     NodeID nid,
                                     VectorRef<const IdentifierExpression*> deps)
    : Base(pid, nid, PackedRange{}), dependencies(std::move(deps)) {}

std::string InternalAttribute::Name() const {
    return "internal";
}

}  // namespace kest::ast
