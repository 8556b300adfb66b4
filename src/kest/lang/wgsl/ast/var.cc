// ast::Var: construction with its declared address space and access, its kind "var" and clone.

#include "kest/lang/wgsl/ast/var.h"

#include <utility>

#include "kest/lang/wgsl/ast/attribute.h"
#include "kest/lang/wgsl/ast/builder.h"
#include "kest/lang/wgsl/ast/clone_context.h"
#include "kest/lang/wgsl/ast/expression.h"
#include "kest/lang/wgsl/ast/identifier.h"

namespace kest::ast {

// Passes the name, type, initializer and attributes to the base class and keeps only the declared
// address space and access itself. Cloning copies every child first and then creates the new node
// in the destination from those copies.
Var::Var(NodeArena& arena,
         NodeGeneration pid,
         NodeID nid,
         PackedRange range,
         const Identifier* name,
         Type type,
         const Expression* address_space,
         const Expression* access,
         const Expression* initializer,
         VectorRef<const Attribute*> attrs)
    : Base(arena, pid, nid, range, name, type, initializer, std::move(attrs)),
      declared_address_space(pid.Origin(), address_space),
      declared_access(pid.Origin(), access) {}

const Var* Var::Clone(CloneContext& ctx) const {
    // Each copy is a statement of its own, which fixes the order in which children are cloned; as
    // arguments of one call their order would be unspecified.
    auto* name_copy = ctx.Clone(name);
    auto type_copy = ctx.Clone(type);
    auto* address_space_copy = ctx.Clone(declared_address_space);
    auto* access_copy = ctx.Clone(declared_access);
    auto* initializer_copy = ctx.Clone(initializer);
    Vector<const Attribute*, 2> attributes_copy;
    ctx.Clone(attributes_copy, attributes);
    // The arguments start at the source range; the arena, generation and node ID that the
    // constructor takes before it are supplied by `create`.
    return ctx.dst->create<Var>(source, name_copy, type_copy, address_space_copy, access_copy,
                                initializer_copy, std::move(attributes_copy));
}

const char* Var::Kind() const {
    return "var";
}

KEST_NODE_CHILD_AT(Var, declared_address_space);
KEST_NODE_CHILD_AT(Var, declared_access);

}  // namespace kest::ast
