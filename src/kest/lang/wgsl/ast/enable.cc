// Enable: construction, whether it names an extension, and its clone.

#include "kest/lang/wgsl/ast/enable.h"

#include <utility>

#include "kest/lang/wgsl/ast/builder.h"
#include "kest/lang/wgsl/ast/clone_context.h"
#include "kest/lang/wgsl/ast/extension.h"

namespace kest::ast {

Enable::Enable(NodeGeneration pid, NodeID nid, PackedRange range, VectorRef<const Extension*> exts)
    : Base(pid, nid, range), extensions(std::move(exts)) {}

const Enable* Enable::Clone(CloneContext& ctx) const {
    Vector<const Extension*, 4> extensions_copy;
    ctx.Clone(extensions_copy, extensions);
    return ctx.dst->create<Enable>(source, std::move(extensions_copy));
}

bool Enable::HasExtension(wgsl::Extension ext) const {
    for (const Extension* extension : extensions) {
        if (extension != nullptr && extension->name == ext) {
            return true;
        }
    }
    return false;
}

}  // namespace kest::ast
