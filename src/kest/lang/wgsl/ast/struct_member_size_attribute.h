// StructMemberSizeAttribute: the syntax node of `@size(expr)`.

#ifndef SRC_KEST_LANG_WGSL_AST_STRUCT_MEMBER_SIZE_ATTRIBUTE_H_
#define SRC_KEST_LANG_WGSL_AST_STRUCT_MEMBER_SIZE_ATTRIBUTE_H_

#include <string>

#include "kest/lang/wgsl/ast/attribute.h"
#include "kest/lang/wgsl/ast/node_child.h"

namespace kest::ast {

class Expression;

/// `@size(expr)`: the byte size of a structure member.
class StructMemberSizeAttribute final : public Castable<StructMemberSizeAttribute, Attribute> {
  public:
    KEST_CLASS_RECORD(kest::ast::StructMemberSizeAttribute);

    StructMemberSizeAttribute(NodeGeneration pid,
                              NodeID nid,
                              PackedRange range,
                              const Expression* expr);

    const StructMemberSizeAttribute* Clone(CloneContext& ctx) const;
    std::string Name() const;

    /// As written; evaluating it is the resolver's work.
    const NodeChild<Expression> expr;
};

static_assert(sizeof(StructMemberSizeAttribute) == sizeof(Node),
              "the expr takes the room after the header");

}  // namespace kest::ast

#endif  // SRC_KEST_LANG_WGSL_AST_STRUCT_MEMBER_SIZE_ATTRIBUTE_H_
