// TypeDecl: the base of the named type declarations, aliases and structures.

#ifndef SRC_KEST_LANG_WGSL_AST_TYPE_DECL_H_
#define SRC_KEST_LANG_WGSL_AST_TYPE_DECL_H_

#include "kest/lang/wgsl/ast/node.h"
#include "kest/lang/wgsl/ast/node_child.h"

namespace kest::ast {

class Identifier;

/// The base of the named type declarations: aliases and structures.
class TypeDecl : public Castable<TypeDecl, Node> {
  public:
    KEST_CLASS_RECORD(kest::ast::TypeDecl);

    /// Clones through the node's class operations (see Node::Clone).
    const TypeDecl* Clone(CloneContext& ctx) const {
        return static_cast<const TypeDecl*>(Node::Clone(ctx));
    }

    /// The declared name; never templated. In the 4 bytes after the header.
    const NodeChild<Identifier> name;

  protected:
    TypeDecl(NodeGeneration pid, NodeID nid, PackedRange range, const Identifier* name);
};

}  // namespace kest::ast

#endif  // SRC_KEST_LANG_WGSL_AST_TYPE_DECL_H_
