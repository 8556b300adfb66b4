// ast::StructMember: the checks of its name, type and attributes, and its clone.

#include "kest/lang/wgsl/ast/struct_member.h"

#include <utility>

#include "kest/lang/wgsl/ast/attribute.h"
#include "kest/lang/wgsl/ast/builder.h"
#include "kest/lang/wgsl/ast/clone_context.h"
#include "kest/lang/wgsl/ast/templated_identifier.h"
#include "kest/utils/ice/ice.h"

namespace kest::ast {

// Builds one structure member, checks its parts and copies it into another builder. Within the
// constructor, name and type mean the parameters, which hide the fields of the same names. Cloning
// copies name, type and attributes in that order and then runs the same checks on the result.
StructMember::StructMember(NodeArena& arena,
                           NodeGeneration pid,
                           NodeID nid,
                           PackedRange range,
                           const Identifier* name,
                           Type type,
                           VectorRef<const Attribute*> attrs)
    : Base(pid, nid, range), name(pid.Origin(), name), type(type), attributes(arena, attrs) {
    KEST_ASSERT(name);
    // A failed assertion can return, as the statement tests show, so the name must be tested again
    // before Is() is called on it.
    if (name != nullptr) {
        KEST_ASSERT(!name->Is<TemplatedIdentifier>());
    }
    KEST_ASSERT(type);
    for (const Attribute* attr : attributes) {
        KEST_ASSERT(attr);
        KEST_ASSERT_GENERATION_IDS_EQUAL_IF_VALID(attr, generation_id);
    }
}

// Each child is cloned in its own statement, which keeps the order of creation fixed.
const StructMember* StructMember::Clone(CloneContext& ctx) const {
    auto* name_copy = ctx.Clone(name);
    auto type_copy = ctx.Clone(type);
    Vector<const Attribute*, 4> attributes_copy;
    ctx.Clone(attributes_copy, attributes);
    return ctx.dst->create<StructMember>(source, name_copy, type_copy, std::move(attributes_copy));
}

KEST_NODE_CHILD_AT(StructMember, name);

}  // namespace kest::ast
