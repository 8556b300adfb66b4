// ConstAssert: the syntax node of `const_assert condition`.

#ifndef SRC_KEST_LANG_WGSL_AST_CONST_ASSERT_H_
#define SRC_KEST_LANG_WGSL_AST_CONST_ASSERT_H_

#include "kest/lang/wgsl/ast/statement.h"

namespace kest::ast {

class Expression;

/// `const_assert condition`, at module scope or as a statement.
class ConstAssert final : public Castable<ConstAssert, Statement> {
  public:
    KEST_CLASS_RECORD(kest::ast::ConstAssert);

    ConstAssert(NodeGeneration pid, NodeID nid, PackedRange range, const Expression* cond);

    const ConstAssert* Clone(CloneContext& ctx) const;

    const Expression* const condition;
};

}  // namespace kest::ast

#endif  // SRC_KEST_LANG_WGSL_AST_CONST_ASSERT_H_
