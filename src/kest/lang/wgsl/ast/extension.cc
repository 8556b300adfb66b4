// ast::Extension: construction and clone.

#include "kest/lang/wgsl/ast/extension.h"

#include "kest/lang/wgsl/ast/builder.h"
#include "kest/lang/wgsl/ast/clone_context.h"

namespace kest::ast {

Extension::Extension(NodeGeneration pid, NodeID nid, PackedRange range, wgsl::Extension ext)
    : Base(pid, nid, range), name(ext) {}

const Extension* Extension::Clone(CloneContext& ctx) const {
    return ctx.dst->create<Extension>(source, name);
}

}  // namespace kest::ast
