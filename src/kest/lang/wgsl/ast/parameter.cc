// ast::Parameter: construction without an initializer, its kind "parameter" and its clone.

#include "kest/lang/wgsl/ast/parameter.h"

#include <utility>

#include "kest/lang/wgsl/ast/attribute.h"
#include "kest/lang/wgsl/ast/builder.h"
#include "kest/lang/wgsl/ast/clone_context.h"
#include "kest/lang/wgsl/ast/identifier.h"

namespace kest::ast {

// Builds a parameter as a variable whose initializer is fixed to null, and clones it by copying
// name, type and attributes, then creating the node in the destination builder.
Parameter::Parameter(NodeArena& arena,
                     NodeGeneration pid,
                     NodeID nid,
                     PackedRange range,
                     const Identifier* name,
                     Type type,
                     VectorRef<const Attribute*> attrs)
    : Base(arena, pid, nid, range, name, type, nullptr, std::move(attrs)) {}

const Parameter* Parameter::Clone(CloneContext& ctx) const {
    auto* name_copy = ctx.Clone(name);
    auto type_copy = ctx.Clone(type);
    // No initializer is cloned, since the constructor has no argument for one. The attributes are
    // filled in through an output vector, which is then moved into the new node.
    Vector<const Attribute*, 2> attributes_copy;
    ctx.Clone(attributes_copy, attributes);
    return ctx.dst->create<Parameter>(source, name_copy, type_copy, std::move(attributes_copy));
}

const char* Parameter::Kind() const {
    return "parameter";
}

}  // namespace kest::ast
