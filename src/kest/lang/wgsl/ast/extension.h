// ast::Extension: one extension named by an enable directive.

#ifndef SRC_KEST_LANG_WGSL_AST_EXTENSION_H_
#define SRC_KEST_LANG_WGSL_AST_EXTENSION_H_

#include "kest/lang/wgsl/ast/node.h"
#include "kest/lang/wgsl/extension.h"

namespace kest::ast {

/// One extension named by an enable directive.
class Extension final : public Castable<Extension, Node> {
  public:
    KEST_CLASS_RECORD(kest::ast::Extension);

    Extension(NodeGeneration pid, NodeID nid, PackedRange range, wgsl::Extension ext);

    const Extension* Clone(CloneContext& ctx) const;

    const wgsl::Extension name;
};

}  // namespace kest::ast

#endif  // SRC_KEST_LANG_WGSL_AST_EXTENSION_H_
