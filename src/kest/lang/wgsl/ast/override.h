// ast::Override: the syntax node of an `override` declaration.

#ifndef SRC_KEST_LANG_WGSL_AST_OVERRIDE_H_
#define SRC_KEST_LANG_WGSL_AST_OVERRIDE_H_

#include "kest/lang/wgsl/ast/variable.h"

namespace kest::ast {

/// An `override` declaration: a value set when the pipeline is made.
class Override final : public Castable<Override, Variable> {
  public:
    KEST_CLASS_RECORD(kest::ast::Override);

    Override(NodeArena& arena,
             NodeGeneration pid,
             NodeID nid,
             PackedRange range,
             const Identifier* name,
             Type type,
             const Expression* init,
             VectorRef<const Attribute*> attrs);

    const Override* Clone(CloneContext& ctx) const;
    const char* Kind() const;

    /// Every member is trivially destructible: the arena need not run the destructor. Drop
    /// this when adding a member that is not.
    using SkipsDestructor = Override;
};

}  // namespace kest::ast

#endif  // SRC_KEST_LANG_WGSL_AST_OVERRIDE_H_
