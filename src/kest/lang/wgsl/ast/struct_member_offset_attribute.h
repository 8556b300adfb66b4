// StructMemberOffsetAttribute: the byte offset of a member, made by transforms and readers.

#ifndef SRC_KEST_LANG_WGSL_AST_STRUCT_MEMBER_OFFSET_ATTRIBUTE_H_
#define SRC_KEST_LANG_WGSL_AST_STRUCT_MEMBER_OFFSET_ATTRIBUTE_H_

#include <string>

#include "kest/lang/wgsl/ast/attribute.h"
#include "kest/lang/wgsl/ast/node_child.h"

namespace kest::ast {

class Expression;

/// The byte offset of a structure member; made by transforms and readers, never parsed.
class StructMemberOffsetAttribute final : public Castable<StructMemberOffsetAttribute, Attribute> {
  public:
    KEST_CLASS_RECORD(kest::ast::StructMemberOffsetAttribute);

    StructMemberOffsetAttribute(NodeGeneration pid,
                                NodeID nid,
                                PackedRange range,
                                const Expression* expr);

    const StructMemberOffsetAttribute* Clone(CloneContext& ctx) const;
    std::string Name() const;

    /// As written; evaluating it is the resolver's work.
    const NodeChild<Expression> expr;
};

static_assert(sizeof(StructMemberOffsetAttribute) == sizeof(Node),
              "the expr takes the room after the header");

}  // namespace kest::ast

#endif  // SRC_KEST_LANG_WGSL_AST_STRUCT_MEMBER_OFFSET_ATTRIBUTE_H_
