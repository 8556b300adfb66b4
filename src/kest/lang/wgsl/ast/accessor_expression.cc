// AccessorExpression: the check of its object on construction.

#include "kest/lang/wgsl/ast/accessor_expression.h"

#include "kest/utils/ice/ice.h"

namespace kest::ast {

// Stores the object as a 4-byte child made from the generation's origin and the pointer, then
// raises an internal error when the object is null or belongs to another generation.
AccessorExpression::AccessorExpression(NodeGeneration pid,
                                       NodeID nid,
                                       PackedRange range,
                                       const Expression* object)
    : Base(pid, nid, range), object(pid.Origin(), object) {
    KEST_ASSERT(object);
    KEST_ASSERT_GENERATION_IDS_EQUAL_IF_VALID(object, generation_id);
}

KEST_NODE_CHILD_AT(AccessorExpression, object);

}  // namespace kest::ast
