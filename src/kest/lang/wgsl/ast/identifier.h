// ast::Identifier: a name of a declaration, builtin, enumerant or type.

#ifndef SRC_KEST_LANG_WGSL_AST_IDENTIFIER_H_
#define SRC_KEST_LANG_WGSL_AST_IDENTIFIER_H_

#include "kest/lang/wgsl/ast/node.h"
#include "kest/utils/symbol/symbol.h"

namespace kest::ast {

/// A name: of a declaration, a builtin, an enumerant or a type.
class Identifier : public Castable<Identifier, Node> {
  public:
    KEST_CLASS_RECORD(kest::ast::Identifier);

    Identifier(NodeGeneration pid, NodeID nid, PackedRange range, Symbol symbol);
    ~Identifier() override;

    const Identifier* Clone(CloneContext& ctx) const override;

    const Symbol symbol;

    /// Every member is trivially destructible: the arena need not run the destructor. Drop
    /// this when adding a member that is not.
    using SkipsDestructor = Identifier;
};

}  // namespace kest::ast

#endif  // SRC_KEST_LANG_WGSL_AST_IDENTIFIER_H_
