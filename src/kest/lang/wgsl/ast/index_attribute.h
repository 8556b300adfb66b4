// IndexAttribute: the syntax node of `@index(expr)` on a fragment output.

#ifndef SRC_KEST_LANG_WGSL_AST_INDEX_ATTRIBUTE_H_
#define SRC_KEST_LANG_WGSL_AST_INDEX_ATTRIBUTE_H_

#include <string>

#include "kest/lang/wgsl/ast/attribute.h"
#include "kest/lang/wgsl/ast/node_child.h"

namespace kest::ast {

class Expression;

/// `@index(expr)`: the blend source of a fragment output.
class IndexAttribute final : public Castable<IndexAttribute, Attribute> {
  public:
    KEST_CLASS_RECORD(kest::ast::IndexAttribute);

    IndexAttribute(NodeGeneration pid, NodeID nid, PackedRange range, const Expression* expr);

    const IndexAttribute* Clone(CloneContext& ctx) const;
    std::string Name() const;

    /// As written; evaluating it is the resolver's work.
    const NodeChild<Expression> expr;
};

static_assert(sizeof(IndexAttribute) == sizeof(Node), "the expr takes the room after the header");

}  // namespace kest::ast

#endif  // SRC_KEST_LANG_WGSL_AST_INDEX_ATTRIBUTE_H_
