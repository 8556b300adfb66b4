// ast::Const: the syntax node of a `const` declaration.

#ifndef SRC_KEST_LANG_WGSL_AST_CONST_H_
#define SRC_KEST_LANG_WGSL_AST_CONST_H_

#include "kest/lang/wgsl/ast/variable.h"

namespace kest::ast {

/// A `const` declaration: a value known at shader-creation time.
class Const final : public Castable<Const, Variable> {
  public:
    KEST_CLASS_RECORD(kest::ast::Const);

    Const(NodeArena& arena,
          NodeGeneration pid,
          NodeID nid,
          PackedRange range,
          const Identifier* name,
          Type type,
          const Expression* init,
          VectorRef<const Attribute*> attrs);

    const Const* Clone(CloneContext& ctx) const;
    const char* Kind() const;

    /// Every member is trivially destructible: the arena need not run the destructor. Drop
    /// this when adding a member that is not.
    using SkipsDestructor = Const;
};

}  // namespace kest::ast

#endif  // SRC_KEST_LANG_WGSL_AST_CONST_H_
