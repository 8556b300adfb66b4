// IdAttribute: the syntax node of `@id(expr)` on an override.

#ifndef SRC_KEST_LANG_WGSL_AST_ID_ATTRIBUTE_H_
#define SRC_KEST_LANG_WGSL_AST_ID_ATTRIBUTE_H_

#include <string>

#include "kest/lang/wgsl/ast/attribute.h"
#include "kest/lang/wgsl/ast/node_child.h"

namespace kest::ast {

class Expression;

/// `@id(expr)`: the id of an override.
class IdAttribute final : public Castable<IdAttribute, Attribute> {
  public:
    KEST_CLASS_RECORD(kest::ast::IdAttribute);

    IdAttribute(NodeGeneration pid, NodeID nid, PackedRange range, const Expression* expr);

    const IdAttribute* Clone(CloneContext& ctx) const;
    std::string Name() const;

    /// As written; evaluating it is the resolver's work.
    const NodeChild<Expression> expr;
};

static_assert(sizeof(IdAttribute) == sizeof(Node), "the expr takes the room after the header");

}  // namespace kest::ast

#endif  // SRC_KEST_LANG_WGSL_AST_ID_ATTRIBUTE_H_
