// LocationAttribute: the syntax node of `@location(expr)`.

#ifndef SRC_KEST_LANG_WGSL_AST_LOCATION_ATTRIBUTE_H_
#define SRC_KEST_LANG_WGSL_AST_LOCATION_ATTRIBUTE_H_

#include <string>

#include "kest/lang/wgsl/ast/attribute.h"
#include "kest/lang/wgsl/ast/node_child.h"

namespace kest::ast {

class Expression;

/// `@location(expr)`: the location of an inter-stage value.
class LocationAttribute final : public Castable<LocationAttribute, Attribute> {
  public:
    KEST_CLASS_RECORD(kest::ast::LocationAttribute);

    LocationAttribute(NodeGeneration pid, NodeID nid, PackedRange range, const Expression* expr);

    const LocationAttribute* Clone(CloneContext& ctx) const;
    std::string Name() const;

    /// As written; evaluating it is the resolver's work.
    const NodeChild<Expression> expr;
};

static_assert(sizeof(LocationAttribute) == sizeof(Node),
              "the expr takes the room after the header");

}  // namespace kest::ast

#endif  // SRC_KEST_LANG_WGSL_AST_LOCATION_ATTRIBUTE_H_
