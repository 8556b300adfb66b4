// ast::Var: the syntax node of a `var` declaration with its address space and access.

#ifndef SRC_KEST_LANG_WGSL_AST_VAR_H_
#define SRC_KEST_LANG_WGSL_AST_VAR_H_

#include "kest/lang/wgsl/ast/node_child.h"
#include "kest/lang/wgsl/ast/variable.h"

namespace kest::ast {

/// A `var` declaration. The address space and access mode stay the expressions written; the
/// resolver looks their names up.
class Var final : public Castable<Var, Variable> {
  public:
    KEST_CLASS_RECORD(kest::ast::Var);

    Var(NodeArena& arena,
        NodeGeneration pid,
        NodeID nid,
        PackedRange range,
        const Identifier* name,
        Type type,
        const Expression* address_space,
        const Expression* access,
        const Expression* initializer,
        VectorRef<const Attribute*> attrs);

    const Var* Clone(CloneContext& ctx) const;
    const char* Kind() const;

    /// Null when not written. The two take 8 bytes after the variable's fields.
    const NodeChild<Expression, sizeof(Variable), /* nullable */ true> declared_address_space;
    /// Null when not written.
    const NodeChild<Expression, sizeof(Variable) + 4, /* nullable */ true> declared_access;

    /// Every member is trivially destructible: the arena need not run the destructor. Drop
    /// this when adding a member that is not.
    using SkipsDestructor = Var;
};

static_assert(sizeof(Var) == sizeof(Variable) + 8,
              "the address space and access take 8 bytes after the variable's fields");

}  // namespace kest::ast

#endif  // SRC_KEST_LANG_WGSL_AST_VAR_H_
