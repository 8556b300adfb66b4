// MemberAccessorExpression: the syntax node of `object.member`, members and swizzles.

#ifndef SRC_KEST_LANG_WGSL_AST_MEMBER_ACCESSOR_EXPRESSION_H_
#define SRC_KEST_LANG_WGSL_AST_MEMBER_ACCESSOR_EXPRESSION_H_

#include "kest/lang/wgsl/ast/accessor_expression.h"

namespace kest::ast {

class Identifier;

/// `object.member`: a structure member or a swizzle.
class MemberAccessorExpression final
    : public Castable<MemberAccessorExpression, AccessorExpression> {
  public:
    KEST_CLASS_RECORD(kest::ast::MemberAccessorExpression);

    MemberAccessorExpression(NodeGeneration pid,
                             NodeID nid,
                             PackedRange range,
                             const Expression* object,
                             const Identifier* member);

    const MemberAccessorExpression* Clone(CloneContext& ctx) const;

    /// The rest of Clone once `object_copy` is made; the clone context calls it when it copies a
    /// chain of accessors and operators without recursion.
    const MemberAccessorExpression* CloneWithFirstChild(CloneContext& ctx,
                                                        const Expression* object_copy) const;

    /// The name after the dot; never templated.
    const Identifier* const member;

    /// Every member is trivially destructible: the arena need not run the destructor. Drop
    /// this when adding a member that is not.
    using SkipsDestructor = MemberAccessorExpression;
};

static_assert(sizeof(MemberAccessorExpression) == sizeof(Node) + 8,
              "the object takes the room after the header");

}  // namespace kest::ast

#endif  // SRC_KEST_LANG_WGSL_AST_MEMBER_ACCESSOR_EXPRESSION_H_
