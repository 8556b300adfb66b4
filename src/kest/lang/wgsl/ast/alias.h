// Alias: the syntax node of `alias name = type;`.

#ifndef SRC_KEST_LANG_WGSL_AST_ALIAS_H_
#define SRC_KEST_LANG_WGSL_AST_ALIAS_H_

#include "kest/lang/wgsl/ast/type.h"
#include "kest/lang/wgsl/ast/type_decl.h"

namespace kest::ast {

/// `alias name = type;`
class Alias final : public Castable<Alias, TypeDecl> {
  public:
    KEST_CLASS_RECORD(kest::ast::Alias);

    Alias(NodeGeneration pid, NodeID nid, PackedRange range, const Identifier* name, Type subtype);

    const Alias* Clone(CloneContext& ctx) const;

    /// The aliased type; required.
    const Type type;
};

}  // namespace kest::ast

#endif  // SRC_KEST_LANG_WGSL_AST_ALIAS_H_
