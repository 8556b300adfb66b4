// BoolLiteralExpression: the syntax node of `true` and `false`.

#ifndef SRC_KEST_LANG_WGSL_AST_BOOL_LITERAL_EXPRESSION_H_
#define SRC_KEST_LANG_WGSL_AST_BOOL_LITERAL_EXPRESSION_H_

#include "kest/lang/wgsl/ast/literal_expression.h"

namespace kest::ast {

/// `true` or `false`.
class BoolLiteralExpression final : public Castable<BoolLiteralExpression, LiteralExpression> {
  public:
    KEST_CLASS_RECORD(kest::ast::BoolLiteralExpression);

    BoolLiteralExpression(NodeGeneration pid, NodeID nid, PackedRange range, bool value);

    const BoolLiteralExpression* Clone(CloneContext& ctx) const;

    const bool value;

    /// Every member is trivially destructible: the arena need not run the destructor. Drop
    /// this when adding a member that is not.
    using SkipsDestructor = BoolLiteralExpression;
};

}  // namespace kest::ast

#endif  // SRC_KEST_LANG_WGSL_AST_BOOL_LITERAL_EXPRESSION_H_
