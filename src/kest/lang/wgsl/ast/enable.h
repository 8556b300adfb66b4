// Enable: the syntax node of an `enable` directive.

#ifndef SRC_KEST_LANG_WGSL_AST_ENABLE_H_
#define SRC_KEST_LANG_WGSL_AST_ENABLE_H_

#include "kest/lang/wgsl/ast/node.h"
#include "kest/lang/wgsl/extension.h"
#include "kest/utils/containers/vector.h"

namespace kest::ast {

class Extension;

/// An `enable` directive.
class Enable final : public Castable<Enable, Node> {
  public:
    KEST_CLASS_RECORD(kest::ast::Enable);

    Enable(NodeGeneration pid, NodeID nid, PackedRange range, VectorRef<const Extension*> exts);

    const Enable* Clone(CloneContext& ctx) const;

    /// True when the directive names `ext`.
    bool HasExtension(wgsl::Extension ext) const;

    /// In the order written; the same extension may stand twice.
    const Vector<const Extension*, 4> extensions;
};

}  // namespace kest::ast

#endif  // SRC_KEST_LANG_WGSL_AST_ENABLE_H_
