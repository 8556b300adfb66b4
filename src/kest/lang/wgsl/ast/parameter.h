// ast::Parameter: a formal parameter of a function.

#ifndef SRC_KEST_LANG_WGSL_AST_PARAMETER_H_
#define SRC_KEST_LANG_WGSL_AST_PARAMETER_H_

#include "kest/lang/wgsl/ast/variable.h"

namespace kest::ast {

/// A formal parameter of a function; it never has an initializer.
class Parameter final : public Castable<Parameter, Variable> {
  public:
    KEST_CLASS_RECORD(kest::ast::Parameter);

    Parameter(NodeArena& arena,
              NodeGeneration pid,
              NodeID nid,
              PackedRange range,
              const Identifier* name,
              Type type,
              VectorRef<const Attribute*> attrs);

    const Parameter* Clone(CloneContext& ctx) const;
    const char* Kind() const;

    /// Every member is trivially destructible: the arena need not run the destructor. Drop
    /// this when adding a member that is not.
    using SkipsDestructor = Parameter;
};

}  // namespace kest::ast

#endif  // SRC_KEST_LANG_WGSL_AST_PARAMETER_H_
