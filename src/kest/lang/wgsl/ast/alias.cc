// Alias: the check that it names a type, and its clone.

#include "kest/lang/wgsl/ast/alias.h"

#include "kest/lang/wgsl/ast/builder.h"
#include "kest/lang/wgsl/ast/clone_context.h"
#include "kest/lang/wgsl/ast/identifier.h"
#include "kest/utils/ice/ice.h"

namespace kest::ast {

Alias::Alias(NodeGeneration pid,
             NodeID nid,
             PackedRange range,
             const Identifier* name,
             Type subtype)
    : Base(pid, nid, range, name), type(subtype) {
    KEST_ASSERT(type);
}

const Alias* Alias::Clone(CloneContext& ctx) const {
    auto* name_copy = ctx.Clone(name);
    auto type_copy = ctx.Clone(type);
    return ctx.dst->create<Alias>(source, name_copy, type_copy);
}

}  // namespace kest::ast
