// ast::Override: construction, its kind "override" and its clone.

#include "kest/lang/wgsl/ast/override.h"

#include <utility>

#include "kest/lang/wgsl/ast/attribute.h"
#include "kest/lang/wgsl/ast/builder.h"
#include "kest/lang/wgsl/ast/clone_context.h"
#include "kest/lang/wgsl/ast/expression.h"
#include "kest/lang/wgsl/ast/identifier.h"

namespace kest::ast {

// Hands an override's parts on to the variable base and rebuilds the node in another builder: the
// children go through the clone context first, then the destination builder creates the node from
// their copies.
Override::Override(NodeArena& arena,
                   NodeGeneration pid,
                   NodeID nid,
                   PackedRange range,
                   const Identifier* name,
                   Type type,
                   const Expression* init,
                   VectorRef<const Attribute*> attrs)
    : Base(arena, pid, nid, range, name, type, init, std::move(attrs)) {}

const Override* Override::Clone(CloneContext& ctx) const {
    // One statement per child keeps the cloning order fixed; C++ leaves the evaluation order open
    // when the calls are nested as arguments.
    auto* name_copy = ctx.Clone(name);
    auto type_copy = ctx.Clone(type);
    auto* initializer_copy = ctx.Clone(initializer);
    Vector<const Attribute*, 2> attributes_copy;
    ctx.Clone(attributes_copy, attributes);
    // create supplies the arena, generation and node ID that the constructor takes ahead of these.
    return ctx.dst->create<Override>(source, name_copy, type_copy, initializer_copy,
                                     std::move(attributes_copy));
}

const char* Override::Kind() const {
    return "override";
}

}  // namespace kest::ast
