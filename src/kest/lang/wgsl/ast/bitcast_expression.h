// BitcastExpression: the syntax node of `bitcast<type>(expr)`.

#ifndef SRC_KEST_LANG_WGSL_AST_BITCAST_EXPRESSION_H_
#define SRC_KEST_LANG_WGSL_AST_BITCAST_EXPRESSION_H_

#include "kest/lang/wgsl/ast/expression.h"
#include "kest/lang/wgsl/ast/type.h"

namespace kest::ast {

/// `bitcast<type>(expr)`.
class BitcastExpression final : public Castable<BitcastExpression, Expression> {
  public:
    KEST_CLASS_RECORD(kest::ast::BitcastExpression);

    BitcastExpression(NodeGeneration pid,
                      NodeID nid,
                      PackedRange range,
                      Type type,
                      const Expression* expr);

    const BitcastExpression* Clone(CloneContext& ctx) const;

    /// The target type.
    const Type type;
    /// The value reinterpreted.
    const Expression* const expr;
};

}  // namespace kest::ast

#endif  // SRC_KEST_LANG_WGSL_AST_BITCAST_EXPRESSION_H_
