// StructMemberAlignAttribute: the syntax node of `@align(expr)`.

#ifndef SRC_KEST_LANG_WGSL_AST_STRUCT_MEMBER_ALIGN_ATTRIBUTE_H_
#define SRC_KEST_LANG_WGSL_AST_STRUCT_MEMBER_ALIGN_ATTRIBUTE_H_

#include <string>

#include "kest/lang/wgsl/ast/attribute.h"
#include "kest/lang/wgsl/ast/node_child.h"

namespace kest::ast {

class Expression;

/// `@align(expr)`: the byte alignment of a structure member.
class StructMemberAlignAttribute final : public Castable<StructMemberAlignAttribute, Attribute> {
  public:
    KEST_CLASS_RECORD(kest::ast::StructMemberAlignAttribute);

    StructMemberAlignAttribute(NodeGeneration pid,
                               NodeID nid,
                               PackedRange range,
                               const Expression* expr);

    const StructMemberAlignAttribute* Clone(CloneContext& ctx) const;
    std::string Name() const;

    /// As written; evaluating it is the resolver's work.
    const NodeChild<Expression> expr;
};

static_assert(sizeof(StructMemberAlignAttribute) == sizeof(Node),
              "the expr takes the room after the header");

}  // namespace kest::ast

#endif  // SRC_KEST_LANG_WGSL_AST_STRUCT_MEMBER_ALIGN_ATTRIBUTE_H_
