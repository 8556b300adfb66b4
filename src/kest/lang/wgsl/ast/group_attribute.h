// GroupAttribute: the syntax node of `@group(expr)`.

#ifndef SRC_KEST_LANG_WGSL_AST_GROUP_ATTRIBUTE_H_
#define SRC_KEST_LANG_WGSL_AST_GROUP_ATTRIBUTE_H_

#include <string>

#include "kest/lang/wgsl/ast/attribute.h"
#include "kest/lang/wgsl/ast/node_child.h"

namespace kest::ast {

class Expression;

/// `@group(expr)`: the bind group of a resource.
class GroupAttribute final : public Castable<GroupAttribute, Attribute> {
  public:
    KEST_CLASS_RECORD(kest::ast::GroupAttribute);

    GroupAttribute(NodeGeneration pid, NodeID nid, PackedRange range, const Expression* expr);

    const GroupAttribute* Clone(CloneContext& ctx) const;
    std::string Name() const;

    /// As written; evaluating it is the resolver's work.
    const NodeChild<Expression> expr;
};

static_assert(sizeof(GroupAttribute) == sizeof(Node), "the expr takes the room after the header");

}  // namespace kest::ast

#endif  // SRC_KEST_LANG_WGSL_AST_GROUP_ATTRIBUTE_H_
