// ast::Struct: the checks of its members and attributes, and its clone.

#include "kest/lang/wgsl/ast/struct.h"

#include <utility>

#include "kest/lang/wgsl/ast/attribute.h"
#include "kest/lang/wgsl/ast/builder.h"
#include "kest/lang/wgsl/ast/clone_context.h"
#include "kest/lang/wgsl/ast/identifier.h"
#include "kest/lang/wgsl/ast/node_list.h"
#include "kest/lang/wgsl/ast/struct_member.h"
#include "kest/utils/ice/ice.h"

namespace kest::ast {

// Builds a structure node from lists that the caller owns and copies such a node into another
// builder. The constructor first copies both lists into the arena and then checks the copies, so
// the caller's lists need not outlive the call. Cloning takes the children first and ends in the
// same constructor, which checks the copy again.
Struct::Struct(NodeArena& arena,
               NodeGeneration pid,
               NodeID nid,
               PackedRange range,
               const Identifier* name,
               VectorRef<const StructMember*> struct_members,
               VectorRef<const Attribute*> struct_attributes)
    : Base(pid, nid, range, name),
      members(CopyToArena(arena, struct_members)),
      attributes(arena, struct_attributes) {
    // Null entries are reported but stay in the list.
    for (const StructMember* mem : members) {
        KEST_ASSERT(mem);
        KEST_ASSERT_GENERATION_IDS_EQUAL_IF_VALID(mem, generation_id);
    }
    for (const Attribute* attr : attributes) {
        KEST_ASSERT(attr);
        KEST_ASSERT_GENERATION_IDS_EQUAL_IF_VALID(attr, generation_id);
    }
}

// The children are cloned in separate statements because C++ leaves the evaluation order of call
// arguments open; this way name, members and attributes are always created in that order, ahead of
// the structure.
const Struct* Struct::Clone(CloneContext& ctx) const {
    auto* name_copy = ctx.Clone(name);
    Vector<const StructMember*, 8> members_copy;
    ctx.Clone(members_copy, members);
    Vector<const Attribute*, 4> attributes_copy;
    ctx.Clone(attributes_copy, attributes);
    return ctx.dst->create<Struct>(source, name_copy, std::move(members_copy),
                                   std::move(attributes_copy));
}

}  // namespace kest::ast
