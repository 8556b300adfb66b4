// BindingAttribute: the syntax node of `@binding(expr)`.

#ifndef SRC_KEST_LANG_WGSL_AST_BINDING_ATTRIBUTE_H_
#define SRC_KEST_LANG_WGSL_AST_BINDING_ATTRIBUTE_H_

#include <string>

#include "kest/lang/wgsl/ast/attribute.h"
#include "kest/lang/wgsl/ast/node_child.h"

namespace kest::ast {

class Expression;

/// `@binding(expr)`: the binding number of a resource.
class BindingAttribute final : public Castable<BindingAttribute, Attribute> {
  public:
    KEST_CLASS_RECORD(kest::ast::BindingAttribute);

    BindingAttribute(NodeGeneration pid, NodeID nid, PackedRange range, const Expression* expr);

    const BindingAttribute* Clone(CloneContext& ctx) const;
    std::string Name() const;

    /// As written; evaluating it is the resolver's work.
    const NodeChild<Expression> expr;
};

static_assert(sizeof(BindingAttribute) == sizeof(Node), "the expr takes the room after the header");

}  // namespace kest::ast

#endif  // SRC_KEST_LANG_WGSL_AST_BINDING_ATTRIBUTE_H_
