// ast::Let: the syntax node of a `let` declaration.

#ifndef SRC_KEST_LANG_WGSL_AST_LET_H_
#define SRC_KEST_LANG_WGSL_AST_LET_H_

#include "kest/lang/wgsl/ast/variable.h"

namespace kest::ast {

/// A `let` declaration: an immutable value.
class Let final : public Castable<Let, Variable> {
  public:
    KEST_CLASS_RECORD(kest::ast::Let);

    Let(NodeArena& arena,
        NodeGeneration pid,
        NodeID nid,
        PackedRange range,
        const Identifier* name,
        Type type,
        const Expression* init,
        VectorRef<const Attribute*> attrs);

    const Let* Clone(CloneContext& ctx) const;
    const char* Kind() const;

    /// Every member is trivially destructible: the arena need not run the destructor. Drop
    /// this when adding a member that is not.
    using SkipsDestructor = Let;
};

}  // namespace kest::ast

#endif  // SRC_KEST_LANG_WGSL_AST_LET_H_
